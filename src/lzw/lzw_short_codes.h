// The wide form's loop of strings of one chunk (most codes of photos and of
// pictures of few colours), in two forms of one signature: the C++ twin
// here, and at x86-64 the same loop in assembly (lzw_short_codes_x86_64.h,
// built with QXGIF_LZW_ASM), which a decoder takes unless its
// portableShortCodes is set. Either leaves before any code it does not take
// (a longer or untrusted string, a code beyond the table, a definition that
// widens the codes or fills the table, a limit reached), having done nothing
// of it; the wide form's general step takes that one.
#ifndef QXGIF_LZW_SHORT_CODES_H
#define QXGIF_LZW_SHORT_CODES_H

#include "lzw_step.h"

namespace qxgif {
namespace lzw {
namespace {

// The code at `bit` from one 4-byte load.
QXGIF_HOT uint32_t readCodeWide(const uint8_t *base, uint32_t bit, uint32_t codeMask) {
    return (load32(base + bit / 8) >> (bit % 8)) & codeMask;
}

// The hot state of the wide form that the loop reads and writes. The
// changing parts are the wide form's own locals, lent by reference, so that
// they stay in registers once the loop is inlined.
struct ShortCodes {
    const uint8_t *base; // the buffered bytes
    uint8_t *stop;       // strings start below this place
    uint32_t bitEnd;     // codes start below this bit (4 bytes are buffered at each)
    uint32_t &bit;       // the next code, in bits from base
    uint8_t *&out;       // where its string goes
    Hot &h;
    NextEntry &next;     // the entry the last string defines with the next
};

QXGIF_HOT void takeShortCodesPortably(Blocks b, const ShortCodes &s) {
    Hot &h = s.h;
    for (;;) {
        if (s.out >= s.stop || s.bit >= s.bitEnd || h.nextFree >= h.codeMask) return;
        const uint32_t code = readCodeWide(s.base, s.bit, h.codeMask);
        if (code > h.nextFree) return;
        // A code not yet in the table is the entry it defines.
        const bool notYet = code == h.nextFree;
        const uint32_t word = notYet ? s.next.word : loadWord(wordTable(b), code);
        const uint64_t chunk = notYet ? completedChunk(s.next, h.firstPixel) : loadChunk(chunkTable(b), code);
        const uint32_t lengthMinus1 = wordLengthMinus1(word);
        if (lengthMinus1 >= CHUNK_PIXELS) return;
        store64(s.out, chunk);
        s.out += lengthMinus1 + 1;
        s.bit += h.codeSize;
        const uint32_t first = uint32_t(chunk) & 0xFF;
        defineEntry(b, h, s.next, first);
        s.next = followingTrusted(chunk, lengthMinus1, wordLink(word), lengthMinus1, code);
        h.prevCode = code;
        h.firstPixel = first;
    }
}

} // namespace
} // namespace lzw
} // namespace qxgif

#endif
