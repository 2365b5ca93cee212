// Reading PNGs back with libpng, to check what the tool wrote.
#ifndef QXGIF_TOOL_TEST_PNG_READ_H
#define QXGIF_TOOL_TEST_PNG_READ_H

#include <cstdint>
#include <string>
#include <vector>

namespace tooltest {

// An oFFs chunk.
struct PngOffset {
    bool present = false;
    int32_t x = 0, y = 0;
    int unit = 0;
    bool operator==(const PngOffset &o) const {
        return present == o.present && x == o.x && y == o.y && unit == o.unit;
    }
};

struct PngContents {
    bool ok = false;
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = 0; // as in the file's header
    std::vector<uint8_t> palette;    // red, green, blue per PLTE entry
    std::vector<uint8_t> alpha;      // the tRNS chunk's alpha per entry, when there is one
    PngOffset offset;
    // Indexed: one palette index per pixel; RGB, RGBA: three or four bytes per pixel.
    std::vector<uint8_t> pixels;
};

PngContents readPng(const std::string &path);

// The pixels as red, green, blue, alpha: indexed ones through the palette
// and tRNS (entries beyond it opaque).
std::vector<uint8_t> rgbaPixels(const PngContents &png);

// The chunks of a PNG or APNG file as they follow one another; empty when
// the bytes are not a PNG's.
struct PngChunk {
    std::string type;
    std::vector<uint8_t> data;
};
std::vector<PngChunk> pngChunks(const std::vector<uint8_t> &file);

// A zlib stream inflated (each row after its filter type byte, for image
// data); empty when it is not a whole stream.
std::vector<uint8_t> inflated(const std::vector<uint8_t> &stream);

// The image data of a plain PNG file: its IDAT chunks' stream, inflated.
std::vector<uint8_t> inflatedImageData(const std::string &path);

// The filter type byte of each of `height` rows of `rowBytes` bytes.
std::vector<uint8_t> rowFilters(const std::vector<uint8_t> &data, size_t rowBytes, size_t height);

} // namespace tooltest

#endif
