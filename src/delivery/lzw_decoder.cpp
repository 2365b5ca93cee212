// The LZW decoder: codes from the data buffer, strings through the tables,
// pixels into the row accumulator, rows out through the packer.
//
// Every string is written in place in the accumulator, from its last pixel
// to its first. A string whose code has a run word (lzw_area.h) is written a
// run at a time: its trailing run with a few wide stores, then the string
// before that run, down to the root. Any other string (only malformed data
// makes one: a walk into entries this frame never defined) is walked pixel
// by pixel through the classic prefix and suffix tables, exactly as the
// classic decoder does with its stack, loops and limits included.
//
// Run words are trusted only for codes below nextFree: those entries were
// all defined since the last clear, each from a code below it, so a string
// made only of such entries never changes until the next clear. An entry
// gets a run word when its prefix had one (or is a root), and 0 otherwise.
#include <cstring>

#include "delivery.h"
#include "lzw_area.h"

namespace qxgif {
namespace {

constexpr int32_t NO_EXTRA_PIXEL = -1;
constexpr uint32_t NO_ENTRY = TABLE_CAPACITY;
// A code is read whole from this many bytes at the byte that holds its
// first bit.
constexpr uint32_t CODE_WORD_BYTES = 4;
// Runs this long are left to memset; shorter ones take 8-byte stores.
constexpr uint32_t LONG_RUN = 128;
constexpr uint32_t WIDE_STORE = 8;
constexpr uint64_t BYTE_REPEAT = 0x0101010101010101ull;

enum class CodesResult { RowFilled, EndCode, DataEnded };

// Only malformed data makes a string of LZW_LIMIT pixels, and each costs a
// walk of that many steps that yields nothing: after this many, the frame's
// data is taken as ended, so data made of them cannot keep a row call
// walking (4 MB of such codes took 25 s).
constexpr uint32_t MAX_DROPPED_STRINGS = 64;
bool tooManyDropped(const GIFsrc *source) { return source->droppedStrings > MAX_DROPPED_STRINGS; }

void resetCodeTable(GIFsrc *source) {
    source->codeSize = source->initialCodeSize;
    source->codeLimit = 1u << source->codeSize;
    source->codeMask = source->codeLimit - 1;
    source->nextFree = source->firstFree;
}

// The code width grows by one bit when `nextFree` reaches codeLimit, up to
// 12 bits.
void growCodeWidthAt(GIFsrc *source, uint32_t nextFree) {
    if (nextFree < source->codeLimit || source->codeSize >= MAX_CODE_BITS) return;
    source->codeLimit <<= 1;
    source->codeSize += 1;
    source->codeMask = (1u << source->codeSize) - 1;
}

// Codes are packed least significant bit first. Three bytes always hold a
// whole code of up to 12 bits at any bit offset; bytes past the data read as
// zero (the fill clears them).
uint32_t readCode(GIFsrc *source) {
    const uint8_t *p = source->readPtr;
    const uint32_t bits = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    const uint32_t code = (bits >> source->bitOffset) & source->codeMask;
    const uint32_t consumed = source->codeSize + source->bitOffset;
    source->readPtr += consumed / 8;
    source->bitOffset = consumed % 8;
    return code;
}

// Makes sure a whole code is buffered; false when the data has no byte left.
bool ensureCodeBytes(GIFsrc *source) {
    if (source->endPtr - source->readPtr >= ptrdiff_t(CODE_LOOKAHEAD_BYTES)) return true;
    return fillGIFbuffer(source) != 0;
}

// Codes are little-endian: on a little-endian machine one plain load.
inline uint32_t loadLE32(const uint8_t *p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
#else
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
#endif
}

inline uint64_t load64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store64(uint8_t *p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// ---------------------------------------------------------------------------
// Writing strings

// Writes `count` pixels of one value at out, exactly: the stores overlap
// rather than run past either end.
void fillExactly(uint8_t *out, uint32_t count, uint32_t pixel) {
    if (count >= WIDE_STORE) {
        const uint64_t v = pixel * BYTE_REPEAT;
        uint32_t i = count;
        while (i >= WIDE_STORE) {
            i -= WIDE_STORE;
            store64(out + i, v);
        }
        if (i > 0) store64(out, v);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) out[i] = uint8_t(pixel);
}

// Writes the places from `start` up to `end` with one value. The stores
// may reach up to 7 places below `start`, never at or above `end`: the
// caller writes a string from its end down and keeps the places below it.
inline void fillDownTo(uint8_t *start, uint8_t *end, uint32_t pixel) {
    const uint64_t v = pixel * BYTE_REPEAT;
    store64(end - WIDE_STORE, v);
    const auto count = size_t(end - start);
    if (count <= WIDE_STORE) return;
    if (count >= LONG_RUN) {
        std::memset(start, int(pixel), count - WIDE_STORE);
        return;
    }
    for (uint8_t *p = end - WIDE_STORE; p > start;) {
        p -= WIDE_STORE;
        store64(p, v);
    }
}

// Writes the whole string of a code with run word `word` at out, a run at a
// time, and returns its first pixel. The 8 places below out may be written
// over; the caller keeps them. Two runs per turn, so that the many short
// strings of a photo need no loop: a turn that goes past the string's start
// writes nothing that stays, as the word of the clear code leads to itself
// with length 0.
inline uint32_t writeRunString(const uint8_t *runs, uint8_t *out, uint32_t word) {
    uint8_t *end = out + runLength(word);
    for (;;) {
        const uint32_t before = loadRunWord(runs, runBefore(word));
        uint8_t *start = out + runLength(before);
        fillDownTo(start, end, runPixel(word));
        const uint32_t further = loadRunWord(runs, runBefore(before));
        uint8_t *next = out + runLength(further);
        fillDownTo(next, start, runPixel(before));
        if (next == out) return start == out ? runPixel(word) : runPixel(before);
        end = next;
        word = further;
    }
}

// The same, keeping every place outside the string as it was. The 8 places
// below a string at the accumulator's start are the suffix table's last
// entries, which no run walk reads.
static_assert(ACCUMULATOR_OFFSET >= SUFFIX_OFFSET + WIDE_STORE, "the places below the accumulator");
inline uint32_t writeRunStringInPlace(const uint8_t *runs, uint8_t *out, uint32_t word) {
    const uint64_t below = load64(out - WIDE_STORE);
    const uint32_t first = writeRunString(runs, out, word);
    store64(out - WIDE_STORE, below);
    return first;
}

// Writes pixels `from` to `to` (not included) of the string of a code with
// run word `word` at out.
void writeRunStringPart(const uint8_t *runs, uint8_t *out, uint32_t word, uint32_t from, uint32_t to) {
    uint32_t end = runLength(word);
    for (;;) {
        const uint32_t before = loadRunWord(runs, runBefore(word));
        const uint32_t start = runLength(before);
        const uint32_t lo = start > from ? start : from;
        const uint32_t hi = end < to ? end : to;
        if (lo < hi) fillExactly(out + (lo - from), hi - lo, runPixel(word));
        if (start <= from) return;
        end = start;
        word = before;
    }
}

// The classic walk from `code`: the pixels of its string, `walkLength` in
// all, from the last to the first. Pixels `from` to `to` are written at out.
// `s.definedCode`, when set, is walked with the values it had before its
// latest definition, so the walk sees the tables as they were when the
// string was decoded.
void writeWalkPart(const GIFsrc *source, const GIFsrc::WaitingString &s, uint32_t walkLength, uint32_t from,
                   uint32_t to, uint8_t *out) {
    const uint8_t *suffix = suffixTable(source);
    uint32_t c = s.code;
    for (uint32_t place = walkLength - 1; place > 0; --place) {
        const bool old = c == s.definedCode;
        const uint32_t pixel = old ? s.oldSuffix : suffix[c];
        if (place < to) out[place - from] = uint8_t(pixel);
        if (place == from) return;
        c = old ? s.oldPrefix : prefixOf(source, c);
    }
    out[0] = uint8_t(c & source->pixelMask);
}

// Writes pixels `from` to `to` of the string `s` describes at out.
void writeStringPart(const GIFsrc *source, const GIFsrc::WaitingString &s, uint32_t from, uint32_t to, uint8_t *out) {
    uint32_t walkLength = s.length;
    if (s.extraPixel != NO_EXTRA_PIXEL) {
        walkLength -= 1;
        if (to > walkLength) out[walkLength - from] = uint8_t(s.extraPixel);
        if (from >= walkLength) return;
        if (to > walkLength) to = walkLength;
    }
    if (s.runWalk != 0) {
        const uint8_t *runs = runTable(source);
        writeRunStringPart(runs, out, loadRunWord(runs, s.code), from, to);
    } else {
        writeWalkPart(source, s, walkLength, from, to, out);
    }
}

// Puts as much of the string as fits below the accumulator's limit at
// rowFill; the rest waits for the rows that follow.
void placeString(GIFsrc *source, const GIFsrc::WaitingString &s) {
    const uint32_t room = LZW_LIMIT - source->rowFill;
    const uint32_t take = s.length < room ? s.length : room;
    writeStringPart(source, s, 0, take, accumulator(source) + source->rowFill);
    source->rowFill += take;
    if (take < s.length) {
        source->waiting = s;
        source->waiting.done = take;
    }
}

// Moves waiting string pixels, first pixel first, into the accumulator.
void drainWaiting(GIFsrc *source) {
    GIFsrc::WaitingString &s = source->waiting;
    const uint32_t room = LZW_LIMIT - source->rowFill;
    const uint32_t left = s.length - s.done;
    const uint32_t take = left < room ? left : room;
    writeStringPart(source, s, s.done, s.done + take, accumulator(source) + source->rowFill);
    source->rowFill += take;
    s.done += take;
    if (s.done == s.length) s.length = 0;
}

// ---------------------------------------------------------------------------
// Table entries

// The run word of a new entry: prefix `prefix` (whose run word, if it is
// trusted, is `prefixWord`) and last pixel `pixel`.
inline uint32_t extendedRunWord(uint32_t prefix, uint32_t prefixWord, uint32_t pixel) {
    const uint32_t length = runLength(prefixWord);
    if (length == 0) return 0;
    const uint32_t before = runPixel(prefixWord) == pixel ? runBefore(prefixWord) : prefix;
    return runWord(pixel, length + 1, before);
}

// Defines entry nextFree from prevCode and firstPixel. A full table defines
// nothing until the next clear code; the width stays.
void defineEntry(GIFsrc *source) {
    const uint32_t entry = source->nextFree;
    if (entry >= TABLE_CAPACITY) return;
    uint8_t *runs = runTable(source);
    const uint32_t prefix = source->prevCode;
    const uint32_t prefixWord = prefix < entry ? loadRunWord(runs, prefix) : 0;
    setPrefix(source, entry, prefix);
    suffixTable(source)[entry] = uint8_t(source->firstPixel);
    storeRunWord(runs, entry, extendedRunWord(prefix, prefixWord, source->firstPixel));
    source->nextFree = entry + 1;
    growCodeWidthAt(source, source->nextFree);
}

// Counts the classic walk from s.code (after s.extraPixel, if any) without
// writing it: sets s.length, 0 when the string reaches LZW_LIMIT pixels and
// is dropped whole, and returns the string's first pixel.
uint32_t measureWalk(const GIFsrc *source, GIFsrc::WaitingString &s) {
    uint32_t depth = s.extraPixel != NO_EXTRA_PIXEL ? 1 : 0;
    uint32_t c = s.code;
    // Every code and every prefix is below TABLE_CAPACITY (codes have 12
    // bits at most), so the classic bound of the walk on c never stops it.
    while (c >= source->clearCode && c < TABLE_CAPACITY && depth < LZW_LIMIT) {
        c = prefixOf(source, c);
        ++depth;
    }
    const uint32_t firstPixel = c & source->pixelMask;
    if (depth < LZW_LIMIT) ++depth;
    s.length = depth < LZW_LIMIT ? depth : 0;
    return firstPixel;
}

// Decodes a code that is neither the clear nor the end code, whatever the
// tables hold: writes its string, defines the next entry.
void decodeCode(GIFsrc *source, uint32_t code) {
    const uint32_t entry = source->nextFree;
    GIFsrc::WaitingString s{};
    s.extraPixel = NO_EXTRA_PIXEL;
    s.definedCode = NO_ENTRY;
    s.code = code;
    if (code >= entry) {
        // Not yet in the table: the previous string plus its own first pixel.
        s.extraPixel = int32_t(source->firstPixel);
        s.code = source->prevCode;
    }
    const uint32_t word = s.code < entry ? loadRunWord(runTable(source), s.code) : 0;
    if (runLength(word) != 0) {
        s.runWalk = 1;
        s.length = runLength(word) + (s.extraPixel != NO_EXTRA_PIXEL ? 1 : 0);
        // The first pixel always fits: a code is read only below the limit.
        const uint32_t at = source->rowFill;
        placeString(source, s);
        source->firstPixel = accumulator(source)[at];
    } else {
        source->firstPixel = measureWalk(source, s);
        if (s.length != 0) {
            placeString(source, s);
        } else {
            source->droppedStrings += 1;
        }
    }
    // The waiting part of the string is written later, after this entry is
    // defined: keep what the entry held, for its walk.
    if (source->waiting.length != 0 && entry < TABLE_CAPACITY) {
        source->waiting.definedCode = entry;
        source->waiting.oldPrefix = prefixOf(source, entry);
        source->waiting.oldSuffix = suffixTable(source)[entry];
    }
    defineEntry(source);
    source->prevCode = code;
}

void takeRoot(GIFsrc *source, uint32_t code) {
    source->prevCode = code;
    source->firstPixel = code & source->pixelMask;
    accumulator(source)[source->rowFill++] = uint8_t(source->firstPixel);
}

// ---------------------------------------------------------------------------
// The code loop

// Decodes codes while the data buffer holds enough bytes that the classic
// refill test could not be true, each code read whole from one word, and
// well-formed strings written run by run. Stops when rowFill reaches `limit`,
// at a clear code (the next code is a root: the general loop takes it), when
// the buffer runs low, or at the end code (returned in *result).
bool decodeBufferedCodes(GIFsrc *source, uint32_t limit, CodesResult *result) {
    uint8_t *const base = source->readPtr;
    const auto buffered = uint32_t(source->endPtr - base);
    if (buffered < CODE_WORD_BYTES || source->expectRoot != 0) return false;
    // A code read at bit `bit` looks at the word at byte bit / 8, which must
    // lie inside the data; fewer than 3 unread bytes never occur then.
    const uint32_t bitEnd = (buffered - CODE_WORD_BYTES + 1) * 8;
    // Few registers: every table is at a fixed offset from the area.
    uint8_t *const area = source->lzwArea;
    uint8_t *const runs = area + RUN_TABLE_OFFSET;
    uint8_t *const acc = area + ACCUMULATOR_OFFSET;
    uint8_t *const stop = acc + limit;
    uint8_t *const accLimit = acc + LZW_LIMIT;
    uint8_t *out = acc + source->rowFill;
    const uint32_t clearCode = source->clearCode;
    uint32_t bit = source->bitOffset;
    uint32_t prevCode = source->prevCode;
    uint32_t firstPixel = source->firstPixel;
    uint32_t nextFree = source->nextFree;

    auto save = [&]() {
        source->readPtr = base + bit / 8;
        source->bitOffset = bit % 8;
        source->rowFill = uint32_t(out - acc);
        source->prevCode = prevCode;
        source->firstPixel = firstPixel;
        source->nextFree = nextFree;
    };

    while (out < stop && bit < bitEnd) {
        // The code width and mask are read from the source each time: the
        // loop has more use for registers.
        const uint32_t code = (loadLE32(base + bit / 8) >> (bit % 8)) & source->codeMask;
        bit += source->codeSize;
        // The clear and end codes have words of length 0: they are taken
        // below, with the strings this loop does not write.
        const uint32_t entry = nextFree;
        uint32_t first = 0;
        bool written = false;
        if (code < entry) {
            const uint32_t word = loadRunWord(runs, code);
            const uint32_t length = runLength(word);
            if (length != 0 && length <= uint32_t(accLimit - out)) {
                first = writeRunStringInPlace(runs, out, word);
                out += length;
                written = true;
            }
        } else {
            // Not yet in the table: the previous string plus its own first pixel.
            const uint32_t previous = prevCode < entry ? loadRunWord(runs, prevCode) : 0;
            const uint32_t length = runLength(previous);
            if (length != 0 && length < uint32_t(accLimit - out)) {
                out[length] = uint8_t(firstPixel);
                first = writeRunStringInPlace(runs, out, previous);
                out += length + 1;
                written = true;
            }
        }
        if (!written) {
            save();
            if (code - clearCode < 2) {
                if (code == clearCode) {
                    resetCodeTable(source);
                    source->expectRoot = 1;
                    return false;
                }
                *result = CodesResult::EndCode;
                return true;
            }
            // Malformed, or too long for the room left: the exact general path.
            decodeCode(source, code);
            if (tooManyDropped(source)) {
                *result = CodesResult::DataEnded;
                return true;
            }
            out = acc + source->rowFill;
            prevCode = source->prevCode;
            firstPixel = source->firstPixel;
            nextFree = source->nextFree;
            continue;
        }
        if (entry < TABLE_CAPACITY) {
            // prevCode's run word while it is trusted (below nextFree), else
            // 0: loaded again rather than kept across the string's writing.
            const uint32_t prevWord = prevCode < entry ? loadRunWord(runs, prevCode) : 0;
            storePrefix(area + PREFIX_OFFSET, entry, prevCode);
            area[SUFFIX_OFFSET + entry] = uint8_t(first);
            storeRunWord(runs, entry, extendedRunWord(prevCode, prevWord, first));
            nextFree = entry + 1;
            growCodeWidthAt(source, nextFree);
        }
        prevCode = code;
        firstPixel = first;
    }
    save();
    return false;
}

// Decodes codes until rowFill reaches `limit` (a string that does not fit
// below the accumulator's limit fills it to the limit), the end code, or the
// end of the data.
CodesResult decodeCodes(GIFsrc *source, uint32_t limit) {
    for (;;) {
        if (source->rowFill >= limit) return CodesResult::RowFilled;
        if (!ensureCodeBytes(source)) return CodesResult::DataEnded;
        CodesResult result;
        if (decodeBufferedCodes(source, limit, &result)) return result;
        if (source->rowFill >= limit) return CodesResult::RowFilled;
        if (!ensureCodeBytes(source)) return CodesResult::DataEnded;
        const uint32_t code = readCode(source);
        if (code == source->clearCode) {
            resetCodeTable(source);
            source->expectRoot = 1;
        } else if (code == source->endCode) {
            return CodesResult::EndCode;
        } else if (source->expectRoot != 0) {
            // The first code of the data, or the first after a clear.
            source->expectRoot = 0;
            takeRoot(source, code);
        } else {
            decodeCode(source, code);
            if (tooManyDropped(source)) return CodesResult::DataEnded;
        }
    }
}

// Packs `count` accumulated pixels at pixel `done` of the row and moves the
// pixels after them to the front.
void deliverPixels(GIFsrc *source, uint8_t *rowBuffer, uint32_t done, uint32_t count) {
    const uint32_t byteOffset = done * deliveredBitsPerPixel(source->frameBits) / 8;
    source->packRow(source, rowBuffer + byteOffset, count);
    uint8_t *acc = accumulator(source);
    source->rowFill -= count;
    std::memmove(acc, acc + count, source->rowFill);
}

// An early end code: the row's remaining places take what the accumulator
// held there before.
void completeRowFromAccumulator(GIFsrc *source, uint8_t *rowBuffer, uint32_t done) {
    const uint32_t bits = deliveredBitsPerPixel(source->frameBits);
    const uint32_t piece = LZW_LIMIT - LZW_LIMIT % PIECE_ALIGN;
    uint32_t need = source->frameWidth - done;
    while (need > LZW_LIMIT) {
        source->packRow(source, rowBuffer + done * bits / 8, piece);
        done += piece;
        need -= piece;
    }
    source->packRow(source, rowBuffer + done * bits / 8, need);
    source->rowFill = 0;
}

// The root words: each root is one pixel, its code masked to the palette.
void writeRootWords(GIFsrc *source) {
    uint8_t *runs = runTable(source);
    for (uint32_t code = 0; code < source->clearCode; ++code)
        storeRunWord(runs, code, runWord(code & source->pixelMask, 1, source->clearCode));
    // The clear and end codes are never entries of this frame. The clear
    // code's word ends every string: length 0, and it leads to itself.
    storeRunWord(runs, source->clearCode, runWord(0, 0, source->clearCode));
    storeRunWord(runs, source->endCode, 0);
}

} // namespace

void clearLZWarea(GIFsrc *source) { std::memset(source->lzwArea, 0, LZW_AREA_BYTES); }

void startLZWdecoder(GIFsrc *source, uint32_t minCodeSize) {
    source->pixelMask = (1u << source->frameBits) - 1;
    source->bitOffset = 0;
    source->rowFill = 0;
    source->waiting = GIFsrc::WaitingString{};
    source->droppedStrings = 0;
    source->expectRoot = 1;
    source->readPtr = source->ioBuffer;
    source->endPtr = source->ioBuffer;
    if (minCodeSize > MAX_MIN_CODE_SIZE) {
        // Codes wider than 12 bits: no code of this frame can be decoded.
        source->codeSize = source->initialCodeSize = 0;
        source->clearCode = source->endCode = source->firstFree = source->nextFree = 0;
        source->codeLimit = source->codeMask = 0;
        source->prevCode = source->firstPixel = 0;
        source->moreBlocks = 0;
        source->dataEnded = 1;
        return;
    }
    source->codeSize = minCodeSize + 1;
    source->initialCodeSize = minCodeSize + 1;
    source->clearCode = 1u << minCodeSize;
    source->endCode = source->clearCode + 1;
    source->firstFree = source->clearCode + 2;
    source->nextFree = source->firstFree;
    source->codeLimit = 1u << (minCodeSize + 1);
    source->codeMask = source->codeLimit - 1;
    source->prevCode = source->endCode;
    source->firstPixel = source->endCode;
    source->moreBlocks = 1;
    source->dataEnded = 0;
    writeRootWords(source);
}

bool decodeGIFrow(GIFsrc *source, uint8_t *rowBuffer) {
    uint32_t done = 0; // pixels of this row already packed (rows wider than the accumulator)
    for (;;) {
        const uint32_t need = source->frameWidth - done;
        if (source->rowFill >= need) {
            deliverPixels(source, rowBuffer, done, need);
            return true;
        }
        if (source->rowFill >= LZW_LIMIT) {
            const uint32_t piece = source->rowFill - source->rowFill % PIECE_ALIGN;
            deliverPixels(source, rowBuffer, done, piece);
            done += piece;
            continue;
        }
        if (source->waiting.length != 0) {
            drainWaiting(source);
            continue;
        }
        switch (decodeCodes(source, need < LZW_LIMIT ? need : LZW_LIMIT)) {
        case CodesResult::RowFilled:
            break;
        case CodesResult::DataEnded:
            source->dataEnded = 1;
            return false;
        case CodesResult::EndCode:
            source->dataEnded = 1;
            completeRowFromAccumulator(source, rowBuffer, done);
            return true;
        }
    }
}

} // namespace qxgif
