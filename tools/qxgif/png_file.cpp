// PNG output: libpng's writer with its errors caught by setjmp, and the
// temporary-file-then-rename step that keeps failed writes invisible.
#include "png_file.h"

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <png.h>

namespace qxtool {
namespace {

// Writes a picture as a PNG that takes its final name only once it is complete. writePng has
// validPicture check the fields, lets writeStream encode into a file with this suffix, closes it
// and renames it to the target path. A failure after the file is opened removes it and returns
// false.
constexpr const char *PARTIAL_SUFFIX = ".part";

// Only plain data lives in this frame across setjmp: libpng's errors
// longjmp back here.
bool writeStream(std::FILE *file, const PngPicture &p) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 when first called and nonzero when a later libpng error jumps back, so this
    // branch cleans up for those errors as well as for a failed info struct.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    const int colorType = p.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), p.bitDepth, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (p.indexed) {
        png_color entries[PNG_MAX_PALETTE_LENGTH] = {};
        const size_t count = p.palette.size() / 3;
        for (size_t i = 0; i < count && i < PNG_MAX_PALETTE_LENGTH; ++i) {
            entries[i].red = p.palette[3 * i];
            entries[i].green = p.palette[3 * i + 1];
            entries[i].blue = p.palette[3 * i + 2];
        }
        png_set_PLTE(png, info, entries, int(count));
    }
    png_write_info(png, info);
    // The row offset is computed in size_t, so a large picture does not overflow 32-bit
    // arithmetic.
    for (int32_t y = 0; y < p.height; ++y) png_write_row(png, p.rows + size_t(y) * p.rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool validPicture(const PngPicture &p) {
    if (p.width <= 0 || p.height <= 0 || p.rows == nullptr) return false;
    if (!p.indexed) return p.bitDepth == 8;
    if (p.bitDepth != 1 && p.bitDepth != 4 && p.bitDepth != 8) return false;
    const size_t entries = p.palette.size() / 3;
    // The depth was limited above, so the shift is in range. Depth 4 allows 1 to 16 entries, that
    // is up to 48 palette bytes.
    return entries >= 1 && entries <= (size_t(1) << p.bitDepth);
}

} // namespace

bool writePng(const std::string &path, const PngPicture &picture) {
    if (!validPicture(picture)) return false;
    const std::string partial = path + PARTIAL_SUFFIX;
    std::FILE *file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = writeStream(file, picture);
    // Closed whether or not the writing succeeded, and checked before the rename, because buffered
    // bytes may fail to reach the disk only now.
    const bool closed = std::fclose(file) == 0;
    std::error_code error;
    if (written && closed) {
        std::filesystem::rename(partial, path, error);
        if (!error) return true;
    }
    std::filesystem::remove(partial, error);
    return false;
}

} // namespace qxtool
