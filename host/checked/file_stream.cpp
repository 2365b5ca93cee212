// A host stream over a file (stdio, 32-bit offsets), and whole-file reading.
#include <cstdint>
#include <cstdio>

#include "stream_ops.h"

namespace host {

bool initFileStream(HostStream &s, const char *path, StreamFaults faults) {
    detail::resetStream(s, faults);
    if (path == nullptr) return false;
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    long end = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
    if (end < 0 || end > long(INT32_MAX) || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return false;
    }
    s.file = f;
    s.size = size_t(end);
    return true;
}

void closeFileStream(HostStream &s) {
    if (s.file != nullptr) std::fclose(static_cast<FILE *>(s.file));
    s.file = nullptr;
}

} // namespace host
