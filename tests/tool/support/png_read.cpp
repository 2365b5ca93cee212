// libpng's reader with packed depths unpacked to one index per byte.
#include "tool/support/png_read.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>
#include <zlib.h>

#include "tool/support/tool_run.h"

namespace tooltest {
namespace {

// Only plain data across setjmp: libpng's errors longjmp back here.
bool readStream(std::FILE *file, PngContents &c) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when first called and non-zero when a libpng error jumps back, so the
    // branch below cleans up after both a failed info struct and a later read error. The null test
    // must come first, as no jump target is needed without an info struct.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // These are taken before any transformation is requested, so bitDepth stays the file's own
    // even though the pixels are unpacked below.
    c.width = png_get_image_width(png, info);
    c.height = png_get_image_height(png, info);
    c.bitDepth = png_get_bit_depth(png, info);
    c.colorType = png_get_color_type(png, info);
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) != 0) {
        for (int i = 0; i < count; ++i) {
            c.palette.push_back(entries[i].red);
            c.palette.push_back(entries[i].green);
            c.palette.push_back(entries[i].blue);
        }
    }
    png_bytep trans = nullptr;
    int transCount = 0;
    // For colour types without a palette libpng can report a tRNS chunk while leaving the alpha
    // array null, hence the second test.
    if (png_get_tRNS(png, info, &trans, &transCount, nullptr) != 0 && trans != nullptr)
        c.alpha.assign(trans, trans + transCount);
    png_int_32 offsetX = 0, offsetY = 0;
    int unit = 0;
    if (png_get_oFFs(png, info, &offsetX, &offsetY, &unit) != 0) c.offset = {true, offsetX, offsetY, unit};
    // Packing spreads 1, 2 and 4 bit samples over one byte each without scaling them.
    // png_read_update_info must follow, and the row size be asked only after it: a 1-bit row 13
    // pixels wide takes 2 bytes in the file but 13 here, and the buffer is sized by the latter.
    if (c.bitDepth < 8) png_set_packing(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    c.pixels.assign(rowBytes * c.height, 0);
    for (uint32_t y = 0; y < c.height; ++y) png_read_row(png, c.pixels.data() + y * rowBytes, nullptr);
    // Reading on to the end lets an error in the chunks after the image data fail the read too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

PngContents readPng(const std::string &path) {
    PngContents c;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return c;
    // When ok is false the other fields may be partly filled, since readStream writes them as it
    // goes.
    c.ok = readStream(file, c);
    std::fclose(file);
    return c;
}

std::vector<uint8_t> rgbaPixels(const PngContents &png) {
    std::vector<uint8_t> out;
    const size_t pixels = size_t(png.width) * png.height;
    out.reserve(pixels * 4);
    for (size_t p = 0; p < pixels; ++p) {
        switch (png.colorType) {
        case PNG_COLOR_TYPE_PALETTE: {
            const size_t i = png.pixels[p];
            // Tests the last of the entry's three bytes: with 4 entries (12 bytes) index 3 reaches
            // byte 11 and is known, index 4 would need byte 14 and comes out black.
            const bool known = 3 * i + 2 < png.palette.size();
            for (int c = 0; c < 3; ++c) out.push_back(known ? png.palette[3 * i + size_t(c)] : 0);
            out.push_back(i < png.alpha.size() ? png.alpha[i] : 255);
            break;
        }
        case PNG_COLOR_TYPE_RGB:
            out.insert(out.end(), &png.pixels[3 * p], &png.pixels[3 * p] + 3);
            out.push_back(255);
            break;
        // Whatever is neither palette nor RGB is taken as four bytes per pixel, as RGBA is.
        default: out.insert(out.end(), &png.pixels[4 * p], &png.pixels[4 * p] + 4); break;
        }
    }
    return out;
}

std::vector<PngChunk> pngChunks(const std::vector<uint8_t> &file) {
    static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<PngChunk> chunks;
    if (file.size() < sizeof signature || std::memcmp(file.data(), signature, sizeof signature) != 0) return chunks;
    // A chunk costs 12 bytes besides its data: length, type and CRC, four each. The CRC is stepped
    // over, not checked, and fewer than 12 bytes left at the end are ignored.
    for (size_t at = sizeof signature; at + 12 <= file.size();) {
        const size_t length = size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3];
        // The loop condition guarantees that the subtraction cannot wrap. One chunk that claims
        // more data than remains empties the whole result, not just its tail.
        if (length > file.size() - at - 12) return {};
        PngChunk c;
        c.type.assign(reinterpret_cast<const char *>(&file[at + 4]), 4);
        c.data.assign(file.begin() + std::ptrdiff_t(at + 8), file.begin() + std::ptrdiff_t(at + 8 + length));
        chunks.push_back(std::move(c));
        at += 12 + length;
    }
    return chunks;
}

std::vector<uint8_t> inflated(const std::vector<uint8_t> &stream) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    std::vector<uint8_t> out;
    uint8_t piece[1 << 16];
    z.next_in = const_cast<Bytef *>(stream.data());
    z.avail_in = uInt(stream.size());
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = piece;
        z.avail_out = sizeof piece;
        // Input that stops early makes inflate return an error once it can progress no further,
        // which ends the loop; only Z_STREAM_END lets the collected bytes out.
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), piece, piece + (sizeof piece - z.avail_out));
    }
    inflateEnd(&z);
    return result == Z_STREAM_END ? out : std::vector<uint8_t>{};
}

std::vector<uint8_t> inflatedImageData(const std::string &path) {
    std::vector<uint8_t> stream;
    // The chunks are joined before inflating because one zlib stream may be split between IDAT
    // chunks at any byte.
    for (const PngChunk &c : pngChunks(readBytes(path)))
        if (c.type == "IDAT") stream.insert(stream.end(), c.data.begin(), c.data.end());
    return inflated(stream);
}

std::vector<uint8_t> rowFilters(const std::vector<uint8_t> &data, size_t rowBytes, size_t height) {
    std::vector<uint8_t> filters;
    // Each row takes rowBytes + 1 bytes, filter byte first: with rowBytes 13 the filters sit at 0,
    // 14 and 28. Data that is too short gives fewer filters than height, so compare the count as
    // well.
    for (size_t y = 0; y < height && (y + 1) * (rowBytes + 1) <= data.size(); ++y) filters.push_back(data[y * (rowBytes + 1)]);
    return filters;
}

} // namespace tooltest
