// The source record behind every handle, and the source's internal operations.
#ifndef QXGIF_GIF_SOURCE_H
#define QXGIF_GIF_SOURCE_H

#include <cstdint>

#include "qxgifrdr.h"

namespace qxgif {

// Sizes of the two work blocks a source holds for its whole life.
constexpr uint32_t IO_BUFFER_BYTES = 20992;   // 0x5200: data buffer and scratch
constexpr uint32_t LZW_AREA_BYTES = 35856;    // decoder tables and accumulator
// A fill stops taking sub-blocks once this many bytes are buffered.
constexpr uint32_t FILL_TARGET_BYTES = 20224; // 0x4F00
// Bytes after the buffered data that a code read may look at.
constexpr uint32_t CODE_LOOKAHEAD_BYTES = 3;

constexpr uint32_t GIF_HEADER_BYTES = 13;     // header and logical screen descriptor
constexpr uint32_t IMAGE_DESCRIPTOR_BYTES = 9; // after the separator byte
constexpr uint8_t GIF_EXTENSION = 0x21;
constexpr uint8_t GIF_IMAGE_SEPARATOR = 0x2C;
constexpr uint8_t COLOR_TABLE_FLAG = 0x80;
constexpr uint8_t INTERLACE_FLAG = 0x40;
constexpr uint8_t COLOR_TABLE_SIZE_BITS = 0x07;

// Largest LZW minimum code size whose codes fit the decoder (12-bit codes).
constexpr uint32_t MAX_MIN_CODE_SIZE = 11;

using PackRowFn = void (*)(const struct GIFsrc *source, uint8_t *out, uint32_t count);

// The source record. Its first eight words are the header that the host reads.
struct GIFsrc {
    GIFsrcHeader header;

    SrcServices *services;
    uint32_t hostContext;
    uint8_t *ioBuffer;
    uint32_t bufferCount;
    uint8_t *readPtr;
    uint8_t *endPtr;
    SrcPalette *globalPalette;
    SrcPalette *framePalette;
    int32_t globalBits;
    int32_t frameBits;
    int32_t nextRow;
    uint32_t frameLeft;
    uint32_t frameTop;
    uint32_t frameWidth;
    uint32_t frameHeight;
    int32_t interlaced;
    int32_t paletteKind;
    int32_t pass;
    uint32_t rowBytes;
    int32_t dataEnded;
    int32_t moreBlocks;
    PackRowFn packRow;
    uint8_t *lzwArea;
    uint32_t codeSize;
    uint32_t clearCode;
    uint32_t codeLimit;
    uint32_t endCode;
    uint32_t firstFree;
    uint32_t nextFree;
    uint32_t initialCodeSize;
    uint32_t bitOffset;
    uint32_t prevCode;
    uint32_t firstPixel;
    uint32_t rowFill;
    uint32_t codeMask;
    uint32_t pixelMask;
    uint8_t lastByteMask;
    uint32_t padRows;
    uint32_t padColumns;
    uint8_t padFill;
    int32_t frameCount;
    uint32_t *frameOffsets;
    int32_t frameNumber;

    // Decoder state beyond the classic fields.
    int32_t expectRoot;   // the next code starts a string afresh (frame start, after a clear)
    uint32_t droppedStrings; // strings of this frame dropped whole at the decoder's limit
    // The string whose pixels did not all fit below the accumulator's limit.
    // Strings are written in place, so its waiting pixels are written again
    // from the tables when there is room (lzw_decoder.cpp).
    struct WaitingString {
        uint32_t length;      // pixels in the string; 0: none waits
        uint32_t done;        // pixels of it already in the accumulator
        uint32_t code;        // the code whose walk makes the string
        int32_t extraPixel;   // pixel after that walk (a code not yet in the table), or -1
        int32_t runWalk;      // 1: written through the run table; 0: through prefixes and suffixes
        uint32_t definedCode; // the entry defined after the walk, TABLE_CAPACITY when none,
        uint32_t oldPrefix;   // and its prefix and suffix before
        uint32_t oldSuffix;
    } waiting;

    // 1 while the selected frame is ready to decode; 0 after a failed selection.
    int32_t frameReady;
    // The image body the row callback serves; null when none.
    const SrcImageBody *servedBody;
};

inline GIFsrc *asSource(GIFsrcHeader *header) { return reinterpret_cast<GIFsrc *>(header); }

inline uint32_t readLE16(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

// Reads exactly count bytes from the source's stream; false on a short read.
inline bool readExactly(GIFsrc *source, void *destination, int32_t count) {
    SrcStream *stream = source->header.stream;
    return stream->read(stream, destination, count) == count;
}

void scanGIFframes(GIFsrc *source);
int32_t selectGIFframe(GIFsrc *source, int32_t frameNumber);
int32_t fillGIFbuffer(GIFsrc *source);
void releaseGIFsrc(GIFsrc *source);

} // namespace qxgif

#endif
