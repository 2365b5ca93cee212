// Opening a source: signature, logical screen, global colour table, frame index.
#include "gif_source.h"
#include "frame_palette.h"

namespace qxgif {
namespace {

constexpr int32_t INFO_KIND = 8;
constexpr int32_t INFO_MODE = 2;
// The double nearest to 1/96; sizes are products with it, not quotients.
constexpr double INCHES_PER_PIXEL = 1.0 / 96.0;

bool hasSignature(const uint8_t *header) {
    return header[0] == 'G' && header[1] == 'I' && header[2] == 'F';
}

void reportScreenSize(SrcInfo *info, const uint8_t *header) {
    const uint32_t width = readLE16(header + 6);
    const uint32_t height = readLE16(header + 8);
    info->zeroWordB = 0;
    info->zeroWordA = 0;
    info->screenWidth = int32_t(width);
    info->widthInches = double(width) * INCHES_PER_PIXEL;
    info->screenHeight = int32_t(height);
    info->heightInches = double(height) * INCHES_PER_PIXEL;
}

bool readGlobalPalette(GIFsrc *source, uint8_t flags) {
    if ((flags & COLOR_TABLE_FLAG) == 0) return true;
    const int32_t entries = int32_t(1) << source->globalBits;
    source->globalPalette = source->services->newPalette(source->services, entries);
    if (source->globalPalette == nullptr) return false;
    return readPaletteEntries(source, source->globalPalette, entries);
}

// Opens everything up to the first frame; false takes the failure path.
Status openSource(GIFsrc *source, SrcStream *stream, SrcInfo *info) {
    SrcServices *services = source->services;
    source->ioBuffer = static_cast<uint8_t *>(services->alloc(services, IO_BUFFER_BYTES));
    source->lzwArea = static_cast<uint8_t *>(services->alloc(services, LZW_AREA_BYTES));
    if (source->ioBuffer == nullptr || source->lzwArea == nullptr) return Status::Refused;
    lzw::clearTables(decoderBlocks(source));
    if (stream->prepare != nullptr && stream->prepare(stream) == 0) return Status::Refused;

    source->header.stream = stream;
    uint8_t *header = source->ioBuffer;
    if (!readExactly(source, header, GIF_HEADER_BYTES)) return Status::Refused;
    if (!hasSignature(header)) return Status::Refused;
    reportScreenSize(info, header);

    const uint8_t flags = header[10];
    source->globalBits = int32_t(flags & COLOR_TABLE_SIZE_BITS) + 1;
    if (!readGlobalPalette(source, flags)) return Status::Refused;

    source->header.signature = GIFSRC_SIGNATURE;
    source->header.info = info;
    info->infoKind = INFO_KIND;
    info->infoMode = INFO_MODE;

    scanGIFframes(source);
    if (selectGIFframe(source, 1) != Status::Ok) return Status::Refused;
    info->frameCount = source->frameCount;
    info->paletteKind = source->paletteKind;
    return Status::Ok;
}

int32_t QXGIF_CALL selectFrameEntry(GIFsrcHeader *header, int32_t frameNumber) {
    return hostResult(selectGIFframe(asSource(header), frameNumber));
}

} // namespace
} // namespace qxgif

using namespace qxgif;

extern "C" QXGIF_EXPORT GIFsrcHeader *QXGIF_CALL startSrcGIF(SrcStream *stream, SrcInfo *info) {
    SrcServices *services = info->services;
    if (services == nullptr) return nullptr;
    auto *source = static_cast<GIFsrc *>(services->allocZeroed(services, 1, sizeof(GIFsrc)));
    if (source == nullptr) return nullptr;
    source->services = services;
    source->hostContext = info->hostContext;

    if (openSource(source, stream, info) != Status::Ok) {
        source->header.signature = 0;
        releaseSource(source);
        return nullptr;
    }
    source->header.getObject = getGIFobject;
    source->header.shutDown = shutDownGIFsrc;
    source->header.selectFrame = selectFrameEntry;
    return &source->header;
}
