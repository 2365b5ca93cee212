// Facts of the GIF format that the reader relies on and that the hosts
// around it (qxgif, the checked host, the benchmark) need too: said here
// once. Constants only; nothing to link.
#ifndef QXGIF_GIF_FORMAT_H
#define QXGIF_GIF_FORMAT_H

#include <cstdint>

namespace qxgif {

constexpr uint32_t GIF_HEADER_BYTES = 13;      // signature, version and logical screen descriptor
constexpr uint32_t IMAGE_DESCRIPTOR_BYTES = 9; // after the separator byte
constexpr uint8_t GIF_EXTENSION = 0x21;
constexpr uint8_t GIF_IMAGE_SEPARATOR = 0x2C;
constexpr uint8_t GIF_TRAILER = 0x3B;
// In the screen descriptor's and the image descriptor's flags.
constexpr uint8_t COLOR_TABLE_FLAG = 0x80;
constexpr uint8_t INTERLACE_FLAG = 0x40;
constexpr uint8_t COLOR_TABLE_SIZE_BITS = 0x07;

// Bytes of a colour table for its flags' size field: 3 x 2^(size + 1).
constexpr uint32_t colorTableBytes(uint8_t flags) { return 3u * (2u << (flags & COLOR_TABLE_SIZE_BITS)); }

// The four passes of an interlaced frame, in order: the first row of each
// and the step between its rows.
struct InterlacePass {
    uint32_t firstRow, step;
};
constexpr int32_t INTERLACE_PASS_COUNT = 4;
constexpr InterlacePass INTERLACE_PASSES[INTERLACE_PASS_COUNT] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

} // namespace qxgif

#endif
