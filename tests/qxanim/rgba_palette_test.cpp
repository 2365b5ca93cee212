// The palette of an RGBA picture: every colour once, the ones that are not
// opaque first, the smallest PNG depth, and rows packed at that depth that
// give back the pixels through the palette.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rgba_palette.h"

using qxanim::detail::RgbaPalette;

namespace {

// `count` distinct colours, pixel i of alpha `alphas[i % alphas.size()]`,
// repeated `runs` times each so that runs of one colour are met too.
std::vector<uint8_t> pixelsOf(size_t count, const std::vector<uint8_t> &alphas, size_t runs) {
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i < count; ++i)
        for (size_t r = 0; r < runs; ++r)
            rgba.insert(rgba.end(), {uint8_t(i), uint8_t(i * 7), uint8_t(i >> 8), alphas[i % alphas.size()]});
    return rgba;
}

// Pixel `x` of a row packed at `depth` bits from the high bits.
unsigned indexAt(const std::vector<uint8_t> &packed, int depth, int32_t x) {
    const int perByte = 8 / depth;
    const int shift = 8 - depth * (x % perByte + 1);
    return (packed[size_t(x / perByte)] >> shift) & ((1u << depth) - 1);
}

} // namespace

TEST(RgbaPalette, EveryColourOnceAtTheSmallestDepthTranslucentFirst) {
    struct Case {
        size_t colours;
        std::vector<uint8_t> alphas;
        size_t runs;
        int depth;
        size_t translucent; // entries with a tRNS alpha
    };
    const Case cases[] = {
        {1, {255}, 5, 1, 0},   {2, {255}, 1, 1, 0},        {3, {255, 0}, 2, 2, 1},
        {4, {255}, 1, 2, 0},   {5, {0, 255, 255}, 3, 4, 2}, {16, {255}, 1, 4, 0},
        {17, {255}, 1, 8, 0},  {256, {255, 128}, 1, 8, 128}, {200, {0}, 2, 8, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.colours) + " colours");
        const std::vector<uint8_t> rgba = pixelsOf(c.colours, c.alphas, c.runs);
        const int32_t width = int32_t(rgba.size() / 4);
        RgbaPalette palette;
        ASSERT_TRUE(palette.add(rgba.data(), size_t(width)));
        ASSERT_TRUE(palette.add(rgba.data(), size_t(width))); // colours met again add nothing
        palette.finish();
        EXPECT_EQ(palette.size(), c.colours);
        EXPECT_EQ(palette.bitDepth(), c.depth);
        const std::vector<uint8_t> rgb = palette.rgb(), alpha = palette.alpha();
        ASSERT_EQ(rgb.size(), 3 * c.colours);
        EXPECT_EQ(alpha.size(), c.translucent);
        for (uint8_t a : alpha) EXPECT_NE(a, 255);

        std::vector<uint8_t> packed((size_t(width) * size_t(c.depth) + 7) / 8);
        std::vector<uint8_t> indexes(static_cast<size_t>(width));
        palette.packRow(rgba.data(), width, packed.data());
        palette.indexRow(rgba.data(), width, indexes.data());
        for (int32_t x = 0; x < width; ++x) {
            const unsigned index = indexAt(packed, c.depth, x);
            ASSERT_EQ(index, indexes[size_t(x)]) << "pixel " << x;
            ASSERT_LT(index, c.colours);
            const uint8_t *pixel = rgba.data() + size_t(x) * 4;
            EXPECT_EQ(rgb[index * 3], pixel[0]);
            EXPECT_EQ(rgb[index * 3 + 1], pixel[1]);
            EXPECT_EQ(rgb[index * 3 + 2], pixel[2]);
            EXPECT_EQ(index < alpha.size() ? alpha[index] : 255, pixel[3]) << "pixel " << x;
        }
    }
}

TEST(RgbaPalette, MoreThan256ColoursAreRefused) {
    const std::vector<uint8_t> rgba = pixelsOf(257, {255}, 1);
    RgbaPalette palette;
    EXPECT_TRUE(palette.add(rgba.data(), 256));
    EXPECT_FALSE(palette.add(rgba.data(), 257));
    EXPECT_FALSE(palette.add(rgba.data(), 1)); // and stays refused
}
