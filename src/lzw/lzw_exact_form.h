// The exact form of the decoder's step: one code after the refill test,
// read from 3 bytes, its string written pixel by pixel in place. It takes
// every code the wide form leaves: the clear and end codes, the root after
// a clear, codes beyond the table, untrusted strings (walked through the
// classic tables) and strings that do not fit below the limit (whose rest
// waits for the next rows).
#ifndef QXGIF_LZW_EXACT_FORM_H
#define QXGIF_LZW_EXACT_FORM_H

#include "lzw_step.h"

namespace qxgif {
namespace lzw {
namespace {

constexpr int32_t NO_EXTRA_PIXEL = -1;
// The refill test: a code is read only with this many bytes unread (or
// right after a refill).
constexpr ptrdiff_t REFILL_BELOW = 3;

// Only malformed data makes a string of LIMIT pixels, and each costs a walk
// of that many steps that yields nothing: this many are borne, one more ends
// the data, so data made of them cannot keep a row call walking.
constexpr uint32_t MAX_DROPPED_STRINGS = 64;

void resetTable(const Decoder &d, Hot &h) {
    // The entries below nextFree are kept until forgotten; a clear only
    // starts them over.
    raiseCount(writtenEntries(d.blocks), h.nextFree);
    forgetUniform(d.blocks);
    h.codeSize = d.initialCodeSize;
    h.codeMask = (1u << h.codeSize) - 1;
    h.nextFree = d.firstFree;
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

} // namespace
} // namespace lzw
} // namespace qxgif

#endif
