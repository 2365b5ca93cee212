// The peers a host would pick instead of the reader: Wuffs (the fastest open
// GIF decoder), giflib, row by row and whole file, and stb_image (which also
// converts every frame to RGBA).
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

// Wuffs' GIF decoder, every frame into one reused canvas of palette
// indices (the buffers are kept from call to call, as a host would keep
// them, so a timed decode allocates nothing large).
uint64_t wuffsDecode(const uint8_t *data, size_t size, uint64_t *checksum);

// A frame's palette indices as a peer decodes them, one byte per pixel,
// de-interlaced (for the check).
struct PeerFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};
// Wuffs' frames, each cut from the canvas at its place.
bool wuffsFrames(const uint8_t *data, size_t size, std::vector<PeerFrame> *frames);

// giflib's frames, de-interlaced, one byte per pixel (for the check).
bool giflibFrames(const uint8_t *data, size_t size, std::vector<PeerFrame> *frames);

} // namespace bench

#endif
