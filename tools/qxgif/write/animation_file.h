// The file of an animated output: written front to back under its part
// name, with the few header fields that are known only at the end (sizes,
// the frame count) written over in place before it gets its name.
#ifndef QXGIF_TOOL_ANIMATION_FILE_H
#define QXGIF_TOOL_ANIMATION_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "atomic_files.h"

namespace qxtool {

class AnimationFile {
public:
    explicit AnimationFile(AtomicFiles &parts) : parts_(parts) {}
    ~AnimationFile(); // an unfinished file is removed
    AnimationFile(const AnimationFile &) = delete;
    AnimationFile &operator=(const AnimationFile &) = delete;

    // Starts PATH (as PATH.part); false with error() set.
    bool open(const std::string &path);
    bool write(const uint8_t *data, size_t size);
    bool write(const std::vector<uint8_t> &bytes) { return write(bytes.data(), bytes.size()); }
    // Bytes written so far.
    int64_t size() const { return size_; }
    // Writes over bytes already written, at `offset`.
    bool overwrite(int64_t offset, const uint8_t *data, size_t count);
    // Gives the file its name; false with error() set.
    bool commit();
    // Starts the file afresh under its part name and hands back what was
    // written so far, open for reading from its start (the old file's name
    // is gone, its bytes are there until it is closed); null with error()
    // set, and then the file is removed.
    std::FILE *restart();
    // Removes the file; `why` becomes error().
    void abandon(const std::string &why);

    const std::string &error() const { return error_; }

private:
    bool failed();

    AtomicFiles &parts_;
    std::string path_;
    std::FILE *file_ = nullptr;
    int64_t size_ = 0;
    std::string error_;
};

// Little-endian and big-endian numbers appended to a byte string.
void putLE(std::vector<uint8_t> &out, uint64_t value, int bytes);
void putBE(std::vector<uint8_t> &out, uint64_t value, int bytes);

} // namespace qxtool

#endif
