// giflib reading a file held in memory, for the tests' reference decoder and
// the benchmark's peers alike.
#ifndef QXGIF_GIFLIB_MEMORY_INPUT_H
#define QXGIF_GIFLIB_MEMORY_INPUT_H

#include <gif_lib.h>

#include <cstddef>
#include <cstdint>

namespace gifmem {

struct MemoryInput {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

// DGifOpen over `input`, which must outlive the handle; null, with *error
// set, when giflib refuses the file. Close it with DGifCloseFile.
GifFileType *openInMemory(MemoryInput *input, int *error);

} // namespace gifmem

#endif
