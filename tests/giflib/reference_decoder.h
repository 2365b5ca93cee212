// giflib as the reference decoder: every frame of a file in memory, rows top
// to bottom, with the colour table that applies to it.
#ifndef QXGIF_TEST_REFERENCE_DECODER_H
#define QXGIF_TEST_REFERENCE_DECODER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace reference {

struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int colorCount = 0;           // 0: no table applies
    std::vector<uint8_t> colors;  // 3 bytes per entry
    std::vector<uint8_t> pixels;  // width x height
    int minCodeSize = 0;          // the frame's LZW data as the file holds it,
    std::vector<uint8_t> codes;   // its sub-blocks joined
};

struct Result {
    bool ok = false;              // giflib read the whole file
    std::string error;            // giflib's message otherwise
    int screenWidth = 0, screenHeight = 0;
    // The size the screen descriptor gives the global table (2 to 256
    // entries), read from the file's bytes: giflib keeps it only with a table.
    int screenTableEntries = 0;
    std::vector<Frame> frames;    // the frames giflib saved (all of them when ok)
    // An extension begins with its terminator (an empty sub-block): DGifSlurp
    // then reads the block after it as the extension's next sub-block, so
    // what it decoded is not the file's structure.
    bool extensionMisread = false;
};

Result decodeWithGiflib(const uint8_t *data, size_t size);
inline Result decodeWithGiflib(const std::vector<uint8_t> &bytes) { return decodeWithGiflib(bytes.data(), bytes.size()); }

// The pixels (width x height) of every image descriptor, summed, as giflib
// walks the file's blocks without decoding, up to where it stops: what
// decoding it whole would hold.
uint64_t declaredPixels(const uint8_t *data, size_t size);

} // namespace reference

#endif
