// Files written by giflib's encoder, read back through our reader: every
// frame's geometry, pixel format, palette and pixels must be what giflib was
// given. giflib's codes, widths and block layout come from a separate
// implementation, so this catches faults that our own writer would mirror.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "host.h"
#include "gif_writer.h"
#include "support/safe_run.h"

namespace {

using gifw::Bytes;
using gifw::Rgb;

constexpr int GIFLIB_COLOR_RESOLUTION = 8;
constexpr int LAYOUT_PLAIN = 1;
constexpr int LAYOUT_INTERLACED = 2;

struct Image {
    int left = 0, top = 0, width = 1, height = 1;
    bool interlaced = false;
    std::vector<Rgb> localTable; // empty: the global table
    Bytes pixels;                // rows top to bottom
};

struct Extension {
    int code;
    Bytes data;
};

struct Picture {
    int width = 1, height = 1;
    std::vector<Rgb> globalTable; // empty: none
    std::vector<Image> images;
    std::vector<Extension> extensionsBefore; // written before every image
};

int writeToMemory(GifFileType *gif, const GifByteType *bytes, int count) {
    auto *out = static_cast<Bytes *>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// giflib copies the map it is given; null for an empty table.
ColorMapObject *makeMap(const std::vector<Rgb> &table) {
    if (table.empty()) return nullptr;
    std::vector<GifColorType> colours(table.size());
    for (size_t i = 0; i < table.size(); ++i) colours[i] = {table[i].r, table[i].g, table[i].b};
    return GifMakeMapObject(int(table.size()), colours.data());
}

bool putImage(GifFileType *gif, const Image &image) {
    ColorMapObject *map = makeMap(image.localTable);
    if (map == nullptr && gif->Image.ColorMap != nullptr) {
        // giflib 5.2 drops the previous image's map without freeing it when
        // the next image has none.
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    const bool described = EGifPutImageDesc(gif, image.left, image.top, image.width, image.height,
                                            image.interlaced, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!described) return false;
    // giflib writes rows in the order it is given them, so an interlaced
    // image is handed over in storage order. EGifPutLine masks the line in
    // place: it gets a copy.
    std::vector<int> rows;
    if (image.interlaced) {
        rows = gifw::interlacedRowOrder(image.height);
    } else {
        for (int r = 0; r < image.height; ++r) rows.push_back(r);
    }
    Bytes line(size_t(image.width));
    for (int r : rows) {
        std::memcpy(line.data(), image.pixels.data() + size_t(r) * size_t(image.width), line.size());
        if (EGifPutLine(gif, line.data(), image.width) != GIF_OK) return false;
    }
    return true;
}

// The picture as giflib encodes it; empty with a failure recorded when
// giflib refuses it.
Bytes encodeWithGiflib(const Picture &picture) {
    Bytes out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, writeToMemory, &error);
    if (gif == nullptr) {
        ADD_FAILURE() << "EGifOpen: " << GifErrorString(error);
        return {};
    }
    EGifSetGifVersion(gif, true);
    ColorMapObject *global = makeMap(picture.globalTable);
    bool ok = EGifPutScreenDesc(gif, picture.width, picture.height, GIFLIB_COLOR_RESOLUTION, 0, global) == GIF_OK;
    GifFreeMapObject(global);
    for (const Image &image : picture.images) {
        for (const Extension &e : picture.extensionsBefore)
            ok = ok && EGifPutExtension(gif, e.code, int(e.data.size()), e.data.data()) == GIF_OK;
        ok = ok && putImage(gif, image);
    }
    if (!ok) ADD_FAILURE() << "giflib encoder: " << GifErrorString(gif->Error);
    if (EGifCloseFile(gif, &error) != GIF_OK) {
        ADD_FAILURE() << "EGifCloseFile: " << GifErrorString(error);
        ok = false;
    }
    return ok ? out : Bytes{};
}

enum class Pattern { Flat, Noise, Runs };

Bytes makePixels(Pattern pattern, int width, int height, int colours, uint32_t seed = 7) {
    Bytes pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i) {
        switch (pattern) {
        case Pattern::Flat: pixels[i] = uint8_t(colours / 2); break;
        case Pattern::Noise:
            seed = seed * 1664525u + 1013904223u;
            pixels[i] = uint8_t((seed >> 24) % uint32_t(colours));
            break;
        // Long runs make long strings, which cross rows in narrow frames and
        // fill the row accumulator in wide ones.
        case Pattern::Runs: pixels[i] = uint8_t((i / 1500 + i / 7 % 2) % size_t(colours)); break;
        }
    }
    return pixels;
}

Picture onePicture(int width, int height, int colours, Bytes pixels, bool interlaced = false) {
    Picture p;
    p.width = width;
    p.height = height;
    p.globalTable = gifw::testPalette(colours);
    Image image;
    image.width = width;
    image.height = height;
    image.interlaced = interlaced;
    image.pixels = std::move(pixels);
    p.images.push_back(std::move(image));
    return p;
}

// A clean run of the reader that delivered frames; failures recorded.
host::DriveResult driveClean(const Bytes &file) {
    host::DriveResult result = host::drive(file);
    EXPECT_TRUE(result.opened);
    safety::expectSafeRun(result);
    return result;
}

int deliveredBits(int paletteEntries) {
    if (paletteEntries <= 2) return 1;
    if (paletteEntries <= 16) return 4;
    return 8;
}

Bytes paletteBytes(const std::vector<Rgb> &table) {
    Bytes bytes;
    for (const Rgb &c : table) bytes.insert(bytes.end(), {c.r, c.g, c.b});
    return bytes;
}

// Everything an image object and its rows say about one frame, against the
// image giflib was given (and the table it used).
void expectFrame(const host::DrivenFrame &f, const Image &image, const std::vector<Rgb> &table) {
    EXPECT_EQ(f.left, image.left);
    EXPECT_EQ(f.top, image.top);
    EXPECT_EQ(f.right, image.left + image.width);
    EXPECT_EQ(f.bottom, image.top + image.height);
    EXPECT_EQ(f.cornerLeft, image.left);
    EXPECT_EQ(f.cornerBottom, image.top + image.height);
    EXPECT_EQ(f.width, image.width);
    EXPECT_EQ(f.height, image.height);
    EXPECT_EQ(f.layout, image.interlaced ? LAYOUT_INTERLACED : LAYOUT_PLAIN);
    const int bits = deliveredBits(int(table.size()));
    EXPECT_EQ(f.bitsPerPixel, bits);
    EXPECT_EQ(f.rowBytes, (image.width * bits + 7) / 8);
    EXPECT_EQ(f.paletteKind, table.size() == 2 ? PALETTE_BILEVEL : PALETTE_COLOR);
    EXPECT_EQ(f.paletteEntries, 1 << bits);
    const Bytes expectedEntries = paletteBytes(table);
    ASSERT_GE(f.palette.size(), expectedEntries.size());
    EXPECT_EQ(Bytes(f.palette.begin(), f.palette.begin() + ptrdiff_t(expectedEntries.size())), expectedEntries);
    std::vector<int32_t> order;
    if (image.interlaced) {
        for (int r : gifw::interlacedRowOrder(image.height)) order.push_back(r);
    } else {
        for (int r = 0; r < image.height; ++r) order.push_back(r);
    }
    EXPECT_EQ(f.rowOrder, order);
    // Whole-vector comparison, but only a count of differences in the
    // message: frames here reach millions of pixels.
    const Bytes got = f.pixels();
    ASSERT_EQ(got.size(), image.pixels.size());
    size_t differences = 0, first = got.size();
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != image.pixels[i]) {
            if (differences++ == 0) first = i;
        }
    }
    EXPECT_EQ(differences, 0u) << "first at pixel " << first << " (row " << first / size_t(image.width)
                               << ", column " << first % size_t(image.width) << ")";
}

void expectSinglePicture(const Picture &picture) {
    const Bytes file = encodeWithGiflib(picture);
    ASSERT_FALSE(file.empty());
    const host::DriveResult result = driveClean(file);
    EXPECT_EQ(result.info.frameCount, 1);
    EXPECT_EQ(result.info.screenWidth, picture.width);
    EXPECT_EQ(result.info.screenHeight, picture.height);
    ASSERT_EQ(result.frames.size(), 1u);
    expectFrame(result.frames[0], picture.images[0], picture.globalTable);
}

struct Size {
    int width, height;
};

void PrintTo(const Size &s, std::ostream *os) { *os << s.width << "x" << s.height; }

// Around the byte boundaries of the packers, the longest string (4096),
// the accumulator's 5122 pixels, and beyond.
const Size SIZES[] = {
    {1, 1}, {2, 3}, {7, 5}, {8, 8}, {9, 10}, {1, 300}, {255, 1}, {1033, 4},
    {4097, 2}, {5121, 2}, {5122, 2}, {5123, 2}, {5130, 3}, {7000, 3}, {10245, 2},
};

class GiflibEncodedSize : public ::testing::TestWithParam<Size> {};

TEST_P(GiflibEncodedSize, DecodesAtEveryPixelFormat) {
    const Size s = GetParam();
    for (int colours : {2, 16, 256}) {
        for (Pattern pattern : {Pattern::Noise, Pattern::Runs, Pattern::Flat}) {
            SCOPED_TRACE(testing::Message() << colours << " colours, pattern " << int(pattern));
            expectSinglePicture(onePicture(s.width, s.height, colours, makePixels(pattern, s.width, s.height, colours)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GiflibEncodedSize, ::testing::ValuesIn(SIZES),
                         [](const ::testing::TestParamInfo<Size> &paramInfo) {
                             return std::to_string(paramInfo.param.width) + "x" + std::to_string(paramInfo.param.height);
                         });

constexpr int LARGE_SIDE = 3000;

TEST(GiflibEncodedLarge, FlatPicture) {
    expectSinglePicture(onePicture(LARGE_SIDE, LARGE_SIDE, 256, makePixels(Pattern::Flat, LARGE_SIDE, LARGE_SIDE, 256)));
}

TEST(GiflibEncodedLarge, NoisePicture) {
    expectSinglePicture(onePicture(LARGE_SIDE, LARGE_SIDE, 256, makePixels(Pattern::Noise, LARGE_SIDE, LARGE_SIDE, 256)));
}

// Every table size: 1 bit per pixel for 2 entries, 4 for 4 to 16, 8 for 32
// to 256, with the table's entries at the front of the object palette. The
// odd width leaves a partial last byte in the packed formats.
TEST(GiflibEncodedPalette, EveryTableSize) {
    constexpr int width = 37, height = 11;
    for (int colours = 2; colours <= 256; colours *= 2) {
        SCOPED_TRACE(testing::Message() << colours << " colours");
        expectSinglePicture(onePicture(width, height, colours, makePixels(Pattern::Noise, width, height, colours)));
    }
}

TEST(GiflibEncodedInterlace, EveryPassShape) {
    constexpr int width = 23;
    for (int height : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 16, 17, 100}) {
        for (int colours : {2, 16, 256}) {
            SCOPED_TRACE(testing::Message() << height << " rows, " << colours << " colours");
            expectSinglePicture(
                onePicture(width, height, colours, makePixels(Pattern::Noise, width, height, colours), true));
        }
    }
}

TEST(GiflibEncodedInterlace, WideFrame) {
    constexpr int width = 6000, height = 11;
    expectSinglePicture(onePicture(width, height, 256, makePixels(Pattern::Runs, width, height, 256), true));
}

// Four frames at offsets within the screen: the global table, local tables
// of several sizes (one of them 2 entries, one larger than the global one),
// interlacing, and extensions before every frame that the reader skips.
TEST(GiflibEncodedFrames, LocalTablesAndOffsets) {
    Picture p;
    p.width = 64;
    p.height = 48;
    p.globalTable = gifw::testPalette(8);
    p.extensionsBefore = {{GRAPHICS_EXT_FUNC_CODE, {0x04, 0x0A, 0x00, 0x03}},
                          {COMMENT_EXT_FUNC_CODE, {'f', 'r', 'a', 'm', 'e'}}};
    auto image = [](int left, int top, int width, int height, bool interlaced, int localEntries, uint32_t seed) {
        Image i;
        i.left = left;
        i.top = top;
        i.width = width;
        i.height = height;
        i.interlaced = interlaced;
        if (localEntries > 0) {
            // Reversed ramps, so a frame that took the global table shows.
            i.localTable = gifw::testPalette(localEntries);
            std::reverse(i.localTable.begin(), i.localTable.end());
        }
        i.pixels = makePixels(Pattern::Noise, width, height, localEntries > 0 ? localEntries : 8, seed);
        return i;
    };
    p.images = {image(0, 0, 64, 48, false, 0, 1), image(5, 7, 20, 10, false, 4, 2),
                image(30, 20, 17, 13, true, 256, 3), image(63, 47, 1, 1, false, 2, 4),
                image(1, 2, 9, 9, true, 0, 5)};

    const Bytes file = encodeWithGiflib(p);
    ASSERT_FALSE(file.empty());
    const host::DriveResult result = driveClean(file);
    EXPECT_EQ(result.info.frameCount, int32_t(p.images.size()));
    EXPECT_EQ(result.info.paletteKind, PALETTE_COLOR);
    const std::vector<int32_t> kinds = {OBJ_IMAGE, OBJ_FRAME, OBJ_IMAGE, OBJ_FRAME, OBJ_IMAGE,
                                        OBJ_FRAME, OBJ_IMAGE, OBJ_FRAME, OBJ_IMAGE, OBJ_END};
    EXPECT_EQ(result.objectKinds, kinds);
    ASSERT_EQ(result.frames.size(), p.images.size());
    for (size_t i = 0; i < p.images.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        EXPECT_EQ(result.frames[i].frameNumber, int32_t(i + 1));
        const Image &written = p.images[i];
        expectFrame(result.frames[i], written, written.localTable.empty() ? p.globalTable : written.localTable);
    }
}

} // namespace
