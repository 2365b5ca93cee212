// Frame selection: descriptor, palette, decoder starting state, first fill.
#include "gif_source.h"
#include "frame_palette.h"

namespace qxgif {
namespace {

constexpr int32_t TWO_ENTRIES = 2;

int32_t colorKind(int32_t entries) { return entries == TWO_ENTRIES ? PALETTE_BILEVEL : PALETTE_COLOR; }
int32_t rampKind(int32_t entries) { return entries == TWO_ENTRIES ? PALETTE_BILEVEL : PALETTE_GRAY; }

void readDescriptor(GIFsrc *source, const uint8_t *descriptor) {
    source->frameLeft = readLE16(descriptor);
    source->frameTop = readLE16(descriptor + 2);
    source->frameWidth = readLE16(descriptor + 4);
    source->frameHeight = readLE16(descriptor + 6);
    const uint8_t flags = descriptor[8];
    source->interlaced = (flags & INTERLACE_FLAG) != 0;
    source->frameBits = (flags & COLOR_TABLE_FLAG) != 0 ? int32_t(flags & COLOR_TABLE_SIZE_BITS) + 1
                                                        : source->globalBits;
}

// Fills framePalette from the local table, the global table or a grey ramp.
bool fillFramePalette(GIFsrc *source, bool localTable, int32_t entries) {
    SrcPalette *palette = source->framePalette;
    if (localTable) {
        source->paletteKind = colorKind(entries);
        return readPaletteEntries(source, palette, entries);
    }
    if (source->globalPalette != nullptr) {
        source->paletteKind = colorKind(entries);
        copyPaletteEntries(palette, source->globalPalette, entries);
    } else {
        source->paletteKind = rampKind(entries);
        writeGreyRamp(palette, entries);
    }
    return true;
}

// The decoder's starting state and an empty data buffer. A code size the
// decoder cannot hold leaves the frame without data.
void startDecoder(GIFsrc *source, uint32_t minCodeSize) {
    source->readPtr = source->ioBuffer;
    source->endPtr = source->ioBuffer;
    const uint32_t pixelMask = (1u << source->frameBits) - 1;
    const bool decodable = lzw::start(source->decoder, decoderBlocks(source), minCodeSize, pixelMask);
    source->moreBlocks = decodable;
    source->dataEnded = !decodable;
}

// Reads the frame's header blocks; false when the frame cannot be selected.
bool readFrameHeader(GIFsrc *source, int32_t frameNumber) {
    SrcStream *stream = source->header.stream;
    if (stream->seek(stream, int32_t(source->frameOffsets[frameNumber - 1]), SRC_SEEK_SET) == 0) return false;
    uint8_t *descriptor = source->ioBuffer;
    if (!readExactly(source, descriptor, IMAGE_DESCRIPTOR_BYTES)) return false;
    const bool localTable = (descriptor[8] & COLOR_TABLE_FLAG) != 0;
    readDescriptor(source, descriptor);

    const int32_t entries = int32_t(1) << source->frameBits;
    source->framePalette = source->services->newPalette(source->services, entries);
    if (source->framePalette == nullptr) return false;
    if (!fillFramePalette(source, localTable, entries)) return false;

    if (!readExactly(source, source->ioBuffer, 1)) return false;
    startDecoder(source, source->ioBuffer[0]);
    return true;
}

} // namespace

Status selectGIFframe(GIFsrc *source, int32_t frameNumber) {
    if (frameNumber < 1 || frameNumber > source->frameCount) return Status::Refused;
    // The row callback of an earlier image object serves no more.
    source->servedBody = nullptr;
    source->frameReady = false;
    if (source->framePalette != nullptr) {
        source->services->deletePalette(source->services, source->framePalette);
        source->framePalette = nullptr;
    }
    source->nextRow = -1;
    source->frameNumber = frameNumber;
    if (!readFrameHeader(source, frameNumber)) return Status::Refused;

    if (!source->dataEnded && fillGIFbuffer(source) == Status::NoData) source->dataEnded = true;
    source->frameReady = true;
    return Status::Ok;
}

} // namespace qxgif
