// Writing PNG files, a row at a time, under a part name that becomes the
// real one when the file is complete: libpng writes the chunks, the image
// data comes from PngImageData (libdeflate, or zlib's stream for the
// largest pictures). libpng's own errors and warnings come back as text,
// for the tool's messages.
#ifndef QXGIF_TOOL_PNG_FILE_H
#define QXGIF_TOOL_PNG_FILE_H

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "atomic_files.h"
#include "png_image_data.h"

namespace qxtool {

enum class PngColour { Indexed, Rgb, Rgba };

// What the frames' PNGs are asked to be: indexed where the colours allow
// (Fit), always indexed, or always RGBA.
enum class ColourChoice { Fit, Indexed, Rgba };

struct PngHeader {
    int32_t width = 0, height = 0; // both above 0
    PngColour colour = PngColour::Indexed;
    int bitDepth = 8;              // indexed: 1, 2, 4 or 8, pixels packed from the high bits; else 8
    std::vector<uint8_t> palette;  // indexed: red, green, blue per entry, 1 to 1 << bitDepth entries
    std::vector<uint8_t> alpha;    // indexed: the alpha of the first entries (a tRNS chunk); the rest are opaque
    int32_t left = 0, top = 0;     // where the picture lies on a larger one: an oFFs chunk, in pixels, unless both are 0
    int compression = DEFAULT_PNG_COMPRESSION; // --compression's 0 to 9
};

// The alpha of a palette whose one transparent entry is `index`: none when
// the index is not within its `entries`.
std::vector<uint8_t> transparentEntryAlpha(int index, size_t entries);

class PngWriter {
public:
    explicit PngWriter(AtomicFiles &parts) : parts_(parts) {}
    ~PngWriter(); // an unfinished file is removed
    PngWriter(const PngWriter &) = delete;
    PngWriter &operator=(const PngWriter &) = delete;

    // Starts PATH (as PATH.part); false with error() set.
    bool begin(const std::string &path, const PngHeader &header);
    // One row, top to bottom: the packed indexed row, or 3 or 4 bytes a pixel.
    bool writeRow(const uint8_t *row);
    // Ends the file and gives it its name; false with error() set.
    bool finish();

    // Why the file could not be written: the system's reason, or libpng's.
    const std::string &error() const { return error_; }
    // What libpng warned about, if anything.
    const std::vector<std::string> &warnings() const { return warnings_; }

    // libpng's callbacks.
    void onError(const char *message);
    void onWarning(const char *message);
    void onWrite(const uint8_t *data, size_t length);

private:
    void abandon();
    bool startLibpng(const PngHeader &header);
    bool writeChunk(const char *type, const uint8_t *data, size_t size);
    bool dataFailed();

    AtomicFiles &parts_;
    std::string path_;
    std::FILE *file_ = nullptr;
    std::vector<char> buffer_; // file_'s
    void *png_ = nullptr, *info_ = nullptr;
    std::unique_ptr<PngImageData> data_;
    std::string error_;
    std::vector<std::string> warnings_;
};

} // namespace qxtool

#endif
