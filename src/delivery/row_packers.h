// Row packers: pixel indices, one byte each, into the delivered pixel
// formats of 1, 4 or 8 bits per pixel.
#ifndef QXGIF_ROW_PACKERS_H
#define QXGIF_ROW_PACKERS_H

#include <cstdint>

namespace qxgif {

// Bits per pixel of the delivered rows for a frame of `frameBits` bits.
inline uint32_t deliveredBitsPerPixel(int32_t frameBits) {
    if (frameBits <= 1) return 1;
    return frameBits <= 4 ? 4 : 8;
}

// Packs `count` pixels, one byte each, into `out`; a count that is not a
// whole number of bytes ends the row, whose last byte is masked.
using PackRowFn = void (*)(const uint8_t *pixels, uint8_t *out, uint32_t count, uint8_t lastByteMask);

// One for each delivered pixel format.
void packGIFrow1(const uint8_t *pixels, uint8_t *out, uint32_t count, uint8_t lastByteMask);
void packGIFrow4(const uint8_t *pixels, uint8_t *out, uint32_t count, uint8_t lastByteMask);
void copyGIFrow8(const uint8_t *pixels, uint8_t *out, uint32_t count, uint8_t lastByteMask);

} // namespace qxgif

#endif
