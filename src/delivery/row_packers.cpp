// Row packers: pixel indices, one byte each, into 1, 4 or 8 bits per pixel.
#include <cstring>

#include "delivery.h"
#include "lzw_area.h"

namespace qxgif {

void packGIFrow1(const GIFsrc *source, uint8_t *out, uint32_t count) {
    const uint8_t *pixels = accumulator(source);
    const uint32_t whole = count / 8;
    for (uint32_t i = 0; i < whole; ++i) {
        const uint8_t *p = pixels + 8 * i;
        // Each pixel is masked to its bit, so a stale value never spills over.
        out[i] = uint8_t(((p[0] & 1u) << 7) | ((p[1] & 1u) << 6) | ((p[2] & 1u) << 5) | ((p[3] & 1u) << 4) |
                         ((p[4] & 1u) << 3) | ((p[5] & 1u) << 2) | ((p[6] & 1u) << 1) | (p[7] & 1u));
    }
    const uint32_t rest = count % 8;
    if (rest == 0) return;
    uint8_t byte = 0;
    for (uint32_t k = 0; k < rest; ++k) byte = uint8_t(byte | ((pixels[8 * whole + k] & 1u) << (7 - k)));
    out[whole] = uint8_t(byte & source->lastByteMask);
}

void packGIFrow4(const GIFsrc *source, uint8_t *out, uint32_t count) {
    const uint8_t *pixels = accumulator(source);
    const uint32_t whole = count / 2;
    for (uint32_t i = 0; i < whole; ++i) {
        out[i] = uint8_t(((pixels[2 * i] & 0x0Fu) << 4) | (pixels[2 * i + 1] & 0x0Fu));
    }
    if (count % 2 == 0) return;
    out[whole] = uint8_t(((pixels[2 * whole] & 0x0Fu) << 4) & source->lastByteMask);
}

void copyGIFrow8(const GIFsrc *source, uint8_t *out, uint32_t count) {
    if (count > 0) std::memcpy(out, accumulator(source), count);
}

} // namespace qxgif
