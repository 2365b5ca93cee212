// Opening a file without waiting on it, and reads at an offset that leave
// no position behind: pread where there is one, ReadFile at an offset on
// Windows.
#include "open_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "stream_limits.h"

namespace host {
namespace {

#ifdef _WIN32
constexpr int OPEN_FLAGS = O_RDONLY | O_BINARY;
#else
// Without O_NONBLOCK, opening a FIFO waits for a writer, perhaps forever.
constexpr int OPEN_FLAGS = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
#endif

// Why a file of this status is not read; empty when it is.
std::string refusal(const struct stat &status) {
    if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
    // A pipe or a device cannot be read twice, as the reader does.
    if (!S_ISREG(status.st_mode)) return "not a regular file (use - for standard input)";
    if (status.st_size > MAX_STREAM_BYTES) return tooLarge(int64_t(status.st_size));
    return "";
}

// One read at `offset`: the bytes read, 0 at the end, -1 on an error (errno).
long readOnce(int descriptor, int64_t offset, uint8_t *destination, size_t count) {
#ifdef _WIN32
    OVERLAPPED at{};
    at.Offset = DWORD(uint64_t(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
    DWORD got = 0;
    const HANDLE handle = HANDLE(_get_osfhandle(descriptor));
    if (ReadFile(handle, destination, DWORD(count), &got, &at)) return long(got);
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = EIO;
    return -1;
#else
    return long(pread(descriptor, destination, count, off_t(offset)));
#endif
}

} // namespace

std::shared_ptr<const OpenFile> OpenFile::open(const std::string &path, std::string &why) {
    const int descriptor = ::open(path.c_str(), OPEN_FLAGS);
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0) {
        why = std::strerror(errno);
        if (descriptor >= 0) ::close(descriptor);
        return nullptr;
    }
    why = refusal(status);
    if (!why.empty()) {
        ::close(descriptor);
        return nullptr;
    }
#ifndef _WIN32
    // Reads of a regular file do not heed O_NONBLOCK; cleared all the same.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
#endif
    return std::shared_ptr<const OpenFile>(new OpenFile(descriptor, int64_t(status.st_size)));
}

OpenFile::~OpenFile() { ::close(descriptor_); }

size_t OpenFile::readAt(int64_t offset, uint8_t *destination, size_t count, std::string &why) const {
    size_t done = 0;
    while (done < count) {
        const long got = readOnce(descriptor_, offset + int64_t(done), destination + done, count - done);
        if (got > 0) {
            done += size_t(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && why.empty()) why = std::strerror(errno);
        break; // an error, or the file shrank under us
    }
    return done;
}

} // namespace host
