// Animated output files.
#include "animation_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/types.h>

namespace qxtool {

// An animation may pass 2 GiB; fseek's long would not reach it at 32 bits.
static_assert(sizeof(off_t) == sizeof(int64_t), "built without _FILE_OFFSET_BITS=64");

// A file that was never committed is discarded here; commit and failed clear file_ so that it is
// not given up twice.
AnimationFile::~AnimationFile() {
    if (file_ != nullptr) parts_.discard(file_, path_);
}

bool AnimationFile::open(const std::string &path) {
    path_ = path;
    file_ = parts_.create(path, error_);
    return file_ != nullptr;
}

// errno is read before discard, whose own calls could change it, and an earlier error is kept.
// Returning false lets callers end with this call.
bool AnimationFile::failed() {
    if (error_.empty()) error_ = std::strerror(errno);
    parts_.discard(file_, path_);
    file_ = nullptr;
    return false;
}

bool AnimationFile::write(const uint8_t *data, size_t size) {
    if (file_ == nullptr) return false;
    if (size == 0) return true; // an empty chunk's data may have no address
    if (std::fwrite(data, 1, size, file_) != size) return failed();
    size_ += int64_t(size);
    return true;
}

// Patches bytes already written, so size_ stays the same, and then goes back to the end so that
// the next write appends.
bool AnimationFile::overwrite(int64_t offset, const uint8_t *data, size_t count) {
    if (file_ == nullptr) return false;
    if (fseeko(file_, off_t(offset), SEEK_SET) != 0) return failed();
    if (std::fwrite(data, 1, count, file_) != count) return failed();
    if (std::fseek(file_, 0, SEEK_END) != 0) return failed();
    return true;
}

bool AnimationFile::commit() {
    if (file_ == nullptr) return false;
    std::FILE *file = file_;
    // Cleared first, so the destructor leaves the file alone however the commit turns out.
    file_ = nullptr;
    return parts_.commit(file, path_, error_);
}

std::FILE *AnimationFile::restart() {
    if (file_ == nullptr) return nullptr;
    if (std::fflush(file_) != 0) {
        failed();
        return nullptr;
    }
    // Opened after the flush, so that it sees every byte, and before the discard and the new file
    // at the same path. The caller has to close the returned handle.
    std::FILE *written = parts_.openForReading(path_, error_);
    parts_.discard(file_, path_);
    file_ = written != nullptr ? parts_.create(path_, error_) : nullptr;
    size_ = 0;
    // Without a new file to write to, the old contents are closed too, so a non-null result means
    // both are open.
    if (file_ == nullptr && written != nullptr) {
        std::fclose(written);
        written = nullptr;
    }
    return written;
}

void AnimationFile::abandon(const std::string &why) {
    if (error_.empty()) error_ = why;
    if (file_ != nullptr) parts_.discard(file_, path_);
    file_ = nullptr;
}

// Lowest byte first: 0x1234 in 2 bytes gives 34 12. Higher bits that do not fit are dropped.
void putLE(std::vector<uint8_t> &out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void putBE(std::vector<uint8_t> &out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

} // namespace qxtool
