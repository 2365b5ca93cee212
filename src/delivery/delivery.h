// Image delivery: row packers, the LZW decoder and the row callback.
#ifndef QXGIF_DELIVERY_H
#define QXGIF_DELIVERY_H

#include "../source/gif_source.h"

namespace qxgif {

// Bits per pixel of the delivered rows for a frame of `frameBits` bits.
inline uint32_t deliveredBitsPerPixel(int32_t frameBits) {
    if (frameBits <= 1) return 1;
    return frameBits <= 4 ? 4 : 8;
}

// The packers, one for each delivered pixel format (PackRowFn).
void packGIFrow1(const uint8_t *pixels, uint8_t *out, uint32_t count, uint8_t lastByteMask);
void packGIFrow4(const uint8_t *pixels, uint8_t *out, uint32_t count, uint8_t lastByteMask);
void copyGIFrow8(const uint8_t *pixels, uint8_t *out, uint32_t count, uint8_t lastByteMask);

// Decodes the next row of the selected frame into rowBuffer. NoData when the
// data ran out before the row was complete (the buffer is then not written,
// but for the first pieces of a row wider than the decoder's limit).
Status decodeRow(GIFsrc *source, uint8_t *rowBuffer);

int32_t QXGIF_CALL readGIFrow(SrcImageBody *body, unsigned char *rowBuffer);

} // namespace qxgif

#endif
