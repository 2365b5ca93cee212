// The plain stream over standard input, read whole: the reader seeks back
// to every frame, which a pipe cannot do.
#include <cerrno>
#include <cstring>

#include "plain_stream.h"
#include "stream_limits.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace host {

bool PlainStream::openStandardInput() {
    reset();
    std::vector<uint8_t> bytes;
    std::string why;
    if (!readStandardInput(bytes, why)) {
        openError_ = why;
        return false;
    }
    if (int64_t(bytes.size()) > MAX_STREAM_BYTES) {
        openError_ = tooLarge(int64_t(bytes.size()));
        return false;
    }
    owned_ = std::move(bytes);
    data_ = owned_.data();
    size_ = int64_t(owned_.size());
    return true;
}

bool readStandardInput(std::vector<uint8_t> &bytes, std::string &why) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY); // no newline translation of the picture's bytes
#endif
    std::vector<uint8_t> chunk(STREAM_CHUNK_BYTES);
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), stdin);
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
        if (got > 0) continue;
        if (std::ferror(stdin) && errno == EINTR) {
            std::clearerr(stdin);
            continue;
        }
        if (std::ferror(stdin)) {
            why = std::strerror(errno);
            return false;
        }
        return true;
    }
}

} // namespace host
