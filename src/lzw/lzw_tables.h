// The decoder's tables: where they lie in the two blocks a source holds, and
// how one table entry is encoded. README.md beside this file explains them
// with an example.
#ifndef QXGIF_LZW_TABLES_H
#define QXGIF_LZW_TABLES_H

#include <cstdint>
#include <cstring>

// The decoder's inner loop is one function: its helpers are always inlined.
// Codes are read from whole words and chunks hold pixel i in byte i of a
// word: both take a little-endian machine, as every target of the reader is.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the LZW decoder needs a little-endian machine"
#endif

// The loop itself stands alone, so that its registers are its own. GCC's
// induction-variable rewrite would keep a pointer into each table for the
// next entry, one register more than the loop has at 32 bits (2-3 % there).
#if defined(__GNUC__) && !defined(__clang__)
#define QXGIF_HOT inline __attribute__((always_inline))
#define QXGIF_LOOP __attribute__((noinline, optimize("-fno-ivopts")))
#elif defined(__GNUC__)
#define QXGIF_HOT inline __attribute__((always_inline))
#define QXGIF_LOOP __attribute__((noinline))
#else
#define QXGIF_HOT inline
#define QXGIF_LOOP
#endif

namespace qxgif {
namespace lzw {

// Codes never grow beyond 12 bits, so no entry is defined past 4095.
constexpr uint32_t MAX_CODE_BITS = 12;
constexpr uint32_t TABLE_ENTRIES = 1u << MAX_CODE_BITS;
constexpr uint32_t CODE_FIELD_MASK = TABLE_ENTRIES - 1;

// The decoder's one limit: strings fill the accumulator up to this many
// pixels, and the classic walk goes at most this deep.
constexpr uint32_t LIMIT = 5122;

// A string is cut into chunks of this many pixels from its start; every
// chunk but the last is full, so a string is written from its last chunk
// down with one store a chunk.
constexpr uint32_t CHUNK_PIXELS = 7;
// A chunk is loaded and stored as one 8-byte word: a store may reach this
// far past a string's end. The accumulator keeps room for it.
constexpr uint32_t WORD_BYTES = 8;
constexpr uint32_t ACCUMULATOR_BYTES = LIMIT + WORD_BYTES;

// The main block (the source's 35856-byte work area): chunks, the
// accumulator, then one bit an entry that says its string is one pixel
// value throughout: such a string, or the part of a longer one below it,
// is written as a run. The bits are learnt where strings of three chunks
// or more are written, off the path of short strings; an entry of one value
// whose bit is not set is only written more slowly. A clear forgets them
// all. The side block is the tail of the source's data buffer: entry
// words, then the high bits of the classic prefixes, a byte an entry.
constexpr uint32_t CHUNK_TABLE_BYTES = TABLE_ENTRIES * CHUNK_PIXELS;
constexpr uint32_t ACCUMULATOR_OFFSET = CHUNK_TABLE_BYTES;
constexpr uint32_t UNIFORM_OFFSET = ACCUMULATOR_OFFSET + ACCUMULATOR_BYTES;
// While a frame whose clear code is at most TABLE_ROOTS decodes, its roots
// have entries of their own in the tables (one pixel, the code masked to
// the palette), so the loop looks a root up as any other code. What those
// places held for later frames (their classic prefix and last pixel,
// ROOT_SAVE_BYTES each) waits here, after a count, and goes back at the
// next start.
// The clear and end codes have untrusted entries meanwhile, which the loop
// leaves to the exact form as any untrusted string. Frames of a larger
// clear code (a minimum code size of 9 to 11, outside the GIF format) take
// the exact form only.
constexpr uint32_t TABLE_ROOTS = 256;
constexpr uint32_t ROOT_PLACES = TABLE_ROOTS + 2;
constexpr uint32_t ROOT_SAVE_BYTES = 3;
constexpr uint32_t ROOT_COUNT_OFFSET = UNIFORM_OFFSET + TABLE_ENTRIES / 8;
constexpr uint32_t ROOT_SAVE_OFFSET = ROOT_COUNT_OFFSET + 2;
// How far decoding has written since the tables were last zeroed, so that
// forgetting them zeroes only that: entries below the highest next entry
// reached (the root places lie below it), then the accumulator below the
// most pixels it held; 2 bytes each.
constexpr uint32_t WRITTEN_ENTRIES_OFFSET = ROOT_SAVE_OFFSET + ROOT_PLACES * ROOT_SAVE_BYTES;
constexpr uint32_t WRITTEN_PIXELS_OFFSET = WRITTEN_ENTRIES_OFFSET + 2;
constexpr uint32_t MAIN_BLOCK_BYTES = WRITTEN_PIXELS_OFFSET + 2;
constexpr uint32_t ENTRY_WORD_BYTES = 4;
constexpr uint32_t PREFIX_HIGH_OFFSET = TABLE_ENTRIES * ENTRY_WORD_BYTES;
constexpr uint32_t SIDE_BLOCK_BYTES = PREFIX_HIGH_OFFSET + TABLE_ENTRIES;
// The 8-byte load of the last chunk reads one byte past the chunk table:
// the accumulator's first, whose value never reaches a string.
static_assert(ACCUMULATOR_OFFSET >= (TABLE_ENTRIES - 1) * CHUNK_PIXELS + 1, "chunk loads stay in the block");

struct Blocks {
    uint8_t *main; // MAIN_BLOCK_BYTES
    uint8_t *side; // SIDE_BLOCK_BYTES
};

// An entry word:
//   bits  0-11  the code whose string is this one without its last chunk
//   bits 12-23  the string's length minus 1, or UNTRUSTED
//   bits 24-31  the low 8 bits of the classic prefix
// The high 4 bits of the classic prefix are kept in a byte beside.
// A string is trusted when it is made only of entries defined since the
// last clear, each from an earlier one; only such strings are written by
// chunks. Any other (only malformed data makes one) is walked pixel by pixel
// through the classic prefixes and last pixels, exactly as the classic
// decoder walks, whatever the entries on the way hold.
constexpr uint32_t UNTRUSTED = CODE_FIELD_MASK;
constexpr uint32_t LENGTH_SHIFT = 12;
constexpr uint32_t PREFIX_LOW_SHIFT = 24;
constexpr uint32_t PREFIX_LOW_MASK = 0xFF;
constexpr uint32_t PREFIX_HIGH_SHIFT = 8;

// One entry while the decoder works with it. `chunk` holds the string's
// last chunk in its low bytes, its last pixel in byte `last` (bytes past it
// are free); for an untrusted entry byte 0 is the classic last pixel.
struct Entry {
    uint64_t chunk;
    uint32_t lengthMinus1;
    uint32_t link;
    uint32_t last;
};

QXGIF_HOT bool trusted(const Entry &e) { return e.lengthMinus1 != UNTRUSTED; }

// Where the last chunk of a string starts: the largest multiple of 7 not
// above lengthMinus1, by a multiplication that is exact below 4096.
constexpr uint32_t SEVENTH_MULTIPLIER = 9363;
constexpr uint32_t SEVENTH_SHIFT = 16;
constexpr uint32_t lastChunkStart(uint32_t lengthMinus1) {
    return ((lengthMinus1 * SEVENTH_MULTIPLIER) >> SEVENTH_SHIFT) * CHUNK_PIXELS;
}
constexpr bool lastChunkStartIsExact() {
    for (uint32_t n = 0; n < TABLE_ENTRIES; ++n)
        if (lastChunkStart(n) != n / CHUNK_PIXELS * CHUNK_PIXELS) return false;
    return true;
}
static_assert(lastChunkStartIsExact(), "lastChunkStart");

QXGIF_HOT uint64_t load64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
QXGIF_HOT void store64(uint8_t *p, uint64_t v) { std::memcpy(p, &v, sizeof v); }
QXGIF_HOT uint32_t load32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
QXGIF_HOT void store32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

// Tables are reached through memcpy: the blocks' alignment is the host's.
inline uint8_t *chunkTable(Blocks b) { return b.main; }
inline uint8_t *accumulator(Blocks b) { return b.main + ACCUMULATOR_OFFSET; }
inline uint8_t *wordTable(Blocks b) { return b.side; }
inline uint8_t *prefixHighTable(Blocks b) { return b.side + PREFIX_HIGH_OFFSET; }
inline uint8_t *uniformTable(Blocks b) { return b.main + UNIFORM_OFFSET; }
inline uint8_t *rootCount(Blocks b) { return b.main + ROOT_COUNT_OFFSET; }
inline uint8_t *rootSaves(Blocks b) { return b.main + ROOT_SAVE_OFFSET; }
inline uint8_t *writtenEntries(Blocks b) { return b.main + WRITTEN_ENTRIES_OFFSET; }
inline uint8_t *writtenPixels(Blocks b) { return b.main + WRITTEN_PIXELS_OFFSET; }

// The low `count` bytes of a word (count 1 to 7).
QXGIF_HOT uint64_t lowBytes(uint32_t count) { return (uint64_t(1) << (8 * count)) - 1; }

QXGIF_HOT bool isUniform(const uint8_t *bits, uint32_t code) { return ((bits[code / 8] >> (code % 8)) & 1) != 0; }
QXGIF_HOT void setUniform(uint8_t *bits, uint32_t code) { bits[code / 8] = uint8_t(bits[code / 8] | (1u << (code % 8))); }
inline void forgetUniform(Blocks b) { std::memset(uniformTable(b), 0, TABLE_ENTRIES / 8); }

// Where an entry's chunk and word start in their tables: products at the
// pointer's width, so that they fold into the address (a 32-bit product is
// widened first at x86-64).
QXGIF_HOT size_t chunkOffset(uint32_t code) { return size_t(code) * CHUNK_PIXELS; }
QXGIF_HOT size_t wordOffset(uint32_t code) { return size_t(code) * ENTRY_WORD_BYTES; }

QXGIF_HOT uint64_t loadChunk(const uint8_t *chunks, uint32_t code) { return load64(chunks + chunkOffset(code)); }
// Exactly 7 bytes, as two 4-byte stores that overlap: the next entry's
// chunk keeps its own.
constexpr uint32_t CHUNK_HIGH_AT = CHUNK_PIXELS - 4;
QXGIF_HOT void storeChunk(uint8_t *p, uint64_t chunk) {
    store32(p, uint32_t(chunk));
    store32(p + CHUNK_HIGH_AT, uint32_t(chunk >> (8 * CHUNK_HIGH_AT)));
}
QXGIF_HOT uint32_t loadWord(const uint8_t *words, uint32_t code) { return load32(words + wordOffset(code)); }
QXGIF_HOT uint32_t wordLink(uint32_t word) { return word & CODE_FIELD_MASK; }
QXGIF_HOT uint32_t wordLengthMinus1(uint32_t word) { return (word >> LENGTH_SHIFT) & CODE_FIELD_MASK; }

// An entry from its table places.
QXGIF_HOT Entry loadEntry(Blocks b, uint32_t code) {
    const uint32_t word = loadWord(wordTable(b), code);
    const uint32_t n = wordLengthMinus1(word);
    return Entry{loadChunk(chunkTable(b), code), n, wordLink(word), n - lastChunkStart(n)};
}

// The classic view of an entry, from its latest definition.
inline uint32_t classicPrefix(Blocks b, uint32_t code) {
    return (loadWord(wordTable(b), code) >> PREFIX_LOW_SHIFT) | (uint32_t(prefixHighTable(b)[code]) << PREFIX_HIGH_SHIFT);
}
inline uint32_t classicSuffix(Blocks b, uint32_t code) {
    const Entry e = loadEntry(b, code);
    return uint32_t(e.chunk >> (8 * e.last)) & 0xFF;
}

// The entry that a code's string defines with the next string: all of it
// but its last pixel, the next string's first.
struct NextEntry {
    uint32_t word;  // its entry word
    uint64_t chunk; // its last chunk, whose bytes from `at` on are free
    uint32_t at;    // where the last pixel goes in the chunk
};

QXGIF_HOT NextEntry following(const Entry &e, uint32_t code) {
    const uint32_t prefixLow = (code & PREFIX_LOW_MASK) << PREFIX_LOW_SHIFT;
    if (!trusted(e)) return NextEntry{(UNTRUSTED << LENGTH_SHIFT) | prefixLow, 0, 0};
    const uint32_t length = ((e.lengthMinus1 + 1) << LENGTH_SHIFT) | prefixLow;
    if (e.last == CHUNK_PIXELS - 1) return NextEntry{code | length, e.chunk, 0};
    return NextEntry{e.link | length, e.chunk, e.last + 1};
}
QXGIF_HOT uint64_t completedChunk(const NextEntry &n, uint32_t pixel) {
    const uint32_t shift = 8 * n.at;
    return (n.chunk & ((uint64_t(1) << shift) - 1)) | (uint64_t(pixel) << shift);
}
QXGIF_HOT Entry completed(const NextEntry &n, uint32_t pixel) {
    return Entry{completedChunk(n, pixel), wordLengthMinus1(n.word), wordLink(n.word), n.at};
}

} // namespace lzw
} // namespace qxgif

#endif
