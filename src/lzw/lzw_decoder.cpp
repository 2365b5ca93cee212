// The LZW decoder. One step per code: classify it (clear, end, the root
// after a clear, a code in the table, a code not yet in it), write its
// string, define the next entry, grow the width. The step comes in two
// forms that differ only in how they read a code and write a string: the
// wide form reads a code from one 4-byte load and writes a string a chunk at
// a time, storing past its end; the exact form reads a code from 3 bytes
// after the refill test and writes every pixel in place, walking malformed
// strings through the classic tables and keeping pixels that do not fit for
// later. The wide form leaves every code it cannot take to the exact one.
#include "lzw_decoder.h"

#include <cstddef>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qxgif {
namespace lzw {
namespace {

constexpr int32_t NO_EXTRA_PIXEL = -1;
// The refill test: a code is read only with this many bytes unread (or
// right after a refill).
constexpr ptrdiff_t REFILL_BELOW = 3;
constexpr ptrdiff_t WIDE_READ_BYTES = 4;
constexpr uint32_t PIXEL_BITS = 8;
constexpr uint64_t BYTE_REPEAT = 0x0101010101010101ull;

// Only malformed data makes a string of LIMIT pixels, and each costs a walk
// of that many steps that yields nothing: this many are borne, one more ends
// the data, so data made of them cannot keep a row call walking.
constexpr uint32_t MAX_DROPPED_STRINGS = 64;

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

constexpr Entry NOT_IN_TABLE{0, UNTRUSTED, 0, 0};

// The entry of a code: a root is one pixel, its code masked to the palette.
Entry entryOf(const Decoder &d, uint32_t nextFree, uint32_t code) {
    if (code < d.clearCode) return Entry{code & d.pixelMask, 0, 0, 0};
    if (code >= nextFree) return NOT_IN_TABLE;
    return loadEntry(d.blocks, code);
}

// ---------------------------------------------------------------------------
// Roots in the tables

// A place as later frames see it, whose entry is never looked up: only its
// classic prefix and last pixel.
void writeClassicView(Blocks b, uint32_t code, uint32_t prefix, uint32_t suffix) {
    store32(wordTable(b) + wordOffset(code), (UNTRUSTED << LENGTH_SHIFT) | ((prefix & PREFIX_LOW_MASK) << PREFIX_LOW_SHIFT));
    prefixHighTable(b)[code] = uint8_t(prefix >> PREFIX_HIGH_SHIFT);
    chunkTable(b)[chunkOffset(code)] = uint8_t(suffix);
}

// The counts in the main block's tail, 2 bytes each.
uint32_t loadCount(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
void storeCount(uint8_t *p, uint32_t count) {
    p[0] = uint8_t(count);
    p[1] = uint8_t(count >> 8);
}
void raiseCount(uint8_t *p, uint32_t count) {
    if (count > loadCount(p)) storeCount(p, count);
}

uint32_t savedRoots(Blocks b) { return loadCount(rootCount(b)); }
void setSavedRoots(Blocks b, uint32_t count) { storeCount(rootCount(b), count); }

// Puts back what the root places of the last frame held.
void restoreRootPlaces(Blocks b) {
    const uint8_t *save = rootSaves(b);
    const uint32_t count = savedRoots(b);
    for (uint32_t code = 0; code < count; ++code, save += ROOT_SAVE_BYTES)
        writeClassicView(b, code, uint32_t(save[0]) | (uint32_t(save[1]) << 8), save[2]);
    setSavedRoots(b, 0);
}

// Gives every root an entry of one pixel and the clear and end codes
// untrusted ones, keeping what their places held.
void enterRoots(Blocks b, uint32_t clearCode, uint32_t pixelMask) {
    uint8_t *save = rootSaves(b);
    const uint32_t places = clearCode + 2;
    for (uint32_t code = 0; code < places; ++code, save += ROOT_SAVE_BYTES) {
        const uint32_t prefix = classicPrefix(b, code);
        save[0] = uint8_t(prefix);
        save[1] = uint8_t(prefix >> 8);
        save[2] = uint8_t(classicSuffix(b, code));
        store32(wordTable(b) + wordOffset(code), code < clearCode ? 0 : UNTRUSTED << LENGTH_SHIFT);
        prefixHighTable(b)[code] = 0;
        chunkTable(b)[chunkOffset(code)] = uint8_t(code & pixelMask);
    }
    setSavedRoots(b, places);
    raiseCount(writtenEntries(b), places);
}

void resetTable(const Decoder &d, Hot &h) {
    // The entries below nextFree are kept until forgotten; a clear only
    // starts them over.
    raiseCount(writtenEntries(d.blocks), h.nextFree);
    forgetUniform(d.blocks);
    h.codeSize = d.initialCodeSize;
    h.codeMask = (1u << h.codeSize) - 1;
    h.nextFree = d.firstFree;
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

// The kinds of code. The clear and end codes are themselves even right
// after a clear; any other code there is a root.
enum class Kind : uint8_t { Known, NotYet, Beyond, Clear, End, Root };

QXGIF_HOT Kind classify(uint32_t code, uint32_t clearCode, uint32_t nextFree, bool expectRoot) {
    if (code < nextFree) {
        const uint32_t fromClear = code - clearCode;
        if (fromClear < 2) return fromClear == 0 ? Kind::Clear : Kind::End;
        return expectRoot ? Kind::Root : Kind::Known;
    }
    if (expectRoot) return Kind::Root;
    return code == nextFree ? Kind::NotYet : Kind::Beyond;
}

// ---------------------------------------------------------------------------
// The exact form

// Codes are packed least significant bit first; three bytes hold a code of
// up to 12 bits at any bit offset.
uint32_t readCodeExactly(Decoder &d, const Hot &h, Bytes &in) {
    const uint8_t *p = in.next;
    const uint32_t bits = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    const uint32_t code = (bits >> d.bitOffset) & h.codeMask;
    const uint32_t consumed = h.codeSize + d.bitOffset;
    in.next += consumed / 8;
    d.bitOffset = consumed % 8;
    return code;
}

// Pixels `from` to `to` (not included) of a trusted string, at out.
void writeEntryPart(const Decoder &d, const Entry &e, uint32_t from, uint32_t to, uint8_t *out) {
    uint32_t start = lastChunkStart(e.lengthMinus1);
    uint32_t end = e.lengthMinus1 + 1;
    uint64_t chunk = e.chunk;
    uint32_t link = e.link;
    for (;;) {
        const uint32_t lo = start > from ? start : from;
        const uint32_t hi = end < to ? end : to;
        for (uint32_t p = lo; p < hi; ++p) out[p - from] = uint8_t(chunk >> (PIXEL_BITS * (p - start)));
        if (start <= from) return;
        end = start;
        start -= CHUNK_PIXELS;
        const Entry below = loadEntry(d.blocks, link);
        chunk = below.chunk;
        link = below.link;
    }
}

// The classic walk from s.code: the pixels of its string, walkLength in
// all, from the last to the first; pixels `from` to `to` go to out. The
// entry defined after the walk is seen as it was before, as the string was
// decoded then.
void writeWalkPart(const Decoder &d, const WaitingString &s, uint32_t walkLength, uint32_t from, uint32_t to,
                   uint8_t *out) {
    uint32_t c = s.code;
    for (uint32_t place = walkLength - 1; place > 0; --place) {
        const bool old = c == s.definedCode;
        const uint32_t pixel = old ? s.oldSuffix : classicSuffix(d.blocks, c);
        if (place < to) out[place - from] = uint8_t(pixel);
        if (place == from) return;
        c = old ? s.oldPrefix : classicPrefix(d.blocks, c);
    }
    out[0] = uint8_t(c & d.pixelMask);
}

void writeStringPart(const Decoder &d, const WaitingString &s, uint32_t from, uint32_t to, uint8_t *out) {
    if (trusted(s.entry)) {
        writeEntryPart(d, s.entry, from, to, out);
        return;
    }
    uint32_t walkLength = s.length;
    if (s.extraPixel != NO_EXTRA_PIXEL) {
        walkLength -= 1;
        if (to > walkLength) out[walkLength - from] = uint8_t(s.extraPixel);
        if (from >= walkLength) return;
        if (to > walkLength) to = walkLength;
    }
    writeWalkPart(d, s, walkLength, from, to, out);
}

// Puts as much of the string as fits below the limit at rowFill; the rest
// waits.
void placeString(Decoder &d, const WaitingString &s) {
    const uint32_t room = LIMIT - d.rowFill;
    const uint32_t take = s.length < room ? s.length : room;
    writeStringPart(d, s, 0, take, accumulator(d.blocks) + d.rowFill);
    d.rowFill += take;
    if (take < s.length) {
        d.waiting = s;
        d.waiting.done = take;
    }
}

void drainWaiting(Decoder &d) {
    WaitingString &s = d.waiting;
    const uint32_t room = LIMIT - d.rowFill;
    const uint32_t left = s.length - s.done;
    const uint32_t take = left < room ? left : room;
    writeStringPart(d, s, s.done, s.done + take, accumulator(d.blocks) + d.rowFill);
    d.rowFill += take;
    s.done += take;
    if (s.done == s.length) s.length = 0;
}

// Counts the classic walk from s.code (and s.extraPixel) without writing
// it: sets s.length, 0 when the string reaches LIMIT pixels and is dropped
// whole, and returns its first pixel.
uint32_t measureWalk(const Decoder &d, WaitingString &s) {
    uint32_t depth = s.extraPixel != NO_EXTRA_PIXEL ? 1 : 0;
    uint32_t c = s.code;
    // Every prefix is below TABLE_ENTRIES, so the classic bound of the walk
    // on c never stops it.
    while (c >= d.clearCode && depth < LIMIT) {
        c = classicPrefix(d.blocks, c);
        ++depth;
    }
    if (depth < LIMIT) ++depth;
    s.length = depth < LIMIT ? depth : 0;
    return c & d.pixelMask;
}

// The string of a code that is neither the clear nor the end code, whatever
// the tables hold; then the next entry.
void decodeStringExactly(Decoder &d, Hot &h, uint32_t code, Kind kind) {
    const bool known = kind == Kind::Known;
    const NextEntry next = following(entryOf(d, h.nextFree, h.prevCode), h.prevCode);
    WaitingString s{};
    s.entry = known ? entryOf(d, h.nextFree, code) : completed(next, h.firstPixel);
    s.extraPixel = NO_EXTRA_PIXEL;
    s.definedCode = TABLE_ENTRIES;
    uint32_t first;
    if (trusted(s.entry)) {
        s.length = s.entry.lengthMinus1 + 1;
        // The first pixel always fits: a code is read only below the limit.
        const uint32_t at = d.rowFill;
        placeString(d, s);
        first = accumulator(d.blocks)[at];
    } else {
        s.code = known ? code : h.prevCode;
        if (!known) s.extraPixel = int32_t(h.firstPixel);
        first = measureWalk(d, s);
        if (s.length != 0) {
            placeString(d, s);
        } else {
            d.droppedStrings += 1;
        }
    }
    // The waiting part of the string is written after this entry is
    // defined: keep what the entry held, for its walk.
    if (d.waiting.length != 0 && h.nextFree < TABLE_ENTRIES) {
        d.waiting.definedCode = h.nextFree;
        d.waiting.oldPrefix = classicPrefix(d.blocks, h.nextFree);
        d.waiting.oldSuffix = classicSuffix(d.blocks, h.nextFree);
    }
    defineEntry(d.blocks, h, next, first);
    h.prevCode = code;
    h.firstPixel = first;
}

// One code in the exact form. True when decoding stops, with the reason.
bool stepExactly(Decoder &d, Bytes &in, Stop *stop) {
    if (in.end - in.next < REFILL_BELOW && !in.refilled) {
        *stop = Stop::NeedBytes;
        return true;
    }
    in.refilled = false;
    Hot h = loadHot(d);
    const uint32_t code = readCodeExactly(d, h, in);
    bool stopped = false;
    const Kind kind = classify(code, d.clearCode, h.nextFree, d.expectRoot);
    switch (kind) {
    case Kind::Clear:
        resetTable(d, h);
        d.expectRoot = true;
        break;
    case Kind::End:
        *stop = Stop::EndCode;
        stopped = true;
        break;
    case Kind::Root:
        // The first code of the data, or the first after a clear: one pixel,
        // no entry.
        d.expectRoot = false;
        if (code >= d.firstFree) d.beyondTable = true;
        h.prevCode = code;
        h.firstPixel = code & d.pixelMask;
        accumulator(d.blocks)[d.rowFill++] = uint8_t(h.firstPixel);
        break;
    case Kind::Beyond:
        d.beyondTable = true;
        [[fallthrough]];
    case Kind::Known:
    case Kind::NotYet:
        decodeStringExactly(d, h, code, kind);
        if (d.droppedStrings > MAX_DROPPED_STRINGS) {
            *stop = Stop::Broken;
            stopped = true;
        }
        break;
    }
    storeHot(d, h);
    return stopped;
}

// ---------------------------------------------------------------------------
// The wide form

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

#if defined(__x86_64__) && defined(__GNUC__) && defined(__OPTIMIZE__)
// At x86-64 the wide form takes strings of one chunk, most codes of photos
// and of pictures of few colours, in a loop written in assembly. GCC keeps
// some of the loop's values on the stack whatever its form (19 loads and
// stores on the way of such a string); this loop keeps only the previous
// code and first pixel there, and reads the one's second byte (the
// prefix's high bits) and the other where they are needed. 18 fewer
// instructions a code, 5 to 7 % faster in all. Only with WindowTail, which
// does nothing at a string of one chunk.
// A build without optimisation finds too few registers for it.
//
// It takes codes exactly as decodeWideKeeping's step does, and leaves
// before any code it does not take (a longer or untrusted string, a code
// beyond the table, a definition that widens the codes or fills the table,
// a limit reached), having done nothing of it.
QXGIF_HOT void decodeShortCodes(const uint8_t *base, const Blocks b, uint8_t *const stop, const uint32_t bitEnd,
                                Hot &h, uint32_t &bit, uint8_t *&out, NextEntry &next) {
    // The tables' layout, as the loop below writes it in numbers.
    static_assert(CHUNK_PIXELS == 7 && ENTRY_WORD_BYTES == 4 && PREFIX_HIGH_OFFSET == 0x4000, "table places");
    static_assert(LENGTH_SHIFT == 12 && CODE_FIELD_MASK == 0xfff && PREFIX_LOW_SHIFT == 24, "entry word fields");
    static_assert(PREFIX_HIGH_SHIFT == 8, "the prefix's high bits: the previous code's second byte");
    uint64_t at = bit;
    uint64_t nextFree = h.nextFree;
    uint64_t word = next.word;
    uint64_t chunk = next.chunk;
    uint64_t place = next.at;
    // rcx: the shift count, then the string's length minus 1.
    uint64_t code, codeWord, codeChunk, lengthMinus1;
    __asm__ volatile(
        "1:\n\t"
        "cmp %[stop], %[out]\n\t"
        "jae 9f\n\t"
        "cmp %[bitEnd], %k[at]\n\t"
        "jae 9f\n\t"
        "cmp %[codeMask], %k[nextFree]\n\t"
        "jae 9f\n\t"
        // the code at bit `at`
        "mov %k[at], %k[code]\n\t"
        "shr $3, %k[code]\n\t"
        "mov (%[base],%q[code]), %k[code]\n\t"
        "mov %k[at], %%ecx\n\t"
        "and $7, %%ecx\n\t"
        "shr %%cl, %k[code]\n\t"
        "and %[codeMask], %k[code]\n\t"
        "cmp %k[nextFree], %k[code]\n\t"
        "ja 9f\n\t"
        "je 5f\n\t"
        "mov (%[words],%q[code],4), %k[codeWord]\n\t"
        "lea (,%q[code],8), %%rcx\n\t"
        "sub %q[code], %%rcx\n\t"
        "mov (%[chunks],%%rcx), %q[codeChunk]\n\t"
        "2:\n\t"
        "mov %k[codeWord], %%ecx\n\t"
        "shr $12, %%ecx\n\t"
        "and $0xfff, %%ecx\n\t"
        "cmp $6, %%ecx\n\t"
        "ja 9f\n\t"
        // the string, one store
        "mov %q[codeChunk], (%[out])\n\t"
        "lea 1(%[out],%%rcx), %[out]\n\t"
        "add %[codeSize], %k[at]\n\t"
        // entry nextFree: the last string and this one's first pixel
        "mov %k[word], (%[words],%q[nextFree],4)\n\t"
        "imul $7, %q[nextFree], %q[word]\n\t"
        "mov %k[chunk], (%[chunks],%q[word])\n\t"
        "shr $24, %q[chunk]\n\t"
        "mov %k[chunk], 3(%[chunks],%q[word])\n\t"
        "add %q[word], %q[place]\n\t"
        "mov %b[codeChunk], (%[chunks],%q[place])\n\t"
        "movzbl %[prevHigh], %k[place]\n\t"
        "mov %b[place], 0x4000(%[words],%q[nextFree])\n\t"
        "add $1, %k[nextFree]\n\t"
        // the entry this string defines with the next: its length one more
        // and its link kept, or this code for its link where its last chunk
        // is full; the new last pixel's place without a branch
        "mov %k[codeWord], %k[word]\n\t"
        "and $0xffffff, %k[word]\n\t"
        "add $0x1000, %k[word]\n\t"
        "mov %k[word], %k[codeWord]\n\t"
        "and $0xfff000, %k[codeWord]\n\t"
        "or %k[code], %k[codeWord]\n\t"
        "lea 1(%%rcx), %k[place]\n\t"
        "cmp $6, %%ecx\n\t"
        "cmove %k[codeWord], %k[word]\n\t"
        "mov $0, %k[codeWord]\n\t"
        "cmove %k[codeWord], %k[place]\n\t"
        "mov %k[code], %k[codeWord]\n\t"
        "shl $24, %k[codeWord]\n\t"
        "or %k[codeWord], %k[word]\n\t"
        "mov %q[codeChunk], %q[chunk]\n\t"
        "mov %k[code], %[prevCode]\n\t"
        "movzbl %b[codeChunk], %k[codeWord]\n\t"
        "mov %k[codeWord], %[firstPixel]\n\t"
        "jmp 1b\n\t"
        // a code not yet in the table: the entry it defines
        "5:\n\t"
        "lea (,%q[place],8), %%ecx\n\t"
        "mov $-1, %q[codeWord]\n\t"
        "shl %%cl, %q[codeWord]\n\t"
        "not %q[codeWord]\n\t"
        "and %q[chunk], %q[codeWord]\n\t"
        "mov %[firstPixel], %k[codeChunk]\n\t"
        "shl %%cl, %q[codeChunk]\n\t"
        "or %q[codeWord], %q[codeChunk]\n\t"
        "mov %k[word], %k[codeWord]\n\t"
        "jmp 2b\n\t"
        "9:\n\t"
        : [at] "+r"(at), [out] "+r"(out), [nextFree] "+r"(nextFree), [word] "+r"(word), [chunk] "+r"(chunk),
          [place] "+r"(place), [prevCode] "+m"(h.prevCode), [firstPixel] "+m"(h.firstPixel), [code] "=&r"(code),
          [codeWord] "=&r"(codeWord), [codeChunk] "=&r"(codeChunk), "=&c"(lengthMinus1)
        : [base] "r"(base), [words] "r"(wordTable(b)), [chunks] "r"(chunkTable(b)), [stop] "m"(stop),
          [bitEnd] "m"(bitEnd), [codeMask] "m"(h.codeMask), [codeSize] "m"(h.codeSize),
          [prevHigh] "m"(reinterpret_cast<const uint8_t *>(&h.prevCode)[1])
        : "cc", "memory");
    bit = uint32_t(at);
    h.nextFree = uint32_t(nextFree);
    next = NextEntry{uint32_t(word), chunk, uint32_t(place)};
}
#else
// Elsewhere the step below takes every code.
QXGIF_HOT void decodeShortCodes(const uint8_t *, const Blocks, uint8_t *const, const uint32_t, Hot &, uint32_t &,
                                uint8_t *&, NextEntry &) {}
#endif

// Decodes codes while the buffer holds a whole 4-byte word at each code
// (so the refill test cannot be true) and the strings are trusted and fit,
// until rowFill reaches `want`. It leaves `refilled` as it found it: the
// code after its last one has at least 2 bytes left and starts at a bit
// that keeps it within them, so the exact form reads it rightly even from
// fewer than 3 bytes. Stores may reach 7 places past the last
// string: KeptTail puts back what those places held.
// Only for frames whose roots are in the tables (enterRoots).
template <typename KeptTail>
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
        if constexpr (std::is_same<KeptTail, WindowTail>::value)
            decodeShortCodes(base, b, stop, bitEnd, h, bit, out, next);
        if (out >= stop || bit >= bitEnd) break;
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
            decodeWideKeeping<RegisterTail>(d, in, want);
        } else {
            decodeWideKeeping<WindowTail>(d, in, want);
        }
        // Pixels a code, the codes counted from the bits read at the last
        // width: near enough for the choice of the next call's way.
        const uint32_t bitsRead = uint32_t(in.next - next) * 8 + d.bitOffset - bitAt;
        if (bitsRead != 0) d.longStrings = (d.rowFill - fill) * d.codeSize >= LONG_STRING_PIXELS * bitsRead;
        return;
    }
    decodeWideKeeping<RegisterTail>(d, in, want);
#else
    decodeWideKeeping<WindowTail>(d, in, want);
#endif
}

// Codes until the pixels asked for are there, or why not.
Stop decodeCodes(Decoder &d, Bytes &in, uint32_t want) {
    for (;;) {
        if (d.rowFill >= want) return Stop::Filled;
        if (d.waiting.length != 0) {
            drainWaiting(d);
            continue;
        }
        if (d.clearCode <= TABLE_ROOTS) decodeWide(d, in, want);
        if (d.rowFill >= want) return Stop::Filled;
        Stop stop;
        if (stepExactly(d, in, &stop)) return stop;
    }
}

// Moves the `rest` places after the first `count` of the accumulator to its
// start: what a row leaves of the last string, most often a few places.
// At 32 bits a call of the C library's memmove cost more than the copy of
// a few places (6 % of a picture of 9 codes a row), so those are copied
// here in 8-byte words, front to back, the last word ending at the rest:
// with the places 8 or more apart, no word overwrites one not yet read.
// At x86-64, and for the rest of a row wider than the limit, the library's
// copy is the faster.
void moveDown(uint8_t *acc, uint32_t count, uint32_t rest) {
#if !defined(__x86_64__) && !defined(_M_X64)
    constexpr uint32_t MOVED_INLINE_BELOW = 1024;
    if (count >= WORD_BYTES && rest >= WORD_BYTES && rest < MOVED_INLINE_BELOW) {
        uint32_t at = 0;
        for (; at + WORD_BYTES <= rest; at += WORD_BYTES) store64(acc + at, load64(acc + count + at));
        if (at != rest) store64(acc + rest - WORD_BYTES, load64(acc + count + rest - WORD_BYTES));
        return;
    }
#endif
    std::memmove(acc, acc + count, rest);
}

} // namespace

void clearTables(Blocks blocks) {
    std::memset(blocks.main, 0, MAIN_BLOCK_BYTES);
    std::memset(blocks.side, 0, SIDE_BLOCK_BYTES);
}

void clearWritten(Blocks blocks) {
    // The counts are the decoder's own, but a bound costs nothing here.
    const uint32_t counted = loadCount(writtenEntries(blocks));
    const uint32_t entries = counted < TABLE_ENTRIES ? counted : TABLE_ENTRIES;
    const uint32_t held = loadCount(writtenPixels(blocks));
    const uint32_t pixels = held < ACCUMULATOR_BYTES ? held : ACCUMULATOR_BYTES;
    const uint32_t places = entries < ROOT_PLACES ? entries : ROOT_PLACES;
    std::memset(chunkTable(blocks), 0, entries * CHUNK_PIXELS);
    std::memset(wordTable(blocks), 0, entries * ENTRY_WORD_BYTES);
    std::memset(prefixHighTable(blocks), 0, entries);
    std::memset(uniformTable(blocks), 0, (entries + 7) / 8);
    std::memset(accumulator(blocks), 0, pixels);
    std::memset(rootSaves(blocks), 0, places * ROOT_SAVE_BYTES);
    setSavedRoots(blocks, 0);
    storeCount(writtenEntries(blocks), 0);
    storeCount(writtenPixels(blocks), 0);
}

bool start(Decoder &d, Blocks blocks, uint32_t minCodeSize, uint32_t pixelMask) {
    d = Decoder{};
    d.blocks = blocks;
    d.pixelMask = pixelMask;
    d.waiting.definedCode = TABLE_ENTRIES;
    forgetUniform(blocks);
    restoreRootPlaces(blocks);
    if (minCodeSize > MAX_MIN_CODE_SIZE) return false;
    d.initialCodeSize = minCodeSize + 1;
    d.codeSize = d.initialCodeSize;
    d.codeMask = (1u << d.codeSize) - 1;
    d.clearCode = 1u << minCodeSize;
    d.endCode = d.clearCode + 1;
    d.firstFree = d.clearCode + 2;
    d.nextFree = d.firstFree;
    d.prevCode = d.endCode;
    d.firstPixel = d.endCode;
    d.expectRoot = true;
    if (d.clearCode <= TABLE_ROOTS) enterRoots(blocks, d.clearCode, pixelMask);
    return true;
}

Stop decode(Decoder &d, Bytes &in, uint32_t want) {
    const Stop stop = decodeCodes(d, in, want);
    // Entries are defined and pixels written only below these; noted once
    // a call, off the loop. The accumulator past rowFill reads as it did.
    raiseCount(writtenEntries(d.blocks), d.nextFree);
    raiseCount(writtenPixels(d.blocks), d.rowFill);
    return stop;
}

void consume(Decoder &d, uint32_t count) {
    if (count >= d.rowFill) {
        d.rowFill = 0;
        return;
    }
    uint8_t *acc = accumulator(d.blocks);
    d.rowFill -= count;
    moveDown(acc, count, d.rowFill);
}

} // namespace lzw
} // namespace qxgif
