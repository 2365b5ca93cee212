// The plain host's input stream: the bytes of a file, of memory, of
// standard input or of a host program's own source, offered to the reader as a SrcStream and to the host
// itself by offset. It keeps what went wrong in the system's own words.
#ifndef QXGIF_HOST_PLAIN_STREAM_H
#define QXGIF_HOST_PLAIN_STREAM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qxgifrdr.h"
#include "stream_record.h"

namespace host {

class ByteSource;

// The name `-` stands for standard input.
constexpr const char *STDIN_NAME = "-";

// Semantics: read(count) delivers min(count, bytes left), 0 for count <= 0
// or at or past the end; seek origin 0 goes to the offset, origin 1 moves
// by it; a target below 0 or beyond the reader's 32-bit offsets fails, one
// past the end succeeds and later reads deliver 0; tell is the position.
// prepare and finish are left null (the reader skips them).
class PlainStream {
public:
    PlainStream();
    ~PlainStream();
    PlainStream(const PlainStream &) = delete;
    PlainStream &operator=(const PlainStream &) = delete;

    // Opens a file, or standard input for `-`; false with openError() saying why.
    bool open(const std::string &name);
    bool openFile(const std::string &path);
    bool openStandardInput();
    // Over bytes that the caller keeps alive.
    void openMemory(const uint8_t *data, size_t size);
    // Over a source's bytes, read in chunks as a file's are; false with
    // openError() when there is none or it is larger than the reader reaches.
    bool openSource(std::shared_ptr<const ByteSource> source);
    // Over the bytes `other` opened, at a position of its own: the same
    // open file or source, or the same memory, which `other` then keeps
    // alive. Any number of streams may read one file so on as many threads.
    void openSame(const PlainStream &other);
    const std::string &openError() const { return openError_; }

    SrcStream *stream() { return &record_.stream; }
    // The bytes when they are in memory (memory, standard input); null for a file.
    const uint8_t *memory() const { return data_; }
    int64_t size() const { return size_; }
    int64_t position() const { return position_; }

    // Up to `count` bytes from `offset`; fewer at the end or on a read error.
    size_t readAt(int64_t offset, uint8_t *destination, size_t count);
    // The system's reason for the first read error, empty when none.
    const std::string &readError() const { return readError_; }

    // The stream operations the reader calls.
    int32_t read(void *destination, int32_t count);
    bool seek(int64_t target);

private:
    void reset();
    size_t readSource(int64_t offset, uint8_t *destination, size_t count);

    StreamRecord<PlainStream> record_;
    std::shared_ptr<const ByteSource> source_; // a file or a host's source, shared with the streams opened the same
    const uint8_t *data_ = nullptr; // memory, or standard input's bytes in owned_
    std::vector<uint8_t> owned_;
    int64_t size_ = 0;
    int64_t position_ = 0;
    // The last chunk read, so the reader's small reads cost no system call.
    std::vector<uint8_t> chunk_;
    int64_t chunkStart_ = 0;
    size_t chunkBytes_ = 0;
    std::string openError_, readError_;
};

// All of standard input; false with `why` set on a read error.
bool readStandardInput(std::vector<uint8_t> &bytes, std::string &why);

// The whole file; empty when it cannot be read.
std::vector<uint8_t> readFile(const std::string &path);

} // namespace host

#endif
