// The input stream over a file descriptor or over memory.
#include "input_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qxtool {
namespace {

// The reader's offsets are 32-bit: its `tell` cannot name a byte beyond.
constexpr int64_t MAX_INPUT_BYTES = INT32_MAX;
// One read from the file serves many of the reader's reads of 1 to 768 bytes.
constexpr size_t CHUNK_BYTES = 64 * 1024;

// The cast works only while the stream lies at the very start of StreamRecord, so that both share
// one address.
InputStream &owner(SrcStream *stream) { return *reinterpret_cast<StreamRecord *>(stream)->owner; }

int32_t QXGIF_CALL streamRead(SrcStream *stream, void *destination, int32_t count) {
    return owner(stream).read(destination, count);
}

// Returns 1 on success and 0 on failure, with the position unchanged on failure. The forward sum
// is made in 64 bits, so a step past the 32-bit limit is refused by seek and does not wrap.
int32_t QXGIF_CALL streamSeek(SrcStream *stream, int32_t offset, int32_t origin) {
    InputStream &s = owner(stream);
    if (origin == SRC_SEEK_SET) return s.seek(offset) ? 1 : 0;
    if (origin == SRC_SEEK_FORWARD) return s.seek(s.position() + int64_t(offset)) ? 1 : 0;
    return 0;
}

// For input taken by open the narrowing keeps the value: larger files are refused and seek stops
// at INT32_MAX.
int32_t QXGIF_CALL streamTell(SrcStream *stream) { return int32_t(owner(stream).position()); }

std::string tooLarge(int64_t size) {
    return "file of " + std::to_string(size) + " bytes is too large: the reader's offsets end at 2 GiB";
}

} // namespace

InputStream::InputStream() {
    std::memset(&record_, 0, sizeof record_);
    record_.stream.read = streamRead;
    record_.stream.seek = streamSeek;
    record_.stream.tell = streamTell;
    // The record points back at this object, so the object must stay at its address while a reader
    // holds the stream.
    record_.owner = this;
}

InputStream::~InputStream() {
    // Also releases a descriptor that open obtained and then turned down, such as a directory's.
    if (fd_ >= 0) close(fd_);
}

bool InputStream::open(const std::string &name) {
    if (name == STDIN_NAME) {
        std::vector<uint8_t> bytes;
        if (!readStandardInput(bytes, openError_)) return false;
        if (int64_t(bytes.size()) > MAX_INPUT_BYTES) {
            openError_ = tooLarge(int64_t(bytes.size()));
            return false;
        }
        openBytes(std::move(bytes));
        return true;
    }
    fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    // fstat runs only on a valid descriptor, so errno belongs to whichever call failed.
    if (fd_ < 0 || fstat(fd_, &status) != 0) {
        openError_ = std::strerror(errno);
        return false;
    }
    // Opening a directory read-only succeeds, so it has to be recognised here.
    if (S_ISDIR(status.st_mode)) {
        openError_ = std::strerror(EISDIR);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        // A pipe or a device cannot be read twice, as the reader does.
        openError_ = "not a regular file (use - for standard input)";
        return false;
    }
    if (status.st_size > MAX_INPUT_BYTES) {
        openError_ = tooLarge(status.st_size);
        return false;
    }
    // The size is fixed at this moment; bytes appended to the file later are not read.
    size_ = status.st_size;
    chunk_.resize(CHUNK_BYTES);
    return true;
}

void InputStream::openBytes(std::vector<uint8_t> bytes) {
    bytes_ = std::move(bytes);
    size_ = int64_t(bytes_.size());
    inMemory_ = true;
}

size_t InputStream::readFile(int64_t offset, uint8_t *destination, size_t count) {
    size_t done = 0;
    while (done < count) {
        // pread takes an explicit offset and leaves the descriptor's own alone. A short read is
        // continued from where it stopped.
        const ssize_t got = pread(fd_, destination + done, count - done, off_t(offset) + off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // The first error is kept, and the bytes read before it still count.
            if (readError_.empty()) readError_ = std::strerror(errno);
            break;
        }
        if (got == 0) break; // the file shrank under us
        done += size_t(got);
    }
    return done;
}

size_t InputStream::readAt(int64_t offset, uint8_t *destination, size_t count) {
    if (offset < 0 || offset >= size_ || count == 0) return 0;
    // Clips the request to the end of the input: 300 bytes at offset 900 of 1000 become 100.
    count = size_t(std::min<int64_t>(int64_t(count), size_ - offset));
    if (inMemory_) {
        std::memcpy(destination, bytes_.data() + offset, count);
        return count;
    }
    if (fd_ < 0) return 0;
    // The whole request must lie in the chunk. With bytes 0 to 65535 held, 768 bytes at 65000
    // would end at 65768, so the chunk is refilled from 65000.
    const bool inChunk = offset >= chunkStart_ && offset + int64_t(count) <= chunkStart_ + int64_t(chunkBytes_);
    if (!inChunk) {
        // A request as large as the chunk goes straight to the destination and leaves the held
        // chunk usable.
        if (count >= chunk_.size()) return readFile(offset, destination, count);
        chunkStart_ = offset;
        chunkBytes_ = readFile(offset, chunk_.data(), size_t(std::min<int64_t>(int64_t(chunk_.size()), size_ - offset)));
        // A refill can come up short; without this the copy would take stale bytes from the
        // buffer.
        count = std::min(count, chunkBytes_);
    }
    std::memcpy(destination, chunk_.data() + (offset - chunkStart_), count);
    return count;
}

int32_t InputStream::read(void *destination, int32_t count) {
    if (count <= 0 || destination == nullptr) return 0;
    const size_t got = readAt(position_, static_cast<uint8_t *>(destination), size_t(count));
    // Advances by what was delivered, not by what was asked for.
    position_ += int64_t(got);
    return int32_t(got);
}

bool InputStream::seek(int64_t target) {
    // Past the end is allowed, as with a file; reads there deliver nothing.
    if (target < 0 || target > MAX_INPUT_BYTES) return false;
    position_ = target;
    return true;
}

bool readStandardInput(std::vector<uint8_t> &bytes, std::string &why) {
    uint8_t chunk[CHUNK_BYTES];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        // Appends to whatever the vector already holds; after a failure the bytes received so far
        // remain in it.
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

} // namespace qxtool
