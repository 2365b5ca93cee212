// Bytes that plain streams read by offset, from any number of streams on
// any threads at once: a file opened once (open_file.h), or bytes a host
// program supplies in its own way.
#ifndef QXGIF_HOST_BYTE_SOURCE_H
#define QXGIF_HOST_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The bytes' length, fixed once the source is made.
    virtual int64_t size() const = 0;
    // Up to `count` bytes from `offset`, as many as are there; on a read
    // error, what came before it, with `why` set when it was empty.
    virtual size_t readAt(int64_t offset, uint8_t *destination, size_t count, std::string &why) const = 0;
};

} // namespace host

#endif
