// Layout of the LZW work area: decode stack, suffix table, prefix table and
// row accumulator, in this order and without gaps.
#ifndef QXGIF_LZW_AREA_H
#define QXGIF_LZW_AREA_H

#include <cstdint>
#include <cstring>

#include "../source/gif_source.h"

namespace qxgif {

// The decoder's one limit: table entries, stack depth, and the pixels up to
// which strings fill the accumulator.
constexpr uint32_t LZW_LIMIT = 5122;
constexpr uint32_t ACCUMULATOR_BYTES = 5124;
// Codes never grow beyond 12 bits, so no table entry is defined past 4095.
constexpr uint32_t MAX_CODE_BITS = 12;
constexpr uint32_t TABLE_CAPACITY = 1u << MAX_CODE_BITS;
// A row wider than the accumulator is packed in pieces of whole bytes.
constexpr uint32_t PIECE_ALIGN = 8;

constexpr uint32_t STACK_OFFSET = 0;
constexpr uint32_t SUFFIX_OFFSET = STACK_OFFSET + LZW_LIMIT;
constexpr uint32_t PREFIX_OFFSET = SUFFIX_OFFSET + LZW_LIMIT;
constexpr uint32_t ACCUMULATOR_OFFSET = PREFIX_OFFSET + LZW_LIMIT * sizeof(uint32_t);
static_assert(ACCUMULATOR_OFFSET + ACCUMULATOR_BYTES == LZW_AREA_BYTES, "work area layout");

inline uint8_t *decodeStack(const GIFsrc *source) { return source->lzwArea + STACK_OFFSET; }
inline uint8_t *suffixTable(const GIFsrc *source) { return source->lzwArea + SUFFIX_OFFSET; }
inline uint8_t *accumulator(const GIFsrc *source) { return source->lzwArea + ACCUMULATOR_OFFSET; }

// Prefix entries go through memcpy: the area's alignment is the host's.
inline uint32_t prefixOf(const GIFsrc *source, uint32_t code) {
    uint32_t value;
    std::memcpy(&value, source->lzwArea + PREFIX_OFFSET + code * sizeof(uint32_t), sizeof value);
    return value;
}
inline void setPrefix(GIFsrc *source, uint32_t code, uint32_t value) {
    std::memcpy(source->lzwArea + PREFIX_OFFSET + code * sizeof(uint32_t), &value, sizeof value);
}

} // namespace qxgif

#endif
