// The wide form of the decoder's step: while at least 4 bytes are buffered
// at the code, a code is read from one 4-byte load and its string written a
// chunk at a time with 8-byte stores that may reach 7 places past its end
// (what they overwrite is kept and put back); runs of one value go 16
// places a store. It leaves every code it cannot take to the exact form.
// At x86-64, in calls that keep the tail as a copy, strings of one chunk go
// first to the loop of lzw_short_codes.h, in assembly where it is built.
#ifndef QXGIF_LZW_WIDE_FORM_H
#define QXGIF_LZW_WIDE_FORM_H

#include <type_traits>

#include "lzw_short_codes.h"
#if defined(QXGIF_LZW_ASM)
#include "lzw_short_codes_x86_64.h"
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qxgif {
namespace lzw {
namespace {

constexpr ptrdiff_t WIDE_READ_BYTES = 4;

// At x86-64 the wide form keeps the tail in one of two ways, chosen by the
// pixels a code of the call before: see decodeWide.
#if defined(__SSE2__) && defined(__x86_64__)
constexpr bool TAIL_BY_STRINGS = true;
#else
constexpr bool TAIL_BY_STRINGS = false;
#endif
constexpr uint32_t LONG_STRING_PIXELS = 16;

// What the accumulator held in the places that the wide form's stores reach
// past the pixels written so far, put back when it stops, so that the
// accumulator past rowFill is as the exact form leaves it (an early end
// code shows those places). Stores of a string of one chunk reach at most 7
// places past it; a longer string keeps the 8 places after it first. Two
// ways to keep them, one costing at each string and one at each call.
#if defined(__SSE2__)
// The 8 places after the pixels written so far, in an SSE2 register,
// shifted on at each string.
class RegisterTail {
public:
    RegisterTail(const uint8_t *out, const uint8_t *, uint32_t)
        : held_(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(out))) {}
    // Before a string of `length` (1 to 7) pixels at `out`.
    QXGIF_HOT void beforeShort(const uint8_t *out, uint32_t length) {
        const __m128i next = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(out + WORD_BYTES));
        held_ = _mm_or_si128(_mm_srl_epi64(held_, _mm_cvtsi32_si128(int(PIXEL_BITS * length))),
                             _mm_sll_epi64(next, _mm_cvtsi32_si128(int(64 - PIXEL_BITS * length))));
    }
    // Before a longer string.
    QXGIF_HOT void beforeLong(const uint8_t *out, uint32_t length) {
        held_ = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(out + length));
    }
    QXGIF_HOT void putBack(uint8_t *out) { _mm_storel_epi64(reinterpret_cast<__m128i *>(out), held_); }

private:
    __m128i held_;
};
#endif

// A copy on the stack of the places that strings of one chunk can reach
// (below stop + 15), taken first; a longer string adds the 8 places after
// it. Nothing is done for a string of one chunk.
class WindowTail {
public:
    WindowTail(const uint8_t *out, const uint8_t *acc, uint32_t stopAt) : acc_(acc) {
        const uint32_t window = stopAt + 2 * WORD_BYTES - 1;
        std::memcpy(at(out), out, size_t(acc + (window < ACCUMULATOR_BYTES ? window : ACCUMULATOR_BYTES) - out));
    }
    QXGIF_HOT void beforeShort(const uint8_t *, uint32_t) {}
    QXGIF_HOT void beforeLong(const uint8_t *out, uint32_t length) { store64(at(out + length), load64(out + length)); }
    QXGIF_HOT void putBack(uint8_t *out) { store64(out, load64(at(out))); }

private:
    QXGIF_HOT uint8_t *at(const uint8_t *place) { return held_ + (place - acc_); }
    const uint8_t *acc_;
    uint8_t held_[ACCUMULATOR_BYTES];
};

// Writes `count` places (7, or 8 or more) of one pixel value at out,
// exactly: the places above may hold the string's upper chunks.
QXGIF_HOT void writeRun(uint8_t *out, uint32_t count, uint32_t pixel) {
    const uint64_t run = pixel * BYTE_REPEAT;
    if (count < WORD_BYTES) {
        storeChunk(out, run);
        return;
    }
#if defined(__SSE2__)
    // Sixteen places a store, the last one ending at the count.
    if (count >= 2 * WORD_BYTES) {
        const __m128i runs = _mm_set1_epi8(char(pixel));
        uint32_t at = 0;
        for (; at + 2 * WORD_BYTES <= count; at += 2 * WORD_BYTES)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at), runs);
        if (at != count) _mm_storeu_si128(reinterpret_cast<__m128i *>(out + count - 2 * WORD_BYTES), runs);
        return;
    }
#endif
    uint32_t at = count;
    while (at >= WORD_BYTES) {
        at -= WORD_BYTES;
        store64(out + at, run);
    }
    if (at != 0) store64(out, run);
}

// Writes a trusted string of three chunks or more at out, from its last
// chunk (`chunk`, whose last pixel is at `last`, at place `top`) down the
// links; returns its first pixel. Once the string below is one pixel value
// throughout, it is written as a run. On the way it learns which strings
// are one value: the part below the last chunk (entry `link`) and the
// whole string (entry `code`), so that the next string of a run, which
// ends one pixel further, is written as a run below its last chunk.
QXGIF_HOT uint32_t writeLongString(Blocks b, uint8_t *out, uint32_t code, uint64_t chunk, uint32_t top, uint32_t last,
                                   uint32_t link) {
    uint8_t *const bits = uniformTable(b);
    const uint32_t value = uint32_t(chunk) & 0xFF;
    const uint64_t run = value * BYTE_REPEAT;
    if (isUniform(bits, code)) {
        writeRun(out, top + last + 1, value);
        return value;
    }
    store64(out + top, chunk);
    // The bits where a chunk below differs from a run of `value`.
    uint64_t differ = 0;
    uint32_t at = top;
    uint32_t below = link;
    uint32_t first;
    for (;;) {
        const uint64_t lower = loadChunk(chunkTable(b), below);
        first = uint32_t(lower) & 0xFF;
        if (isUniform(bits, below)) {
            writeRun(out, at, first);
            differ |= first ^ value;
            break;
        }
        differ |= lower ^ run;
        at -= CHUNK_PIXELS;
        storeChunk(out + at, lower);
        if (at == 0) break;
        below = wordLink(loadWord(wordTable(b), below));
    }
    if ((differ & lowBytes(CHUNK_PIXELS)) == 0) {
        setUniform(bits, link);
        if (((chunk ^ run) & lowBytes(last + 1)) == 0) setUniform(bits, code);
    }
    return first;
}

// The loop of one-chunk strings a call runs before each code of its own,
// given the wide form's state in the order of ShortCodes. Calls that keep
// the tail in a register run none: that tail costs at each string, which
// the loop does not pay.
struct NoShortCodes {};
struct PortableShortCodes {
    template <typename... State> static QXGIF_HOT void take(Blocks b, State &...state) {
        takeShortCodesPortably(b, ShortCodes{state...});
    }
};
#if defined(QXGIF_LZW_ASM)
struct AsmShortCodes {
    template <typename... State> static QXGIF_HOT void take(Blocks b, State &...state) {
        takeShortCodesInAsm(b, ShortCodes{state...});
    }
};
using BuiltShortCodes = AsmShortCodes;
#else
using BuiltShortCodes = PortableShortCodes;
#endif

// Decodes codes while the buffer holds a whole 4-byte word at each code
// (so the refill test cannot be true) and the strings are trusted and fit,
// until rowFill reaches `want`. It leaves `refilled` as it found it: the
// code after its last one has at least 2 bytes left and starts at a bit
// that keeps it within them, so the exact form reads it rightly even from
// fewer than 3 bytes. Stores may reach 7 places past the last
// string: KeptTail puts back what those places held.
// Before each code of its own it runs ShortLoop, which takes what strings
// of one chunk come first.
// Only for frames whose roots are in the tables (enterRoots).
template <typename KeptTail, typename ShortLoop>
QXGIF_LOOP void decodeWideKeeping(Decoder &d, Bytes &in, uint32_t want) {
    const uint8_t *const base = in.next;
    const ptrdiff_t buffered = in.end - base;
    if (d.expectRoot || buffered < WIDE_READ_BYTES) return;
    const uint32_t bitEnd = uint32_t(buffered - WIDE_READ_BYTES + 1) * 8;
    const Blocks b = d.blocks;
    uint8_t *const acc = accumulator(b);
    // A string of one chunk that starts below this fits below the limit.
    const uint32_t oneChunkStop = LIMIT - CHUNK_PIXELS;
    const uint32_t stopAt = want < oneChunkStop ? want : oneChunkStop;
    if (d.rowFill >= stopAt) return;
    uint8_t *const stop = acc + stopAt;
    uint8_t *out = acc + d.rowFill;
    KeptTail kept(out, acc, stopAt);
    uint32_t bit = d.bitOffset;
    Hot h = loadHot(d);
    NextEntry next = following(entryOf(d, h.nextFree, h.prevCode), h.prevCode);

    for (;;) {
        // The struct is made in the loop's own call: made here, even in a
        // statement discarded for NoShortCodes, its references to these
        // locals changed GCC's 32-bit loop (1.7 % more instructions a code).
        if constexpr (!std::is_same<ShortLoop, NoShortCodes>::value)
            ShortLoop::take(b, base, stop, bitEnd, bit, out, h, next);
        if (out >= stop || bit >= bitEnd) break;
        // readCodeWide written out: the call cost the 32-bit DLL's loop an
        // instruction a code (GCC turned a compare round).
        const uint32_t code = (load32(base + bit / 8) >> (bit % 8)) & h.codeMask;
        // Codes beyond the table go to the exact form.
        if (code > h.nextFree) break;
        uint32_t word = loadWord(wordTable(b), code);
        uint64_t chunk = loadChunk(chunkTable(b), code);
        // A code not yet in the table is the entry it defines.
        const bool notYet = code == h.nextFree;
        const uint64_t pending = completedChunk(next, h.firstPixel);
        chunk = notYet ? pending : chunk;
        word = notYet ? next.word : word;
        const uint32_t lengthMinus1 = wordLengthMinus1(word);
        const uint32_t link = wordLink(word);

        uint32_t first;
        uint32_t last = lengthMinus1;
        const uint32_t length = lengthMinus1 + 1;
        if (lengthMinus1 < CHUNK_PIXELS) {
            kept.beforeShort(out, length);
            store64(out, chunk);
            first = uint32_t(chunk) & 0xFF;
        } else {
            // The clear and end codes are untrusted entries here.
            if (lengthMinus1 == UNTRUSTED || length > LIMIT - uint32_t(out - acc)) break;
            kept.beforeLong(out, length);
            if (lengthMinus1 < 2 * CHUNK_PIXELS) {
                // Two chunks, the most strings of more than one: the one
                // below is stored first, the last chunk over its spare byte.
                const uint64_t lower = loadChunk(chunkTable(b), link);
                store64(out, lower);
                store64(out + CHUNK_PIXELS, chunk);
                last = lengthMinus1 - CHUNK_PIXELS;
                first = uint32_t(lower) & 0xFF;
            } else {
                const uint32_t top = lastChunkStart(lengthMinus1);
                last = lengthMinus1 - top;
                first = writeLongString(b, out, code, chunk, top, last, link);
            }
        }
        bit += h.codeSize;
        out += length;

        defineEntry(b, h, next, first);
        next = followingTrusted(chunk, lengthMinus1, link, last, code);
        h.prevCode = code;
        h.firstPixel = first;
    }
    kept.putBack(out);
    in.next = base + bit / 8;
    d.bitOffset = bit % 8;
    d.rowFill = uint32_t(out - acc);
    storeHot(d, h);
}

// At x86-64 a row of long strings keeps the tail in a register, where it
// costs little at each string, and other rows copy it at the call, where
// it costs nothing at each string; at 32 bits the register is the cheaper
// for both.
void decodeWide(Decoder &d, Bytes &in, uint32_t want) {
#if defined(__SSE2__)
    if constexpr (TAIL_BY_STRINGS) {
        const uint32_t fill = d.rowFill;
        const uint32_t bitAt = d.bitOffset;
        const uint8_t *const next = in.next;
        if (d.longStrings) {
            decodeWideKeeping<RegisterTail, NoShortCodes>(d, in, want);
        } else if (d.portableShortCodes) {
            decodeWideKeeping<WindowTail, PortableShortCodes>(d, in, want);
        } else {
            decodeWideKeeping<WindowTail, BuiltShortCodes>(d, in, want);
        }
        // Pixels a code, the codes counted from the bits read at the last
        // width: near enough for the choice of the next call's way.
        const uint32_t bitsRead = uint32_t(in.next - next) * 8 + d.bitOffset - bitAt;
        if (bitsRead != 0) d.longStrings = (d.rowFill - fill) * d.codeSize >= LONG_STRING_PIXELS * bitsRead;
        return;
    }
    decodeWideKeeping<RegisterTail, NoShortCodes>(d, in, want);
#else
    decodeWideKeeping<WindowTail, NoShortCodes>(d, in, want);
#endif
}

} // namespace
} // namespace lzw
} // namespace qxgif

#endif
