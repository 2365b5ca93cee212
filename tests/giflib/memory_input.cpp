/*
 * A memory buffer is fed to giflib through its read callback, with the read position kept in the
 * caller's MemoryInput.
 */
#include "giflib/memory_input.h"

#include <algorithm>
#include <cstring>

namespace gifmem {
namespace {

int readFromMemory(GifFileType *gif, GifByteType *destination, int count) {
    auto *in = static_cast<MemoryInput *>(gif->UserData);
    // A negative count reads as 0, and near the end fewer bytes are returned.
    const size_t n = std::min(size_t(std::max(count, 0)), in->size - in->position);
    if (n > 0) std::memcpy(destination, in->data + in->position, n); // an empty file's data may be null
    in->position += n;
    return int(n);
}

} // namespace

GifFileType *openInMemory(MemoryInput *input, int *error) { return DGifOpen(input, readFromMemory, error); }

} // namespace gifmem
