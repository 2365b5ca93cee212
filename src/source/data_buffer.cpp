// The data buffer: a frame's LZW bytes gathered from its sub-blocks, and
// the decoder fed from it.
#include <cstring>

#include "source_ops.h"

namespace qxgif {
namespace {

// Bytes a code read may look at past the data read as zero, so a frame cut
// short decodes the same on every run.
void clearLookahead(GifSource &source) {
    std::memset(dataBuffer(source) + source.bufferCount, 0, CODE_LOOKAHEAD_BYTES);
}

Status buffered(const GifSource &source) { return source.bufferCount > 0 ? Status::Ok : Status::NoData; }

// Appends whole sub-blocks until the target is reached or the data ends.
Status gatherSubBlocks(GifSource &source) {
    uint8_t *buffer = dataBuffer(source);
    SrcStream *stream = source.stream;
    while (source.bufferCount < FILL_TARGET_BYTES) {
        uint8_t size = 0;
        if (stream->read(stream, &size, 1) != 1) {
            if (source.bufferCount == 0) return Status::NoData;
            source.moreBlocks = false;
            return Status::Ok;
        }
        if (size == 0) {
            source.moreBlocks = false;
            return buffered(source);
        }
        const int32_t got = stream->read(stream, buffer + source.bufferCount, size);
        // A host that claims more than it was asked for is taken at its word
        // only up to the count asked.
        if (got > 0) source.bufferCount += got < size ? uint32_t(got) : size;
        if (got != size) {
            source.moreBlocks = false;
            return buffered(source);
        }
    }
    return Status::Ok;
}

} // namespace

Status fillGIFbuffer(GifSource &source) {
    uint8_t *buffer = dataBuffer(source);
    if (source.readPtr > source.endPtr) source.readPtr = source.endPtr;
    const uint32_t unread = uint32_t(source.endPtr - source.readPtr);
    std::memmove(buffer, source.readPtr, unread);
    source.bufferCount = unread;

    const Status result = source.moreBlocks ? gatherSubBlocks(source) : buffered(source);
    clearLookahead(source);
    source.readPtr = buffer;
    source.endPtr = buffer + source.bufferCount;
    return result;
}

FrameData decodeAfterStop(GifSource &source, lzw::Decoder &decoder, uint32_t want, lzw::Stop stop) {
    for (;;) {
        if (stop != lzw::Stop::NeedBytes || fillGIFbuffer(source) != Status::Ok) {
            source.dataEnded = true;
            return stop == lzw::Stop::EndCode ? FrameData::EndCode : FrameData::NoData;
        }
        // NeedBytes comes back after a refill only when no byte is left.
        lzw::Bytes in{source.readPtr, source.endPtr, true};
        stop = lzw::decode(decoder, in, want);
        source.readPtr = in.next;
        if (stop == lzw::Stop::Filled) return FrameData::Pixels;
    }
}

} // namespace qxgif
