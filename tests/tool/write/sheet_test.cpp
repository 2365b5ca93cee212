// --sheet: frames scaled down by a box filter to the cell size, and a long
// animation of large frames still fits the sheet's bounds.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/support/fixtures.h"
#include "tool/support/png_read.h"
#include "tool/support/tool_run.h"

using tooltest::qxgif;
using tooltest::readPng;
using tooltest::ScratchDir;

namespace {

constexpr uint32_t GAP = 4;
constexpr uint8_t GREY = 0x80;

std::vector<uint8_t> sheetPixel(const tooltest::PngContents &sheet, uint32_t x, uint32_t y) {
    const size_t at = (size_t(y) * sheet.width + x) * 3;
    return {sheet.pixels[at], sheet.pixels[at + 1], sheet.pixels[at + 2]};
}

} // namespace

// A 4 x 4 frame in cells of 2: each sheet pixel is the mean of a 2 x 2
// block, a transparent pixel counting as the sheet's grey.
TEST(Sheet, BoxFilterAveragesEachBlock) {
    ScratchDir dir;
    const std::vector<gifw::Rgb> palette = {{0, 0, 0}, {200, 100, 40}, {20, 60, 255}, {9, 9, 9}};
    gifw::GifBuilder b;
    b.start(4, 4, palette);
    tooltest::addControl(b, {true, 0, 0, 3, false}); // index 3 transparent
    gifw::Frame f;
    f.width = 4;
    f.height = 4;
    f.pixels = {0, 1, 2, 2,  //
                1, 1, 2, 2,  //
                0, 0, 3, 1,  //
                0, 1, 3, 3};
    b.frame(f);
    const tooltest::RunResult r =
        tooltest::convertFixture(dir / "box.gif", b.trailer().build(), {"--sheet", "--cell", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const tooltest::PngContents sheet = readPng(dir / "out/box-sheet.png");
    ASSERT_TRUE(sheet.ok);
    ASSERT_EQ(sheet.width, 2 + 2 * GAP);
    ASSERT_EQ(sheet.height, 2 + 2 * GAP);
    const auto mean = [&](std::vector<int> indexes) {
        std::vector<uint8_t> out;
        for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (int i : indexes) {
                const gifw::Rgb &rgb = palette[size_t(i)];
                sum += i == 3 ? GREY : c == 0 ? rgb.r : c == 1 ? rgb.g : rgb.b;
            }
            out.push_back(uint8_t((sum + 2) / 4));
        }
        return out;
    };
    EXPECT_EQ(sheetPixel(sheet, GAP, GAP), mean({0, 1, 1, 1}));
    EXPECT_EQ(sheetPixel(sheet, GAP + 1, GAP), mean({2, 2, 2, 2}));
    EXPECT_EQ(sheetPixel(sheet, GAP, GAP + 1), mean({0, 0, 0, 1}));
    EXPECT_EQ(sheetPixel(sheet, GAP + 1, GAP + 1), mean({3, 1, 3, 3}));
    EXPECT_EQ(sheetPixel(sheet, 0, 0), (std::vector<uint8_t>{GREY, GREY, GREY}));
}

// 300 frames of 640 x 400 at the default cell of 256 would need a sheet of
// 4684 pixels across: the cells shrink to 223 x 139 and it fits.
TEST(Sheet, LongAnimationOfLargeFramesFitsTheSheet) {
    ScratchDir dir;
    constexpr int FRAMES = 300;
    const std::vector<gifw::Rgb> palette = gifw::testPalette(4);
    gifw::GifBuilder b;
    b.start(640, 400, palette);
    for (int k = 0; k < FRAMES; ++k) {
        gifw::Frame f;
        f.width = 640;
        f.height = 400;
        f.pixels.assign(640 * 400, uint8_t(k % 4));
        b.frame(f);
    }
    const tooltest::RunResult r = tooltest::convertFixture(dir / "long.gif", b.trailer().build(), {"--sheet"});
    ASSERT_EQ(r.status, 0) << r.err;
    const tooltest::PngContents sheet = readPng(dir / "out/long-sheet.png");
    ASSERT_TRUE(sheet.ok);
    constexpr uint32_t COLUMNS = 18, ROWS = 17, CELL_W = 223, CELL_H = 139;
    EXPECT_EQ(sheet.width, COLUMNS * (CELL_W + GAP) + GAP);
    EXPECT_EQ(sheet.height, ROWS * (CELL_H + GAP) + GAP);
    EXPECT_LE(sheet.width, 4096u);
    for (int k = 0; k < FRAMES; ++k) {
        const uint32_t x = GAP + uint32_t(k) % COLUMNS * (CELL_W + GAP), y = GAP + uint32_t(k) / COLUMNS * (CELL_H + GAP);
        const gifw::Rgb &want = palette[size_t(k % 4)];
        for (const auto &[dx, dy] : {std::pair<uint32_t, uint32_t>{0, 0}, {CELL_W - 1, CELL_H - 1}})
            ASSERT_EQ(sheetPixel(sheet, x + dx, y + dy), (std::vector<uint8_t>{want.r, want.g, want.b})) << "frame " << k + 1;
        ASSERT_EQ(sheetPixel(sheet, x + CELL_W, y), (std::vector<uint8_t>{GREY, GREY, GREY})) << "frame " << k + 1;
    }
}
