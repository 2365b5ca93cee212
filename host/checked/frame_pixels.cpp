// Unpacking a driven frame's rows into one byte per pixel.
#include <cstdint>
#include <vector>

#include "host.h"

namespace host {

// Unpacks a frame's packed rows into width x height bytes, rows in number order, and gives an
// empty vector when a size is not positive or the bit depth is not 1, 4 or 8.
std::vector<uint8_t> DrivenFrame::pixels() const {
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0 || rowBytes <= 0) return out;
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8) return out;
    const size_t w = size_t(width), h = size_t(height), rb = size_t(rowBytes);
    out.assign(w * h, 0);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            const size_t bit = x * size_t(bitsPerPixel);
            const size_t at = y * rb + bit / 8;
            if (bit / 8 >= rb || at >= packed.size()) continue; // outside the packed rows: 0
            const uint8_t byte = packed[at];
            uint8_t value;
            switch (bitsPerPixel) {
            // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 of its row and
            // shifts by 7 - 2 = 5.
            case 1: value = uint8_t((byte >> (7 - x % 8)) & 1); break;
            case 4: value = uint8_t(x % 2 == 0 ? byte >> 4 : byte & 0x0F); break;
            default: value = byte; break;
            }
            out[y * w + x] = value;
        }
    }
    return out;
}

} // namespace host
