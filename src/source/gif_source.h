// The GIF source: its part of the source record and the operations that the
// layers above use. It reads the host's stream, keeps the frame index, the
// palettes and the data buffer, and feeds the selected frame's data to the
// LZW decoder below it (src/lzw), whose part of the record it is given.
#ifndef QXGIF_GIF_SOURCE_H
#define QXGIF_GIF_SOURCE_H

#include <cstdint>

#include "qxgifrdr.h"
#include "../lzw/lzw_decoder.h"
#include "../status.h"

namespace qxgif {

// The two work blocks a source holds for its whole life, at the sizes the
// host allocates them.
constexpr uint32_t IO_BUFFER_BYTES = 20992; // 0x5200: the data buffer, then the decoder's side tables
constexpr uint32_t LZW_AREA_BYTES = 35856;  // the decoder's main tables and accumulator
constexpr uint32_t DATA_BUFFER_BYTES = IO_BUFFER_BYTES - lzw::SIDE_BLOCK_BYTES;
static_assert(lzw::MAIN_BLOCK_BYTES <= LZW_AREA_BYTES, "the decoder's main tables fit the work area");

// The selected frame, as its image descriptor and palette give it.
struct SelectedFrame {
    int32_t frameNumber; // from 1
    uint32_t frameLeft;
    uint32_t frameTop;
    uint32_t frameWidth;
    uint32_t frameHeight;
    bool interlaced;
    int32_t frameBits;        // 1 to 8
    int32_t paletteKind;      // of framePalette
    SrcPalette *framePalette; // the source's own; null before the first selection
};

// The source's part of the source record.
struct GifSource {
    SrcStream *stream;
    SrcServices *services;
    uint32_t hostContext; // the SrcInfo word at offset 120, kept unused
    uint8_t *ioBuffer;    // IO_BUFFER_BYTES: dataBuffer(), then decoderSideTables()
    uint8_t *lzwArea;     // LZW_AREA_BYTES: the decoder's main block

    // The data buffer: the unread bytes lie from readPtr up to endPtr.
    uint32_t bufferCount;
    const uint8_t *readPtr;
    const uint8_t *endPtr;
    bool moreBlocks; // further sub-blocks of the frame may follow
    bool dataEnded;  // the frame's data yields no more codes
    bool frameReady; // the last selection succeeded: the frame can be served

    SrcPalette *globalPalette; // null when the file has none
    int32_t globalBits;        // 1 to 8, also without a global table
    int32_t frameCount;
    uint32_t *frameOffsets; // entry n - 1: the stream position after frame n's separator

    // Counts the selections that passed the range test. A layer above that
    // notes it when it serves the selected frame knows when it no longer may
    // (2^32 selections between two objects would bring the count round).
    uint32_t selection;
    SelectedFrame frame;
};

// The two parts of ioBuffer: the frame's data bytes (and the scratch of the
// fixed-size reads), then the decoder's side tables.
inline uint8_t *dataBuffer(const GifSource &source) { return source.ioBuffer; }
inline uint8_t *decoderSideTables(const GifSource &source) { return source.ioBuffer + DATA_BUFFER_BYTES; }

// Opens a source on the stream: work blocks, signature, logical screen and
// its results in info, global colour table, frame index, frame 1 selected,
// frame count and palette kind in info. After anything but Ok the caller
// releases the source.
Status startGIFsource(GifSource &source, lzw::Decoder &decoder, SrcServices *services, SrcStream *stream,
                      SrcInfo *info);
// Calls the stream's finish, then releases what the source holds.
void shutDownGIFsource(GifSource &source);
// Releases what the source holds, in the fixed order: ioBuffer, lzwArea,
// the global palette, the frame palette, the frame table.
void releaseGIFsource(GifSource &source);

// Selects frame n (1 to frameCount): descriptor, palette, decoder starting
// state, first fill. Refused without any change for a number out of range.
Status selectGIFframe(GifSource &source, lzw::Decoder &decoder, int32_t frameNumber);

inline SrcServices *hostServices(const GifSource &source) { return source.services; }
inline const SelectedFrame &selectedFrame(const GifSource &source) { return source.frame; }
inline uint32_t selectionCount(const GifSource &source) { return source.selection; }
inline bool frameReady(const GifSource &source) { return source.frameReady; }
inline bool hasFrameAfterSelected(const GifSource &source) { return source.frame.frameNumber < source.frameCount; }
inline bool dataEnded(const GifSource &source) { return source.dataEnded; }

// Why decodeGIFdata stopped.
enum class FrameData : uint8_t {
    Pixels,  // the pixels asked for wait in the decoder
    EndCode, // the end code came: the frame's data has ended
    NoData,  // the data ran out (or broke) first: it has ended
};

// decodeGIFdata after the decoder stopped short of `want` for `stop`: the
// refills it asks for and the end of the data.
FrameData decodeAfterStop(GifSource &source, lzw::Decoder &decoder, uint32_t want, lzw::Stop stop);

// Decodes the selected frame's data until `want` pixels (at most lzw::LIMIT)
// wait, refilling the data buffer as the decoder asks. Inline: a row call
// makes one, which the buffered bytes almost always fill.
inline FrameData decodeGIFdata(GifSource &source, lzw::Decoder &decoder, uint32_t want) {
    lzw::Bytes in{source.readPtr, source.endPtr, false};
    const lzw::Stop stop = lzw::decode(decoder, in, want);
    source.readPtr = in.next;
    return stop == lzw::Stop::Filled ? FrameData::Pixels : decodeAfterStop(source, decoder, want, stop);
}

// The decoded pixels that wait for delivery, the next first; taking some
// moves the others up.
inline const uint8_t *waitingPixels(const lzw::Decoder &decoder) { return lzw::pixels(decoder); }
inline uint32_t waitingPixelCount(const lzw::Decoder &decoder) { return decoder.rowFill; }
inline void takePixels(lzw::Decoder &decoder, uint32_t count) { lzw::consume(decoder, count); }

} // namespace qxgif

#endif
