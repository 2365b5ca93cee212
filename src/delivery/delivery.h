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

// Packers: `count` pixels from the start of the row accumulator into `out`.
// A count that is not a whole number of bytes ends the row: its last byte is
// masked with lastByteMask.
void packGIFrow1(const GIFsrc *source, uint8_t *out, uint32_t count);
void packGIFrow4(const GIFsrc *source, uint8_t *out, uint32_t count);
void copyGIFrow8(const GIFsrc *source, uint8_t *out, uint32_t count);

// Zero-fills the work area once, so stale places read the same on every run.
void clearLZWarea(GIFsrc *source);
// Gives the decoder its starting state for minimum code size m; a size the
// decoder cannot hold marks the frame's data as ended.
void startLZWdecoder(GIFsrc *source, uint32_t minCodeSize);
// Decodes the next row into rowBuffer. False when the data ran out before
// the row was complete.
bool decodeGIFrow(GIFsrc *source, uint8_t *rowBuffer);

int32_t QXGIF_CALL readGIFrow(SrcImageBody *body, unsigned char *rowBuffer);

} // namespace qxgif

#endif
