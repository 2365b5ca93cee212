// The stream operations over the plain stream's bytes, wherever they come from.
#include "plain_stream.h"

#include <algorithm>
#include <cstring>

#include "byte_source.h"
#include "stream_limits.h"

namespace host {

// Serves bytes by offset from one of two backings: plain memory at data_ when source_ is null,
// otherwise a ByteSource read through a one-chunk cache. The openers here reset first, so a
// refused source leaves an empty stream. read and seek keep a moving position over readAt, which
// leaves that position alone but may refill the chunk.
PlainStream::PlainStream() { record_.bind(this); }

PlainStream::~PlainStream() { reset(); }

void PlainStream::reset() {
    source_.reset();
    data_ = nullptr;
    owned_.clear();
    size_ = 0;
    position_ = 0;
    chunk_.clear();
    chunkStart_ = 0;
    chunkBytes_ = 0;
    openError_.clear();
    readError_.clear();
}

bool PlainStream::open(const std::string &name) {
    return name == STDIN_NAME ? openStandardInput() : openFile(name);
}

void PlainStream::openMemory(const uint8_t *data, size_t size) {
    reset();
    data_ = data;
    // Null data gets size 0, so readAt returns before it touches the pointer.
    size_ = data != nullptr ? int64_t(size) : 0;
}

bool PlainStream::openSource(std::shared_ptr<const ByteSource> source) {
    reset();
    if (source == nullptr) {
        openError_ = "no source of bytes";
        return false;
    }
    if (source->size() > MAX_STREAM_BYTES) {
        openError_ = tooLarge(source->size());
        return false;
    }
    source_ = std::move(source);
    size_ = std::max<int64_t>(source_->size(), 0);
    chunk_.resize(STREAM_CHUNK_BYTES);
    return true;
}

void PlainStream::openSame(const PlainStream &other) {
    reset();
    source_ = other.source_;
    data_ = other.data_;
    size_ = other.size_;
    // The source is shared but the chunk is not, so neither stream's reads disturb the other's
    // cache.
    if (source_ != nullptr) chunk_.resize(STREAM_CHUNK_BYTES);
}

size_t PlainStream::readAt(int64_t offset, uint8_t *destination, size_t count) {
    if (offset < 0 || offset >= size_ || count == 0 || destination == nullptr) return 0;
    count = size_t(std::min<int64_t>(int64_t(count), size_ - offset));
    if (source_ == nullptr) {
        std::memcpy(destination, data_ + offset, count);
        return count;
    }
    // The whole range must be cached: with 65536 bytes held from 0, 768 bytes at 65000 end at
    // 65768 and refill the chunk from 65000.
    const bool inChunk = offset >= chunkStart_ && offset + int64_t(count) <= chunkStart_ + int64_t(chunkBytes_);
    if (!inChunk) {
        // A read this large gains nothing from the cache, so it goes straight to the destination
        // and the chunk stays valid.
        if (count >= chunk_.size()) return readSource(offset, destination, count);
        chunkStart_ = offset;
        chunkBytes_ = readSource(offset, chunk_.data(), size_t(std::min<int64_t>(int64_t(chunk_.size()), size_ - offset)));
        // A short or failed refill delivers only what came, possibly 0.
        count = std::min(count, chunkBytes_);
    }
    std::memcpy(destination, chunk_.data() + (offset - chunkStart_), count);
    return count;
}

size_t PlainStream::readSource(int64_t offset, uint8_t *destination, size_t count) {
    return source_->readAt(offset, destination, count, readError_);
}

int32_t PlainStream::read(void *destination, int32_t count) {
    if (count <= 0 || destination == nullptr) return 0;
    const size_t got = readAt(position_, static_cast<uint8_t *>(destination), size_t(count));
    position_ += int64_t(got);
    return int32_t(got);
}

bool PlainStream::seek(int64_t target) {
    // Past the end is allowed, as with a file; reads there deliver nothing.
    if (target < 0 || target > MAX_STREAM_BYTES) return false;
    position_ = target;
    return true;
}

} // namespace host
