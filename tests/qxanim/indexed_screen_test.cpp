// Shown frames as indexes: through their RGBA palette they are the RGBA
// frames, on every corpus file; a screen of more than 256 colours stays
// RGBA, and one byte a pixel is what an indexed frame holds.
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "animation_kit.h"
#include "indexed_screen.h"
#include "screen_canvas.h"

namespace fs = std::filesystem;

// Checks the indexed form of a picture at two levels. The first test walks the corpus and compares
// each frame as plain RGBA and as indexes, both expanded by pixelsOf, so a palette in another
// order still passes as long as the colours agree. The second builds a canvas by hand and takes it
// from exactly 256 colours to 257, the point where indexing must be refused.
TEST(IndexedScreen, IndexedFramesAreTheRgbaFrames) {
    int indexed = 0, rgba = 0;
    for (const fs::path &gif : animtest::corpusFiles()) {
        // Two animations of the same file, so each is asked for its frames in plain order from 1
        // and neither call can disturb the state of the other.
        qxanim::Opened a = qxanim::Animation::open(gif.string()), b = qxanim::Animation::open(gif.string());
        if (!a) continue;
        SCOPED_TRACE(gif.filename().string());
        qxanim::ShowOptions asIndexes;
        asIndexes.indexed = true;
        qxanim::ShownFrame plain, indexes;
        for (int32_t n = 1; n <= a.animation->screen().frameCount; ++n) {
            if (a.animation->shown(n, plain) != qxanim::Status::ok) break;
            ASSERT_EQ(b.animation->shown(n, indexes, asIndexes), qxanim::Status::ok) << b.animation->error().text;
            EXPECT_EQ(plain.format, qxanim::PixelFormat::rgba);
            EXPECT_TRUE(animtest::pixelsOf(indexes) == animtest::pixelsOf(plain)) << "frame " << n;
            if (indexes.format == qxanim::PixelFormat::indexed) {
                EXPECT_EQ(indexes.stride, size_t(indexes.width));
                EXPECT_GE(indexes.paletteEntries, indexes.width > 0 && indexes.height > 0 ? 1 : 0);
                EXPECT_LE(indexes.paletteEntries, 256);
                ++indexed;
            } else {
                EXPECT_EQ(indexes.palette, nullptr);
                ++rgba;
            }
        }
    }
    // Both totals must be reached, or a corpus that yields few frames of one kind would pass with
    // hardly anything compared.
    EXPECT_GT(indexed, 1000);
    EXPECT_GT(rgba, 10); // frames of more than 256 colours
}

TEST(IndexedScreen, MoreThan256ColoursAreNotIndexes) {
    // 17 x 16 pixels of 256 colours, then one pixel of another drawn over.
    qxanim::detail::ScreenCanvas canvas(17, 16);
    qxanim::detail::FrameInfo frame;
    frame.width = 17;
    frame.height = 16;
    frame.bitsPerPixel = 8;
    for (int i = 0; i < 256; ++i) frame.palette.insert(frame.palette.end(), {uint8_t(i), uint8_t(255 - i), 7});
    qxanim::detail::FrameLayer layer;
    layer.make(frame, 17, 16);
    std::vector<uint8_t> row(17);
    for (int32_t y = 0; y < 16; ++y) {
        // The cast wraps at 256: the 272 pixels use every index once and 0 to 15 twice. The last
        // pixel, 15 * 17 + 16 = 271, becomes index 15, which row 0 also holds.
        for (int32_t x = 0; x < 17; ++x) row[size_t(x)] = uint8_t(y * 17 + x);
        layer.row(y, row.data(), false);
    }
    canvas.draw(layer, qxanim::NO_TRANSPARENCY);
    qxanim::detail::IndexedScreen indexed;
    ASSERT_TRUE(indexed.make(canvas));
    EXPECT_EQ(indexed.entries(), 256);
    qxanim::detail::FrameInfo dot;
    dot.left = 16;
    dot.top = 15;
    dot.width = dot.height = 1;
    dot.bitsPerPixel = 8;
    // No palette entry above has a blue of 3, and the pixel drawn over shares its colour with
    // another, so none is lost and the count becomes 257.
    dot.palette = {1, 2, 3};
    qxanim::detail::FrameLayer dotLayer;
    dotLayer.make(dot, 17, 16);
    const uint8_t zero = 0;
    dotLayer.row(0, &zero, false);
    canvas.draw(dotLayer, qxanim::NO_TRANSPARENCY);
    EXPECT_FALSE(indexed.make(canvas));
}
