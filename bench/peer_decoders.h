// The peers a host would pick instead of the reader: giflib, row by row and
// whole file, and stb_image (which also converts every frame to RGBA).
#ifndef QXGIF_BENCH_PEER_DECODERS_H
#define QXGIF_BENCH_PEER_DECODERS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// giflib's DGifGetLine, every row of every frame into one reused buffer.
// Returns the pixels decoded (0 on failure) and adds to *checksum.
uint64_t giflibRowByRow(const uint8_t *data, size_t size, uint64_t *checksum);

// giflib's DGifSlurp: the whole file into giflib's own frame buffers.
uint64_t giflibSlurp(const uint8_t *data, size_t size, uint64_t *checksum);

// stb_image's stbi_load_gif_from_memory: every frame composed onto the
// screen and converted to RGBA.
uint64_t stbLoadGif(const uint8_t *data, size_t size, uint64_t *checksum);

// giflib's frames, de-interlaced, one byte per pixel (for the check).
struct GiflibFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};
bool giflibFrames(const uint8_t *data, size_t size, std::vector<GiflibFrame> *frames);

} // namespace bench

#endif
