// Frame selection: descriptor, palette, decoder starting state, first fill.
#include "source_ops.h"
#include "frame_palette.h"

namespace qxgif {
namespace {

constexpr int32_t TWO_ENTRIES = 2;

int32_t colorKind(int32_t entries) { return entries == TWO_ENTRIES ? PALETTE_BILEVEL : PALETTE_COLOR; }
int32_t rampKind(int32_t entries) { return entries == TWO_ENTRIES ? PALETTE_BILEVEL : PALETTE_GRAY; }

void readDescriptor(GifSource &source, const uint8_t *descriptor) {
    SelectedFrame &frame = source.frame;
    frame.frameLeft = readLE16(descriptor);
    frame.frameTop = readLE16(descriptor + 2);
    frame.frameWidth = readLE16(descriptor + 4);
    frame.frameHeight = readLE16(descriptor + 6);
    const uint8_t flags = descriptor[8];
    frame.interlaced = (flags & INTERLACE_FLAG) != 0;
    frame.frameBits = (flags & COLOR_TABLE_FLAG) != 0 ? int32_t(flags & COLOR_TABLE_SIZE_BITS) + 1 : source.globalBits;
}

// Fills framePalette from the local table, the global table or a grey ramp.
bool fillFramePalette(GifSource &source, bool localTable, int32_t entries) {
    SelectedFrame &frame = source.frame;
    SrcPalette *palette = frame.framePalette;
    if (localTable) {
        frame.paletteKind = colorKind(entries);
        return readPaletteEntries(source, palette, entries);
    }
    if (source.globalPalette != nullptr) {
        frame.paletteKind = colorKind(entries);
        copyPaletteEntries(palette, source.globalPalette, entries);
    } else {
        frame.paletteKind = rampKind(entries);
        writeGreyRamp(palette, entries);
    }
    return true;
}

// The decoder's starting state and an empty data buffer. A code size the
// decoder cannot hold leaves the frame without data.
void startDecoder(GifSource &source, lzw::Decoder &decoder, uint32_t minCodeSize) {
    source.readPtr = dataBuffer(source);
    source.endPtr = dataBuffer(source);
    const uint32_t pixelMask = (1u << source.frame.frameBits) - 1;
    // A frame's rows must not depend on the frames decoded before it; only
    // what those wrote is zeroed, so tiny frames stay cheap.
    lzw::clearWritten(decoderBlocks(source));
    const bool decodable = lzw::start(decoder, decoderBlocks(source), minCodeSize, pixelMask);
    source.moreBlocks = decodable;
    source.dataEnded = !decodable;
}

// Reads the frame's header blocks; false when the frame cannot be selected.
bool readFrameHeader(GifSource &source, lzw::Decoder &decoder, int32_t frameNumber) {
    SrcStream *stream = source.stream;
    if (stream->seek(stream, int32_t(source.frameOffsets[frameNumber - 1]), SRC_SEEK_SET) == 0) return false;
    uint8_t *descriptor = dataBuffer(source);
    if (!readExactly(source, descriptor, IMAGE_DESCRIPTOR_BYTES)) return false;
    const bool localTable = (descriptor[8] & COLOR_TABLE_FLAG) != 0;
    readDescriptor(source, descriptor);

    const int32_t entries = int32_t(1) << source.frame.frameBits;
    source.frame.framePalette = source.services->newPalette(source.services, entries);
    if (source.frame.framePalette == nullptr) return false;
    if (!fillFramePalette(source, localTable, entries)) return false;

    uint8_t *codeSize = dataBuffer(source);
    if (!readExactly(source, codeSize, 1)) return false;
    startDecoder(source, decoder, codeSize[0]);
    return true;
}

} // namespace

Status selectGIFframe(GifSource &source, lzw::Decoder &decoder, int32_t frameNumber) {
    if (frameNumber < 1 || frameNumber > source.frameCount) return Status::Refused;
    // From here on whatever the layers above served of the last frame is over.
    source.selection += 1;
    source.frameReady = false;
    SelectedFrame &frame = source.frame;
    if (frame.framePalette != nullptr) {
        source.services->deletePalette(source.services, frame.framePalette);
        frame.framePalette = nullptr;
    }
    frame.frameNumber = frameNumber;
    if (!readFrameHeader(source, decoder, frameNumber)) return Status::Refused;

    if (!source.dataEnded && fillGIFbuffer(source) == Status::NoData) source.dataEnded = true;
    source.frameReady = true;
    return Status::Ok;
}

} // namespace qxgif
