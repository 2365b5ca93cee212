// The reader driven with each loop of one-chunk strings, compared.
#include "short_codes_check.h"

#include <algorithm>

#include "source_record.h"

namespace fuzz {
namespace {

// Matches the signature of startSrcGIF so that it can stand in as a reader's start entry. A null
// header is returned as it came, so a GIF that fails to open is still compared as a failed start.
GIFsrcHeader *QXGIF_CALL startWithPortableShortCodes(SrcStream *stream, SrcInfo *info) {
    GIFsrcHeader *header = startSrcGIF(stream, info);
    // The start selects frame 1 but decodes none of it; the flag holds for
    // every frame after.
    if (header != nullptr) qxgif::recordOf(header)->decoder.portableShortCodes = true;
    return header;
}

// Returns the first difference found, or an empty string. The order matters: geometry is settled
// before the rows, because the row loop steps through both buffers with a's rowBytes.
std::string frameDifference(const host::DrivenFrame &a, const host::DrivenFrame &b) {
    if (a.frameNumber != b.frameNumber) return "frame number";
    if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom ||
        a.cornerLeft != b.cornerLeft || a.cornerBottom != b.cornerBottom || a.width != b.width ||
        a.height != b.height || a.bitsPerPixel != b.bitsPerPixel || a.rowBytes != b.rowBytes ||
        a.layout != b.layout || a.paletteKind != b.paletteKind)
        return "geometry";
    if (a.palette != b.palette || a.paletteEntries != b.paletteEntries) return "palette";
    if (a.rowOrder != b.rowOrder) return "row numbers (the row callback's statuses)";
    if (a.stored != b.stored) return "whether its rows were stored";
    // The rowBytes test comes first because a zero would keep the offset at 0 and the loop would
    // never end. With rowBytes 4 and 12 packed bytes, rows 0, 1 and 2 start at 0, 4 and 8, and row
    // 3 stops the loop.
    for (size_t row = 0; a.rowBytes > 0 && row * size_t(a.rowBytes) < a.packed.size(); ++row) {
        const size_t at = row * size_t(a.rowBytes);
        if (!std::equal(a.packed.begin() + ptrdiff_t(at), a.packed.begin() + ptrdiff_t(at + size_t(a.rowBytes)),
                        b.packed.begin() + ptrdiff_t(at)))
            return "row " + std::to_string(row);
    }
    return {};
}

} // namespace

// Only start is replaced; the other entry points stay the linked reader's, since the choice of
// loop travels in the source's own record.
host::ReaderEntryPoints portableShortCodesReader() {
    host::ReaderEntryPoints reader = host::linkedReader();
    reader.start = startWithPortableShortCodes;
    return reader;
}

std::string compareShortCodeLoops(const uint8_t *gif, size_t size) {
    host::DriveOptions portable;
    portable.reader = portableShortCodesReader();
    const host::DriveResult a = host::drive(gif, size);
    const host::DriveResult b = host::drive(gif, size, portable);
    if (a.opened != b.opened) return "the start";
    if (a.objectKinds != b.objectKinds) return "the objects handed out";
    // Equal counts let the loop below index b.frames with a's positions.
    if (a.frames.size() != b.frames.size()) return "the number of image objects";
    for (size_t i = 0; i < a.frames.size(); ++i) {
        const std::string difference = frameDifference(a.frames[i], b.frames[i]);
        if (!difference.empty()) return "image object " + std::to_string(i) + ": " + difference;
    }
    if (a.runaway != b.runaway || a.overrun != b.overrun || a.badRow != b.badRow || a.badObject != b.badObject ||
        a.servicesClean != b.servicesClean || a.leakedBlocks != b.leakedBlocks)
        return "the host's checks";
    // Events are compared by number only, not by content.
    if (a.streamBytes != b.streamBytes || a.events.size() != b.events.size()) return "the stream or the services' use";
    return {};
}

} // namespace fuzz
