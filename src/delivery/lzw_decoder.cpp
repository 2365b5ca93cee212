// The LZW decoder: codes from the data buffer, strings through the tables,
// pixels into the row accumulator, rows out through the packer.
#include <cstring>

#include "delivery.h"
#include "lzw_area.h"

namespace qxgif {
namespace {

void resetCodeTable(GIFsrc *source) {
    source->codeSize = source->initialCodeSize;
    source->codeLimit = 1u << source->codeSize;
    source->codeMask = source->codeLimit - 1;
    source->nextFree = source->firstFree;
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

void defineEntry(GIFsrc *source) {
    // A full table defines nothing until the next clear code; the width stays.
    if (source->nextFree >= TABLE_CAPACITY) return;
    setPrefix(source, source->nextFree, source->prevCode);
    suffixTable(source)[source->nextFree] = uint8_t(source->firstPixel);
    source->nextFree += 1;
    if (source->nextFree >= source->codeLimit && source->codeSize < MAX_CODE_BITS) {
        source->codeLimit <<= 1;
        source->codeSize += 1;
        source->codeMask = (1u << source->codeSize) - 1;
    }
}

// Unwinds the string of `code` onto the decode stack, last pixel at the
// bottom, and defines the next table entry. A string of LZW_LIMIT pixels or
// more, which only malformed data makes, is dropped whole.
void decodeString(GIFsrc *source, uint32_t code) {
    uint8_t *stack = decodeStack(source);
    const uint8_t *suffix = suffixTable(source);
    uint32_t depth = 0;
    uint32_t c = code;
    if (code >= source->nextFree) {
        // Not yet in the table: the previous string plus its own first pixel.
        stack[depth++] = uint8_t(source->firstPixel);
        c = source->prevCode;
    }
    while (c >= source->clearCode && c < LZW_LIMIT && depth < LZW_LIMIT) {
        stack[depth++] = suffix[c];
        c = prefixOf(source, c);
    }
    source->firstPixel = c & source->pixelMask;
    if (depth < LZW_LIMIT) stack[depth++] = uint8_t(source->firstPixel);
    defineEntry(source);
    source->prevCode = code;
    source->stackDepth = depth < LZW_LIMIT ? depth : 0;
}

// Moves waiting string pixels, first pixel first, into the accumulator.
void drainStack(GIFsrc *source) {
    const uint8_t *stack = decodeStack(source);
    uint8_t *acc = accumulator(source);
    uint32_t room = LZW_LIMIT - source->rowFill;
    while (source->stackDepth > 0 && room > 0) {
        acc[source->rowFill++] = stack[--source->stackDepth];
        --room;
    }
}

void takeRoot(GIFsrc *source, uint32_t code) {
    source->prevCode = code;
    source->firstPixel = code & source->pixelMask;
    accumulator(source)[source->rowFill++] = uint8_t(source->firstPixel);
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

} // namespace

void clearLZWarea(GIFsrc *source) { std::memset(source->lzwArea, 0, LZW_AREA_BYTES); }

void startLZWdecoder(GIFsrc *source, uint32_t minCodeSize) {
    source->pixelMask = (1u << source->frameBits) - 1;
    source->bitOffset = 0;
    source->rowFill = 0;
    source->stackDepth = 0;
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
        if (source->stackDepth > 0) {
            drainStack(source);
            continue;
        }
        if (!ensureCodeBytes(source)) {
            source->dataEnded = 1;
            return false;
        }
        const uint32_t code = readCode(source);
        if (code == source->clearCode) {
            resetCodeTable(source);
            source->expectRoot = 1;
        } else if (code == source->endCode) {
            source->dataEnded = 1;
            completeRowFromAccumulator(source, rowBuffer, done);
            return true;
        } else if (source->expectRoot != 0) {
            // The first code of the data, or the first after a clear.
            source->expectRoot = 0;
            takeRoot(source, code);
        } else {
            decodeString(source, code);
        }
    }
}

} // namespace qxgif
