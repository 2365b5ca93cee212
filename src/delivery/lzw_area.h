// Layout of the LZW work area, four regions without gaps:
//
//   run table     4096 x 32 bits  per code, how to write its string run by run
//   prefix table  4096 x 16 bits  per code, the code of its string without the last pixel
//   suffix table  4096 x 8 bits   per code, the last pixel of its string
//   accumulator   5124 bytes      decoded pixels not yet delivered, in image order
//
// The prefix and suffix tables are the classic ones: they hold, for every
// code, what its last definition wrote, in this frame or an earlier one, and
// malformed data is walked through them pixel by pixel. Only 4096 entries are
// ever defined and every prefix is a code read from the data, so 16 bits hold
// it. The run table is a cache beside them that lets a well-formed string be
// written many pixels at a time (see lzw_decoder.cpp). Strings are written in
// place, so there is no decode stack; 2056 bytes of the block stay unused.
#ifndef QXGIF_LZW_AREA_H
#define QXGIF_LZW_AREA_H

#include <cstdint>
#include <cstring>

#include "../source/gif_source.h"

namespace qxgif {

// The decoder's one limit: the stack depth of the classic walk, and the
// pixels up to which strings fill the accumulator.
constexpr uint32_t LZW_LIMIT = 5122;
constexpr uint32_t ACCUMULATOR_BYTES = 5124;
// Codes never grow beyond 12 bits, so no table entry is defined past 4095.
constexpr uint32_t MAX_CODE_BITS = 12;
constexpr uint32_t TABLE_CAPACITY = 1u << MAX_CODE_BITS;
// A row wider than the accumulator is packed in pieces of whole bytes.
constexpr uint32_t PIECE_ALIGN = 8;

constexpr uint32_t RUN_TABLE_OFFSET = 0;
constexpr uint32_t PREFIX_OFFSET = RUN_TABLE_OFFSET + TABLE_CAPACITY * sizeof(uint32_t);
constexpr uint32_t SUFFIX_OFFSET = PREFIX_OFFSET + TABLE_CAPACITY * sizeof(uint16_t);
constexpr uint32_t ACCUMULATOR_OFFSET = SUFFIX_OFFSET + TABLE_CAPACITY;
static_assert(ACCUMULATOR_OFFSET + ACCUMULATOR_BYTES <= LZW_AREA_BYTES, "work area layout");

// A run word describes the string of a code as its trailing run (pixels of
// one value at its end) after the string of another code:
//   bits  0-11  the code whose string comes before the trailing run
//   bits 12-23  the length of the code's string; 0: no run word (walk the
//               prefixes and suffixes instead)
//   bits 24-31  the pixel of the trailing run
// A root's word has length 1 and, as the code before its run, the clear
// code, whose word has length 0 and leads to itself: every string ends
// there, and a walk that goes on past a string's start stays there.
constexpr uint32_t RUN_FIELD_BITS = 12;
constexpr uint32_t RUN_FIELD_MASK = (1u << RUN_FIELD_BITS) - 1;
constexpr uint32_t RUN_LENGTH_SHIFT = RUN_FIELD_BITS;
constexpr uint32_t RUN_PIXEL_SHIFT = 2 * RUN_FIELD_BITS;

inline uint32_t runWord(uint32_t pixel, uint32_t length, uint32_t before) {
    return (pixel << RUN_PIXEL_SHIFT) | (length << RUN_LENGTH_SHIFT) | before;
}
inline uint32_t runBefore(uint32_t word) { return word & RUN_FIELD_MASK; }
inline uint32_t runLength(uint32_t word) { return (word >> RUN_LENGTH_SHIFT) & RUN_FIELD_MASK; }
inline uint32_t runPixel(uint32_t word) { return word >> RUN_PIXEL_SHIFT; }

inline uint8_t *runTable(const GIFsrc *source) { return source->lzwArea + RUN_TABLE_OFFSET; }
inline uint8_t *suffixTable(const GIFsrc *source) { return source->lzwArea + SUFFIX_OFFSET; }
inline uint8_t *accumulator(const GIFsrc *source) { return source->lzwArea + ACCUMULATOR_OFFSET; }

// Entries go through memcpy: the area's alignment is the host's.
inline uint32_t loadRunWord(const uint8_t *table, uint32_t code) {
    uint32_t word;
    std::memcpy(&word, table + code * sizeof(uint32_t), sizeof word);
    return word;
}
inline void storeRunWord(uint8_t *table, uint32_t code, uint32_t word) {
    std::memcpy(table + code * sizeof(uint32_t), &word, sizeof word);
}

inline uint8_t *prefixTable(const GIFsrc *source) { return source->lzwArea + PREFIX_OFFSET; }
inline uint32_t loadPrefix(const uint8_t *table, uint32_t code) {
    uint16_t value;
    std::memcpy(&value, table + code * sizeof(uint16_t), sizeof value);
    return value;
}
inline void storePrefix(uint8_t *table, uint32_t code, uint32_t value) {
    const auto narrow = uint16_t(value);
    std::memcpy(table + code * sizeof(uint16_t), &narrow, sizeof narrow);
}
inline uint32_t prefixOf(const GIFsrc *source, uint32_t code) { return loadPrefix(prefixTable(source), code); }
inline void setPrefix(GIFsrc *source, uint32_t code, uint32_t value) { storePrefix(prefixTable(source), code, value); }

} // namespace qxgif

#endif
