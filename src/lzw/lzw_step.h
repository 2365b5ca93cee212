// What both forms of the decoder's step share: the state a step changes,
// the definition of the next entry and the counts of what decoding wrote.
// Like the forms' files, included by lzw_decoder.cpp alone: the decoder is
// one translation unit (see there).
#ifndef QXGIF_LZW_STEP_H
#define QXGIF_LZW_STEP_H

#include <cstddef>

#include "lzw_decoder.h"

namespace qxgif {
namespace lzw {
namespace {

constexpr uint32_t PIXEL_BITS = 8;
constexpr uint64_t BYTE_REPEAT = 0x0101010101010101ull;

// The state a step changes, copied into locals once per call and out once.
struct Hot {
    uint32_t codeSize;
    uint32_t codeMask;
    uint32_t nextFree;
    uint32_t prevCode;
    uint32_t firstPixel;
};

QXGIF_HOT Hot loadHot(const Decoder &d) { return Hot{d.codeSize, d.codeMask, d.nextFree, d.prevCode, d.firstPixel}; }
QXGIF_HOT void storeHot(Decoder &d, const Hot &h) {
    d.codeSize = h.codeSize;
    d.codeMask = h.codeMask;
    d.nextFree = h.nextFree;
    d.prevCode = h.prevCode;
    d.firstPixel = h.firstPixel;
}

constexpr Entry NOT_IN_TABLE{0, UNTRUSTED, 0, 0};

// The entry of a code: a root is one pixel, its code masked to the palette.
Entry entryOf(const Decoder &d, uint32_t nextFree, uint32_t code) {
    if (code < d.clearCode) return Entry{code & d.pixelMask, 0, 0, 0};
    if (code >= nextFree) return NOT_IN_TABLE;
    return loadEntry(d.blocks, code);
}

// Defines entry nextFree: the previous string and one pixel, with prevCode
// as its classic prefix. The width grows by one bit, up to 12, when
// nextFree reaches 1 << codeSize; a full table defines nothing until the
// next clear. Both happen only from the code mask on: one test for most.
QXGIF_HOT void defineEntry(Blocks b, Hot &h, const NextEntry &n, uint32_t pixel) {
    const uint32_t code = h.nextFree;
    if (code >= h.codeMask) {
        if (code >= TABLE_ENTRIES) return;
        if (h.codeSize < MAX_CODE_BITS) {
            h.codeSize += 1;
            h.codeMask = 2 * h.codeMask + 1;
        }
    }
    store32(wordTable(b) + wordOffset(code), n.word);
    // The chunk as it was, then its new last pixel: the bytes after it are free.
    uint8_t *chunk = chunkTable(b) + chunkOffset(code);
    storeChunk(chunk, n.chunk);
    chunk[n.at] = uint8_t(pixel);
    prefixHighTable(b)[code] = uint8_t(h.prevCode >> PREFIX_HIGH_SHIFT);
    h.nextFree = code + 1;
}

// The entry that a trusted string defines with the next string, without a
// branch.
QXGIF_HOT NextEntry followingTrusted(uint64_t chunk, uint32_t lengthMinus1, uint32_t link, uint32_t last,
                                     uint32_t code) {
    // All ones when the last chunk is full: the next entry starts a chunk
    // of its own, linked to this one.
    const uint32_t full = 0u - uint32_t(last == CHUNK_PIXELS - 1);
    const uint32_t word = (code & full) | (link & ~full) | ((lengthMinus1 + 1) << LENGTH_SHIFT) |
                          ((code & PREFIX_LOW_MASK) << PREFIX_LOW_SHIFT);
    return NextEntry{word, chunk, (last + 1) & ~full};
}

// The counts in the main block's tail, 2 bytes each.
inline uint32_t loadCount(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
inline void storeCount(uint8_t *p, uint32_t count) {
    p[0] = uint8_t(count);
    p[1] = uint8_t(count >> 8);
}
inline void raiseCount(uint8_t *p, uint32_t count) {
    if (count > loadCount(p)) storeCount(p, count);
}

} // namespace
} // namespace lzw
} // namespace qxgif

#endif
