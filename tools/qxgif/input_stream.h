// The tool's own input: a GIF file, or standard input read into memory,
// offered to the reader as a host stream and to the tool itself by offset.
// It keeps what went wrong in the system's own words (errno).
#ifndef QXGIF_TOOL_INPUT_STREAM_H
#define QXGIF_TOOL_INPUT_STREAM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qxgifrdr.h"

namespace qxtool {

// The name `-` stands for standard input.
constexpr const char *STDIN_NAME = "-";

class InputStream;

// What the reader holds: the host stream record, and the way back to us.
struct StreamRecord {
    SrcStream stream; // first, so the reader's SrcStream* is the record
    InputStream *owner;
};

class InputStream {
public:
    InputStream();
    ~InputStream();
    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;

    // Opens `name` (a path, or `-`); false with openError() saying why.
    bool open(const std::string &name);
    // Over bytes already read, as for standard input.
    void openBytes(std::vector<uint8_t> bytes);
    const std::string &openError() const { return openError_; }

    SrcStream *stream() { return &record_.stream; }
    int64_t size() const { return size_; }

    // Up to `count` bytes from `offset`; fewer at the end or on a read error.
    size_t readAt(int64_t offset, uint8_t *destination, size_t count);
    // The system's reason for the first read error, empty when none.
    const std::string &readError() const { return readError_; }

    // The stream operations the reader calls.
    int32_t read(void *destination, int32_t count);
    bool seek(int64_t target);
    int64_t position() const { return position_; }

private:
    size_t readFile(int64_t offset, uint8_t *destination, size_t count);

    StreamRecord record_;
    int fd_ = -1;
    std::vector<uint8_t> bytes_; // standard input, whole
    bool inMemory_ = false;
    int64_t size_ = 0;
    int64_t position_ = 0;
    // The last file chunk read, so the reader's small reads cost no system call.
    std::vector<uint8_t> chunk_;
    int64_t chunkStart_ = 0;
    size_t chunkBytes_ = 0;
    std::string openError_, readError_;
};

// All of standard input; false with `why` set on a read error.
bool readStandardInput(std::vector<uint8_t> &bytes, std::string &why);

} // namespace qxtool

#endif
