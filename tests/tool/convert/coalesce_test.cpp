// Transparency kept in the PNGs, and --coalesce: each frame as a viewer
// shows it, the screen composed with every disposal method.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "tool/support/fixtures.h"
#include "tool/support/png_read.h"
#include "tool/support/tool_run.h"

using tooltest::qxgif;
using tooltest::readPng;
using tooltest::ScratchDir;

namespace {

constexpr size_t RGBA = 4;

std::string frameName(const std::string &stem, size_t number) {
    char name[64];
    std::snprintf(name, sizeof name, "out/%s-%03zu.png", stem.c_str(), number);
    return name;
}

// The screen of the fixture after each frame, composed the plain way: a
// transparent start, opaque pixels drawn, then disposal 2 clears the
// frame's rectangle and 3 puts back the screen from before the frame.
std::vector<std::vector<uint8_t>> composedScreens(const tooltest::Fixture &f, int width, int height) {
    std::vector<uint8_t> screen(size_t(width * height) * RGBA, 0);
    std::vector<std::vector<uint8_t>> shown;
    for (size_t k = 0; k < f.frames.size(); ++k) {
        const gifw::Frame &frame = f.frames[k].frame;
        const tooltest::FixtureControl &c = f.controls[k];
        const std::vector<uint8_t> before = screen;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                const int sx = frame.left + x, sy = frame.top + y;
                const uint8_t index = frame.pixels[size_t(y * frame.width + x)];
                if (sx >= width || sy >= height || index == c.transparent) continue;
                const gifw::Rgb &rgb = f.frames[k].palette[index];
                uint8_t *p = &screen[size_t(sy * width + sx) * RGBA];
                p[0] = rgb.r, p[1] = rgb.g, p[2] = rgb.b, p[3] = 255;
            }
        }
        shown.push_back(screen);
        if (c.disposal == 3) screen = before;
        if (c.disposal != 2) continue;
        for (int y = frame.top; y < std::min(height, frame.top + frame.height); ++y)
            for (int x = frame.left; x < std::min(width, frame.left + frame.width); ++x)
                std::fill_n(&screen[size_t(y * width + x) * RGBA], RGBA, 0);
    }
    return shown;
}

const uint8_t *pixelAt(const std::vector<uint8_t> &rgba, int width, int x, int y) {
    return &rgba[size_t(y * width + x) * RGBA];
}

} // namespace

TEST(Transparency, TransparentIndexBecomesATrnsEntry) {
    ScratchDir dir;
    const tooltest::Fixture f = tooltest::disposalAnimationGif();
    const tooltest::RunResult r = tooltest::convertFixture(dir / "anim.gif", f.bytes);
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t k = 0; k < f.frames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        const tooltest::PngContents png = readPng(dir / frameName("anim", k + 1));
        ASSERT_TRUE(png.ok);
        const int t = f.controls[k].transparent;
        if (t < 0) {
            EXPECT_TRUE(png.alpha.empty());
            continue;
        }
        // Entries up to the transparent one: opaque, but for it.
        std::vector<uint8_t> want(size_t(t) + 1, 255);
        want[size_t(t)] = 0;
        EXPECT_EQ(png.alpha, want);
    }
}

TEST(Coalesce, EveryDisposalMethodAsAViewerShowsIt) {
    ScratchDir dir;
    const tooltest::Fixture f = tooltest::disposalAnimationGif();
    const tooltest::RunResult r = tooltest::convertFixture(dir / "anim.gif", f.bytes, {"--coalesce"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::vector<uint8_t>> screens = composedScreens(f, 10, 8);
    std::vector<std::vector<uint8_t>> written;
    for (size_t k = 0; k < f.frames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        const tooltest::PngContents png = readPng(dir / frameName("anim", k + 1));
        ASSERT_TRUE(png.ok);
        // Four colours and the transparent screen fit a palette.
        EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_PALETTE);
        ASSERT_EQ(png.width, 10u);
        ASSERT_EQ(png.height, 8u);
        EXPECT_EQ(tooltest::rgbaPixels(png), screens[k]);
        written.push_back(tooltest::rgbaPixels(png));
    }
    ASSERT_EQ(written.size(), 5u);
    // By hand, where each method shows. Frame 2 (transparent index 0) lets
    // frame 1 show through its 0 pixels.
    const gifw::Frame &second = f.frames[1].frame;
    for (int y = 0; y < second.height; ++y) {
        for (int x = 0; x < second.width; ++x) {
            if (second.pixels[size_t(y * second.width + x)] != 0) continue;
            const uint8_t *shown = pixelAt(written[1], 10, 1 + x, 1 + y);
            EXPECT_TRUE(std::equal(shown, shown + 4, pixelAt(written[0], 10, 1 + x, 1 + y))) << x << "," << y;
        }
    }
    // Frame 2 went back to the background: its rectangle is transparent
    // where frame 3 does not cover it.
    EXPECT_EQ(pixelAt(written[2], 10, 1, 1)[3], 0);
    EXPECT_EQ(pixelAt(written[2], 10, 3, 2)[3], 0);
    // Frame 3 restored the screen before it: frame 1 shows again at (6, 4).
    EXPECT_TRUE(std::equal(pixelAt(written[3], 10, 6, 4), pixelAt(written[3], 10, 6, 4) + 4, pixelAt(written[0], 10, 6, 4)));
    // Frame 4 is cut to the screen: its visible 2 x 2 corner is drawn.
    EXPECT_EQ(pixelAt(written[3], 10, 9, 7)[3], 255);
}

// A frame cut short: the rows it lost are not drawn, the screen before it shows.
TEST(Coalesce, MissingRowsLeaveTheScreenBelowThem) {
    ScratchDir dir;
    gifw::GifBuilder b;
    b.start(16, 12, gifw::testPalette(16));
    gifw::Frame under;
    under.width = 16;
    under.height = 12;
    under.pixels.assign(16 * 12, 5);
    b.frame(under);
    const size_t secondStart = b.bytes().size();
    gifw::Frame over = under;
    over.pixels = tooltest::patternPixels(16, 12, 16, 3);
    over.blockSize = 8;
    b.frame(over);
    const size_t secondEnd = b.bytes().size();
    gifw::Bytes bytes = b.build();
    bytes.resize((secondStart + secondEnd) / 2);
    const tooltest::RunResult r = tooltest::convertFixture(dir / "cut.gif", bytes, {"--coalesce"});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.errLines().size(), 1u) << r.err;
    const std::string line = r.errLines()[0];
    const std::string marker = "rows from ";
    ASSERT_NE(line.find(marker), std::string::npos) << line;
    const int firstMissing = std::stoi(line.substr(line.find(marker) + marker.size()));
    const tooltest::PngContents png = readPng(dir / "out/cut-002.png");
    ASSERT_TRUE(png.ok);
    const std::vector<uint8_t> rgba = tooltest::rgbaPixels(png);
    const gifw::Rgb five = gifw::testPalette(16)[5];
    for (int y = firstMissing; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            const uint8_t *p = pixelAt(rgba, 16, x, y);
            ASSERT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{five.r, five.g, five.b, 255})) << x << "," << y;
        }
    }
}

// A logical screen with no pixels grows to the frames' extent, with a note;
// on a screen with pixels a frame outside it is cut.
TEST(Coalesce, ScreenTooSmallGrowsToTheFramesWithANote) {
    ScratchDir dir;
    struct Case {
        const char *name;
        uint16_t screenWidth, screenHeight;
        uint16_t left, top;         // of the second frame, 3 x 2
        uint32_t width, height;     // of the canvas
        bool note;
    };
    const Case cases[] = {{"empty", 0, 0, 2, 1, 5, 3, true},
                          {"nowidth", 0, 5, 6, 0, 9, 5, true},
                          {"partly", 4, 2, 2, 1, 4, 2, false}};
    const std::vector<gifw::Rgb> palette = gifw::testPalette(4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gifw::GifBuilder b;
        b.start(c.screenWidth, c.screenHeight, palette);
        gifw::Frame first;
        first.width = 4;
        first.height = 2;
        first.pixels.assign(8, 1);
        b.frame(first);
        gifw::Frame second;
        second.left = c.left;
        second.top = c.top;
        second.width = 3;
        second.height = 2;
        second.pixels.assign(6, 2);
        b.frame(second);
        const std::string file = dir / (std::string(c.name) + ".gif");
        const tooltest::RunResult r = tooltest::convertFixture(file, b.trailer().build(), {"--coalesce"});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> note = {"qxgif: " + file + ": note: the logical screen of " +
                                               std::to_string(c.screenWidth) + " x " + std::to_string(c.screenHeight) +
                                               " pixels does not show every frame; frames are coalesced on " +
                                               std::to_string(c.width) + " x " + std::to_string(c.height) +
                                               ", the frames' extent"};
        EXPECT_EQ(r.errLines(), c.note ? note : std::vector<std::string>{});
        const tooltest::PngContents png = tooltest::readPng(dir / ("out/" + std::string(c.name) + "-002.png"));
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        // The second frame's first pixel, drawn at its place.
        const std::vector<uint8_t> rgba = tooltest::rgbaPixels(png);
        ASSERT_EQ(rgba.size(), size_t(png.width) * png.height * 4);
        const uint8_t *pixel = &rgba[(size_t(c.top) * png.width + c.left) * 4];
        EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), (std::vector<uint8_t>{palette[2].r, palette[2].g, palette[2].b, 255}));
    }
}

// A screen grown from no pixels is the canvas of every output: each file
// written is byte for byte the one written for the same frames on a screen
// of their extent. The frames: the 29-byte file of one 1 x 1 frame on a
// 0 x 0 screen, whose animated outputs once crashed on the 0-byte screen;
// and a 20 x 10 frame followed by one that paints nothing, which once made
// an empty PNG (it "painted" all of the screen's 0 pixels), on a sheet once
// laid out for 1-pixel cells.
TEST(Coalesce, GrownScreenIsTheCanvasOfEveryOutput) {
    ScratchDir dir;
    const std::vector<gifw::Rgb> palette = gifw::testPalette(4);
    const auto file = [&](uint16_t width, uint16_t height, bool second) {
        gifw::GifBuilder b;
        b.start(width, height, palette);
        gifw::Frame first;
        first.width = second ? 20 : 1;
        first.height = second ? 10 : 1;
        first.pixels = tooltest::patternPixels(first.width, first.height, 4, 1);
        b.frame(first);
        if (second) {
            tooltest::addControl(b, {true, 1, 5, 3, false});
            gifw::Frame clear;
            clear.left = 5;
            clear.top = 3;
            clear.width = clear.height = 4;
            clear.pixels.assign(16, 3);
            b.frame(clear);
        }
        return b.trailer().build();
    };
    struct Pair {
        const char *name;
        gifw::Bytes grown, extent;
    };
    const Pair pairs[] = {{"pixel", file(0, 0, false), file(1, 1, false)}, {"clear", file(0, 0, true), file(20, 10, true)}};
    const std::vector<std::vector<std::string>> modes = {
        {"--coalesce", "--sheet"}, {"--coalesce", "-j", "1"}, {"--to", "webp", "--sheet"}, {"--to", "apng"}};
    for (const Pair &p : pairs) {
        for (size_t m = 0; m < modes.size(); ++m) {
            SCOPED_TRACE(std::string(p.name) + " " + modes[m].front() + " " + modes[m][1]);
            std::vector<std::vector<uint8_t>> written[2];
            for (int k = 0; k < 2; ++k) {
                const std::string form = k == 0 ? "grown" : "extent";
                const std::string out = dir / (form + "-" + p.name + "-" + std::to_string(m));
                std::vector<std::string> arguments = {"convert", "-o", out};
                arguments.insert(arguments.end(), modes[m].begin(), modes[m].end());
                // The same stem in each directory gives the same names.
                std::filesystem::create_directories(out);
                const std::string input = out + "/" + p.name + ".gif";
                tooltest::writeBytes(input, k == 0 ? p.grown : p.extent);
                arguments.push_back(input);
                const tooltest::RunResult r = qxgif(arguments);
                EXPECT_TRUE(r.exited) << "signal " << r.signal;
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.errLines().size(), k == 0 ? 1u : 0u) << r.err; // the note of the grown screen
                std::vector<std::filesystem::path> names;
                for (const auto &e : std::filesystem::directory_iterator(out))
                    if (e.path().extension() != ".gif") names.push_back(e.path().filename());
                std::sort(names.begin(), names.end());
                for (const auto &n : names) {
                    written[k].push_back(tooltest::readBytes(out + "/" + n.string()));
                    EXPECT_NE(n.extension(), ".part") << n;
                }
            }
            EXPECT_FALSE(written[1].empty());
            EXPECT_EQ(written[0], written[1]);
        }
    }
}
