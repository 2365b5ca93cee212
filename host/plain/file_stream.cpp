// The plain stream over a file (stdio, read in chunks), and whole-file reading.
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "plain_stream.h"
#include "stream_limits.h"

namespace host {

// Opens a regular file for the stream and reads ranges of it from disk. The checks run on the
// handle already open, and size_ and chunk_ are set only once they pass, so a refused file leaves
// an empty stream with just openError_ filled. The member readFile is the uncached read beneath
// readAt, which has already clipped the range to size_; the free readFile loads a whole file
// without a stream.
bool PlainStream::openFile(const std::string &path) {
    reset();
    file_ = std::fopen(path.c_str(), "rb");
    struct stat status {};
    if (file_ == nullptr || fstat(fileno(file_), &status) != 0) {
        // Copied before reset(), whose fclose may change errno and which clears openError_.
        const std::string why = std::strerror(errno);
        reset();
        openError_ = why;
        return false;
    }
    std::string why;
    if (S_ISDIR(status.st_mode)) {
        why = std::strerror(EISDIR);
    } else if (!S_ISREG(status.st_mode)) {
        // A pipe or a device cannot be read twice, as the reader does.
        why = "not a regular file (use - for standard input)";
    } else if (status.st_size > MAX_STREAM_BYTES) {
        why = tooLarge(int64_t(status.st_size));
    }
    if (!why.empty()) {
        reset();
        openError_ = why;
        return false;
    }
    size_ = int64_t(status.st_size);
    chunk_.resize(STREAM_CHUNK_BYTES);
    return true;
}

size_t PlainStream::readFile(int64_t offset, uint8_t *destination, size_t count) {
    // Seeks on every call, so no read depends on where the last one left the file.
    if (std::fseek(file_, long(offset), SEEK_SET) != 0) {
        if (readError_.empty()) readError_ = std::strerror(errno);
        return 0;
    }
    size_t done = 0;
    while (done < count) {
        const size_t got = std::fread(destination + done, 1, count - done, file_);
        done += got;
        if (got > 0) continue;
        // Without clearerr the error flag would outlast the interruption and make a later end of
        // file look like a failure.
        if (std::ferror(file_) && errno == EINTR) {
            std::clearerr(file_);
            continue;
        }
        if (std::ferror(file_) && readError_.empty()) readError_ = std::strerror(errno);
        break; // an error, or the file shrank under us
    }
    return done;
}

std::vector<uint8_t> readFile(const std::string &path) {
    std::vector<uint8_t> bytes;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    uint8_t chunk[STREAM_CHUNK_BYTES];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    // The flag must be taken before fclose; after an error the partial bytes are dropped.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) bytes.clear();
    return bytes;
}

} // namespace host
