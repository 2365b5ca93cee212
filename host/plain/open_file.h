// Internal to the plain stream: a file opened once for reading, which any
// number of streams, on any threads, read at offsets of their own. They
// keep it open between them, so a file renamed over its path after the
// first open is never read.
#ifndef QXGIF_HOST_OPEN_FILE_H
#define QXGIF_HOST_OPEN_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "byte_source.h"

namespace host {

class OpenFile : public ByteSource {
public:
    // A regular file of at most the reader's offsets; null with `why` in
    // the system's words otherwise. Opening never waits: a FIFO with no
    // writer is refused at once, as any file that is not regular is.
    static std::shared_ptr<const OpenFile> open(const std::string &path, std::string &why);
    ~OpenFile() override;
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    int64_t size() const override { return size_; }
    size_t readAt(int64_t offset, uint8_t *destination, size_t count, std::string &why) const override;

private:
    OpenFile(int descriptor, int64_t size) : descriptor_(descriptor), size_(size) {}

    int descriptor_;
    int64_t size_;
};

} // namespace host

#endif
