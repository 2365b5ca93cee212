// The source record behind every handle, and the source's internal operations.
#ifndef QXGIF_GIF_SOURCE_H
#define QXGIF_GIF_SOURCE_H

#include <cstdint>

#include "qxgifrdr.h"
#include "../format/gif_format.h"
#include "../lzw/lzw_decoder.h"

namespace qxgif {

// Sizes of the two work blocks a source holds for its whole life.
constexpr uint32_t IO_BUFFER_BYTES = 20992;   // 0x5200: data buffer and scratch
constexpr uint32_t LZW_AREA_BYTES = 35856;    // decoder tables and accumulator
// The data buffer is the front of ioBuffer; the decoder's side tables fill
// the rest of it.
constexpr uint32_t DATA_BUFFER_BYTES = IO_BUFFER_BYTES - lzw::SIDE_BLOCK_BYTES;
static_assert(lzw::MAIN_BLOCK_BYTES <= LZW_AREA_BYTES, "the decoder's main tables fit the work area");
// Bytes after the buffered data that a code read may look at.
constexpr uint32_t CODE_LOOKAHEAD_BYTES = 3;
constexpr uint32_t MAX_SUB_BLOCK_BYTES = 255;
// A fill stops taking sub-blocks once this many bytes are buffered: the
// largest target whose last sub-block and look-ahead still fit the buffer.
constexpr uint32_t FILL_TARGET_BYTES = DATA_BUFFER_BYTES - (MAX_SUB_BLOCK_BYTES - 1) - CODE_LOOKAHEAD_BYTES;
// Colour tables are read straight into their palettes; the buffer takes the
// other fixed-size reads, of a header or a descriptor at most.
static_assert(FILL_TARGET_BYTES >= GIF_HEADER_BYTES, "fixed-size reads fit the data buffer");

// The result of the library's internal operations; only the entry points
// turn it into what the host sees (a null source, 0 or 1, an end object).
enum class Status : uint8_t {
    Ok,
    NoData,  // the frame's data has no byte left
    Refused, // the file or the host said no: a short read, a failed seek or allocation
};
// The host's 1 or 0 for a status.
inline int32_t hostResult(Status status) { return status == Status::Ok ? 1 : 0; }

// Packs `count` pixels, one byte each, into `out`; a count that is not a
// whole number of bytes ends the row, whose last byte is masked.
using PackRowFn = void (*)(const uint8_t *pixels, uint8_t *out, uint32_t count, uint8_t lastByteMask);

// The source record. Its first eight words are the header that the host reads.
struct GIFsrc {
    GIFsrcHeader header;

    SrcServices *services;
    uint32_t hostContext;
    uint8_t *ioBuffer;
    uint32_t bufferCount;
    const uint8_t *readPtr;
    const uint8_t *endPtr;
    SrcPalette *globalPalette;
    SrcPalette *framePalette;
    int32_t globalBits;
    int32_t frameBits;
    int32_t nextRow;
    uint32_t frameLeft;
    uint32_t frameTop;
    uint32_t frameWidth;
    uint32_t frameHeight;
    bool interlaced;
    int32_t paletteKind;
    int32_t pass;
    uint32_t rowBytes;
    bool dataEnded;  // the frame's data yields no more codes
    bool moreBlocks; // further sub-blocks of the frame may follow
    PackRowFn packRow;
    uint8_t *lzwArea;
    uint8_t lastByteMask;
    uint32_t padRows;
    uint32_t padColumns;
    uint8_t padFill;
    int32_t frameCount;
    uint32_t *frameOffsets;
    int32_t frameNumber;

    // The decoder of the selected frame's data, with its tables in lzwArea
    // and the tail of ioBuffer.
    lzw::Decoder decoder;

    // The selected frame is ready to decode (not after a failed selection).
    bool frameReady;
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

inline lzw::Blocks decoderBlocks(const GIFsrc *source) {
    return lzw::Blocks{source->lzwArea, source->ioBuffer + DATA_BUFFER_BYTES};
}

void scanGIFframes(GIFsrc *source);
Status selectGIFframe(GIFsrc *source, int32_t frameNumber);
// Ok when at least one unread byte is buffered, NoData when none can be had.
Status fillGIFbuffer(GIFsrc *source);
void releaseSource(GIFsrc *source);

} // namespace qxgif

#endif
