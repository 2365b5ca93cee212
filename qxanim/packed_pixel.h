// A palette index in a row as the reader packs it: 1, 4 or 8 bits a pixel,
// high bits first. Said once for every unit that unpacks rows.
#ifndef QXANIM_PACKED_PIXEL_H
#define QXANIM_PACKED_PIXEL_H

#include <cstdint>

namespace qxanim::detail {

// Palette index of pixel x of a packed row.
inline uint8_t packedPixel(const uint8_t *row, int32_t bitsPerPixel, int64_t x) {
    switch (bitsPerPixel) {
    case 1: return uint8_t((row[x / 8] >> (7 - x % 8)) & 1);
    case 4: return uint8_t(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
    default: return row[x];
    }
}

} // namespace qxanim::detail

#endif
