// Opening a source: work blocks, signature, logical screen, global colour
// table, frame index, frame 1.
#include "source_ops.h"
#include "frame_palette.h"

namespace qxgif {
namespace {

// Takes a source from an unread stream to its selected first frame, giving up with Refused at the
// first step that fails. Services and stream are stored first because the later steps reach them
// through the source. A refusal frees nothing here: whatever was obtained stays in the source's
// fields for the release code.
constexpr int32_t INFO_KIND = 8;
constexpr int32_t INFO_MODE = 2;
// The double nearest to 1/96; sizes are products with it, not quotients.
constexpr double INCHES_PER_PIXEL = 1.0 / 96.0;

bool hasSignature(const uint8_t *header) {
    return header[0] == 'G' && header[1] == 'I' && header[2] == 'F';
}

// Both sizes are stored low byte first: C0 00 at offset 6 gives 192 pixels, or 2 inches.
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

Status readGlobalPalette(GifSource &source, uint8_t flags) {
    // Having no global table is not an error; globalPalette is left as it was.
    if ((flags & COLOR_TABLE_FLAG) == 0) return Status::Ok;
    const int32_t entries = int32_t(1) << source.globalBits;
    source.globalPalette = source.services->newPalette(source.services, entries);
    if (source.globalPalette == nullptr) return Status::Refused;
    // After a short read the palette stays in the source, so the release still finds it.
    return readPaletteEntries(source, source.globalPalette, entries) ? Status::Ok : Status::Refused;
}

// Both blocks are asked for before either is tested.
Status allocateWorkBlocks(GifSource &source) {
    SrcServices *services = source.services;
    source.ioBuffer = static_cast<uint8_t *>(services->alloc(services, IO_BUFFER_BYTES));
    source.lzwArea = static_cast<uint8_t *>(services->alloc(services, LZW_AREA_BYTES));
    if (source.ioBuffer == nullptr || source.lzwArea == nullptr) return Status::Refused;
    lzw::clearTables(decoderBlocks(source));
    return Status::Ok;
}

// The header and logical screen, reported to the host, and the global table.
Status openScreen(GifSource &source, SrcInfo *info) {
    SrcStream *stream = source.stream;
    if (stream->prepare != nullptr && stream->prepare(stream) == 0) return Status::Refused;
    uint8_t *header = dataBuffer(source);
    if (!readExactly(source, header, GIF_HEADER_BYTES)) return Status::Refused;
    // Only the three letters are tested; the version bytes after them are not.
    if (!hasSignature(header)) return Status::Refused;
    reportScreenSize(info, header);

    const uint8_t flags = header[10];
    // Flags F7 hold size bits 7, so globalBits is 8 and the table has 256 entries. It is set even
    // when no table follows.
    source.globalBits = int32_t(flags & COLOR_TABLE_SIZE_BITS) + 1;
    return readGlobalPalette(source, flags);
}

} // namespace

Status startGIFsource(GifSource &source, lzw::Decoder &decoder, SrcServices *services, SrcStream *stream,
                      SrcInfo *info) {
    source.services = services;
    source.hostContext = info->hostContext;
    source.stream = stream;
    if (allocateWorkBlocks(source) != Status::Ok) return Status::Refused;
    if (openScreen(source, info) != Status::Ok) return Status::Refused;

    info->infoKind = INFO_KIND;
    info->infoMode = INFO_MODE;
    // The scan returns no status, so a file without usable frames shows up as frameCount 0.
    scanGIFframes(source);
    if (selectGIFframe(source, decoder, 1) != Status::Ok) return Status::Refused;
    // Filled in only once frame 1 is selected; a refusal there leaves the screen size already
    // reported.
    info->frameCount = source.frameCount;
    info->paletteKind = source.frame.paletteKind;
    return Status::Ok;
}

} // namespace qxgif
