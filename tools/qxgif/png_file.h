// Writing PNG files through libpng.
#ifndef QXGIF_TOOL_PNG_FILE_H
#define QXGIF_TOOL_PNG_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qxtool {

struct PngPicture {
    int32_t width = 0, height = 0;  // both above 0
    bool indexed = true;            // indexed colour, else 8-bit RGB
    int bitDepth = 8;               // indexed: 1, 4 or 8, pixels packed from the high bits
    std::vector<uint8_t> palette;   // indexed: red, green, blue per entry, at most 1 << bitDepth
    const uint8_t *rows = nullptr;  // height rows
    size_t rowBytes = 0;            // distance between rows, at least the packed row
};

// Writes through a temporary file beside `path` that is renamed at the end,
// so a failed write leaves no partial file and nothing earlier is touched.
// False when the file cannot be written.
bool writePng(const std::string &path, const PngPicture &picture);

} // namespace qxtool

#endif
