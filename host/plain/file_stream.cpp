// The plain stream over a file (opened once, read in chunks), and
// whole-file reading.
#include <cstdio>

#include "open_file.h"
#include "plain_stream.h"
#include "stream_limits.h"

namespace host {

// Opens a path as a shared OpenFile that openSource takes over, or reads a whole file into memory
// through a separate stdio handle.
bool PlainStream::openFile(const std::string &path) {
    reset();
    std::string why;
    std::shared_ptr<const OpenFile> file = OpenFile::open(path, why);
    if (file == nullptr) {
        openError_ = why;
        return false;
    }
    return openSource(std::move(file));
}

// An empty result can mean an empty file, a failed open or a read error.
std::vector<uint8_t> readFile(const std::string &path) {
    std::vector<uint8_t> bytes;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    uint8_t chunk[STREAM_CHUNK_BYTES];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 at the end and on errors alike; ferror tells them apart, and must run before
    // fclose.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) bytes.clear();
    return bytes;
}

} // namespace host
