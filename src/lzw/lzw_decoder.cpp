// The LZW decoder. One step per code: classify it (clear, end, the root
// after a clear, a code in the table, a code not yet in it), write its
// string, define the next entry, grow the width. The step comes in two
// forms that differ only in how they read a code and write a string: the
// wide form (lzw_wide_form.h) reads a code from one 4-byte load and writes
// a string a chunk at a time, storing past its end; the exact form
// (lzw_exact_form.h) reads a code from 3 bytes after the refill test and
// writes every pixel in place, walking malformed strings through the
// classic tables and keeping pixels that do not fit for later. The wide
// form leaves every code it cannot take to the exact one. Here: the start
// of a frame, the roots' places in the tables, the loop over the two forms,
// and forgetting what frames wrote.
//
// The forms are in files of their own but one translation unit with this
// one: compiled apart, GCC's choices for the 32-bit loop changed (how the
// wide form takes its arguments, which helpers it inlines) and 32-bit
// decoding lost 5 to 8 % on every picture.
#include "lzw_step.h"
#include "lzw_exact_form.h"
#include "lzw_wide_form.h"

namespace qxgif {
namespace lzw {
namespace {

// ---------------------------------------------------------------------------
// Roots in the tables

// A place as later frames see it, whose entry is never looked up: only its
// classic prefix and last pixel.
void writeClassicView(Blocks b, uint32_t code, uint32_t prefix, uint32_t suffix) {
    store32(wordTable(b) + wordOffset(code), (UNTRUSTED << LENGTH_SHIFT) | ((prefix & PREFIX_LOW_MASK) << PREFIX_LOW_SHIFT));
    prefixHighTable(b)[code] = uint8_t(prefix >> PREFIX_HIGH_SHIFT);
    chunkTable(b)[chunkOffset(code)] = uint8_t(suffix);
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
    const bool portable = d.portableShortCodes;
    d = Decoder{};
    d.portableShortCodes = portable;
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
