// The image data of a PNG: held whole for libdeflate or streamed through
// zlib, rows filtered where a trial says it pays; libpng reads back the
// same rows either way.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "animation_file.h"
#include "png_image_data.h"
#include "tool/support/png_read.h"
#include "tool/support/tool_run.h"

using tooltest::ScratchDir;

namespace {

// PNG colour types the cases use: grey stands for palette indexes (one
// byte a pixel, no PLTE to write).
constexpr uint8_t GREY = 0, RGB = 2, RGBA = 6;

struct Picture {
    const char *name;
    uint8_t colourType;
    int pixelBytes;
    int32_t width, height;
    // A field that changes slowly, where filters pay; else runs of a few
    // colours in no order, as a GIF's palette makes them.
    bool smooth;
    std::vector<uint8_t> rows() const {
        static const uint8_t colours[6][4] = {{200, 30, 40, 255}, {12, 90, 250, 255}, {0, 0, 0, 0},
                                              {255, 255, 255, 255}, {90, 200, 20, 255}, {140, 70, 180, 255}};
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t run = (uint32_t(x / 4) * 2654435761u) ^ (uint32_t(y) * 40503u);
                for (int c = 0; c < pixelBytes; ++c) {
                    const double r = std::sqrt(double(x * x + 3 * y * y)) * (c + 1);
                    out.push_back(smooth ? uint8_t(int(r) % 256) : colours[(run >> 7) % 6][c]);
                }
            }
        }
        return out;
    }
    size_t rowBytes() const { return size_t(width) * size_t(pixelBytes); }
};

const Picture PICTURES[] = {
    {"indexes", GREY, 1, 37, 29, false},  {"one row", RGBA, 4, 50, 1, true}, {"smooth rgba", RGBA, 4, 90, 70, true},
    {"flat rgba", RGBA, 4, 90, 70, false}, {"smooth rgb", RGB, 3, 33, 200, true},
};

// The stream PngImageData makes of the picture.
std::vector<uint8_t> imageData(const Picture &p, int compression, int64_t wholeBytes) {
    qxtool::PngImageData data(compression, wholeBytes);
    std::vector<uint8_t> stream;
    const auto sink = [&](const uint8_t *d, size_t n) {
        stream.insert(stream.end(), d, d + n);
        return true;
    };
    const std::vector<uint8_t> rows = p.rows();
    EXPECT_TRUE(data.begin(p.rowBytes(), p.height, p.pixelBytes, p.colourType != GREY, sink)) << data.error();
    for (int32_t y = 0; y < p.height; ++y) EXPECT_TRUE(data.addRow(&rows[size_t(y) * p.rowBytes()])) << data.error();
    EXPECT_TRUE(data.finish()) << data.error();
    return stream;
}

void putChunk(std::vector<uint8_t> &file, const char *type, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    qxtool::putBE(file, data.size(), 4);
    file.insert(file.end(), body.begin(), body.end());
    qxtool::putBE(file, crc32(0, body.data(), uInt(body.size())), 4);
}

// The picture as libpng reads the PNG made around its image data.
std::vector<uint8_t> readBack(const Picture &p, const std::vector<uint8_t> &stream, const ScratchDir &dir) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    qxtool::putBE(ihdr, uint32_t(p.width), 4);
    qxtool::putBE(ihdr, uint32_t(p.height), 4);
    ihdr.insert(ihdr.end(), {8, p.colourType, 0, 0, 0});
    putChunk(file, "IHDR", ihdr);
    putChunk(file, "IDAT", stream);
    putChunk(file, "IEND", {});
    const std::string path = dir / "made.png";
    tooltest::writeBytes(path, file);
    const tooltest::PngContents png = tooltest::readPng(path);
    EXPECT_TRUE(png.ok);
    return png.pixels;
}

bool anyFiltered(const Picture &p, const std::vector<uint8_t> &stream) {
    for (uint8_t f : tooltest::rowFilters(tooltest::inflated(stream), p.rowBytes(), size_t(p.height)))
        if (f != 0) return true;
    return false;
}

} // namespace

// Whole (libdeflate) and streamed (zlib) at each end of the levels and at
// the default.
TEST(PngImageData, WholeAndStreamedPicturesReadBackAsGiven) {
    ScratchDir dir;
    for (const Picture &p : PICTURES) {
        for (const int compression : {0, 1, 6, 9}) {
            for (const int64_t wholeBytes : {qxtool::MAX_WHOLE_DATA_BYTES, int64_t(0)}) {
                SCOPED_TRACE(std::string(p.name) + " level " + std::to_string(compression) + (wholeBytes ? " whole" : " streamed"));
                EXPECT_EQ(readBack(p, imageData(p, compression, wholeBytes), dir), p.rows());
            }
        }
    }
}

// Filters only for true colour, held whole, and where they pay.
TEST(PngImageData, TrueColourRowsAreFilteredWhereItPays) {
    struct Case {
        const Picture &picture;
        int64_t wholeBytes;
        bool filtered;
    };
    const Case cases[] = {
        {PICTURES[2], qxtool::MAX_WHOLE_DATA_BYTES, true}, {PICTURES[4], qxtool::MAX_WHOLE_DATA_BYTES, true},
        {PICTURES[3], qxtool::MAX_WHOLE_DATA_BYTES, false}, {PICTURES[0], qxtool::MAX_WHOLE_DATA_BYTES, false},
        {PICTURES[2], 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.picture.name) + (c.wholeBytes ? " whole" : " streamed"));
        EXPECT_EQ(anyFiltered(c.picture, imageData(c.picture, qxtool::DEFAULT_PNG_COMPRESSION, c.wholeBytes)), c.filtered);
    }
}
