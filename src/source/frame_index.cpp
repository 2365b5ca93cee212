// The frame index: one walk over the block structure that records where
// every frame's image descriptor lies, reading no image data.
#include "source_ops.h"

namespace qxgif {
namespace {

constexpr uint32_t OFFSET_BYTES = sizeof(uint32_t);

enum class Walk { Continue, Keep, Refuse };

bool readByte(GifSource &source, uint8_t *value) {
    if (!readExactly(source, dataBuffer(source), 1)) return false;
    *value = dataBuffer(source)[0];
    return true;
}

bool skipForward(GifSource &source, uint32_t count) {
    SrcStream *stream = source.stream;
    return stream->seek(stream, int32_t(count), SRC_SEEK_FORWARD) != 0;
}

// Skips the sub-blocks that follow a first size byte, up to and including
// the terminator, then reads the next introducer. Returns false on any
// stream failure.
bool skipSubBlocks(GifSource &source, uint8_t size, uint8_t *introducer) {
    while (size != 0) {
        if (!skipForward(source, size)) return false;
        if (!readByte(source, &size)) return false;
    }
    return readByte(source, introducer);
}

Walk skipExtension(GifSource &source, uint8_t *introducer) {
    // The label is not looked at: every kind of extension is skipped alike.
    if (!readExactly(source, dataBuffer(source), 2)) return Walk::Refuse;
    return skipSubBlocks(source, dataBuffer(source)[1], introducer) ? Walk::Continue : Walk::Refuse;
}

bool recordFrame(GifSource &source) {
    SrcStream *stream = source.stream;
    source.frameOffsets[source.frameCount] = uint32_t(stream->tell(stream));
    source.frameCount += 1;
    // The table always keeps room for one entry more than it holds.
    const uint32_t bytes = OFFSET_BYTES * uint32_t(source.frameCount) + OFFSET_BYTES;
    source.frameOffsets =
        static_cast<uint32_t *>(source.services->realloc(source.services, source.frameOffsets, bytes));
    return source.frameOffsets != nullptr;
}

Walk indexImage(GifSource &source, uint8_t *introducer) {
    if (!recordFrame(source)) return Walk::Refuse;
    uint8_t *descriptor = dataBuffer(source);
    if (!readExactly(source, descriptor, IMAGE_DESCRIPTOR_BYTES)) return Walk::Refuse;
    const uint8_t flags = descriptor[8];
    if ((flags & COLOR_TABLE_FLAG) != 0) {
        if (!skipForward(source, colorTableBytes(flags))) return Walk::Refuse;
    }
    // The minimum code size and the first sub-block size.
    if (!readExactly(source, dataBuffer(source), 2)) return Walk::Refuse;
    // From here on the frame stays indexed, whatever the rest of the stream holds.
    return skipSubBlocks(source, dataBuffer(source)[1], introducer) ? Walk::Continue : Walk::Keep;
}

} // namespace

void scanGIFframes(GifSource &source) {
    source.frameOffsets = static_cast<uint32_t *>(source.services->alloc(source.services, OFFSET_BYTES));
    if (source.frameOffsets == nullptr) {
        source.frameCount = 0;
        return;
    }
    uint8_t introducer = 0;
    if (!readByte(source, &introducer)) return;
    Walk walk = Walk::Continue;
    while (walk == Walk::Continue) {
        if (introducer == GIF_EXTENSION) {
            walk = skipExtension(source, &introducer);
        } else if (introducer == GIF_IMAGE_SEPARATOR) {
            walk = indexImage(source, &introducer);
        } else {
            walk = Walk::Keep; // the trailer, or anything else, ends the walk
        }
    }
    if (walk == Walk::Refuse) source.frameCount = 0;
}

} // namespace qxgif
