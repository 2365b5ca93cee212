// A host stream over a file (stdio, 32-bit offsets), and whole-file reading.
#include <cstdint>
#include <cstdio>

#include "stream_ops.h"

namespace host {

// Opens a file for a host stream and measures it by seeking to its end, and separately loads whole
// files into memory. The stream is reset before the path is looked at, so a failed open still
// leaves a freshly reset stream. On success the stream holds the FILE until closeFileStream.
bool initFileStream(HostStream &s, const char *path, StreamFaults faults) {
    detail::resetStream(s, faults);
    if (path == nullptr) return false;
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    long end = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
    // end is still -1 if the first seek failed.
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
    // Cleared so that a second close does nothing.
    s.file = nullptr;
}

std::vector<uint8_t> readFile(const std::string &path) {
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    // A read error drops the partial bytes, so an empty result can mean an unopened file, a failed
    // read or an empty file.
    if (failed) bytes.clear();
    return bytes;
}

} // namespace host
