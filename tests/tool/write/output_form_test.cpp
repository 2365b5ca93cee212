// What convert's PNGs are and are called: names padded to the frame count,
// --name templates, coalesced screens as palette PNGs where their colours
// fit, --rgba and --indexed, --compression, and the oFFs of raw frames.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "tool/support/fixtures.h"
#include "tool/support/png_read.h"
#include "tool/support/tool_run.h"

namespace fs = std::filesystem;
using tooltest::PngContents;
using tooltest::qxgif;
using tooltest::readPng;
using tooltest::ScratchDir;

namespace {

std::vector<std::string> namesIn(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// `count` frames of one pixel, frame k of colour k % 4.
gifw::Bytes manyFramesGif(int count) {
    gifw::GifBuilder b;
    b.start(1, 1, gifw::testPalette(4));
    for (int k = 0; k < count; ++k) {
        gifw::Frame f;
        f.pixels = {uint8_t(k % 4)};
        b.frame(f);
    }
    return b.trailer().build();
}

// A 16 x 17 screen of `colours` distinct colours (at most 272): a frame
// of the first 256 of them at most, from the global table, each pixel's
// index its number modulo their count; beyond 256, a second frame over
// the start of the last row from a local table of other colours (the
// colours it hides show in the first row too). `holes`: the first frame
// leaves the top row to the transparent screen.
gifw::Bytes colouredScreenGif(int colours, bool holes) {
    const int global = std::min(colours, 256);
    gifw::GifBuilder b;
    b.start(16, 17, gifw::testPalette(256));
    gifw::Frame first;
    first.top = holes ? 1 : 0;
    first.width = 16;
    first.height = holes ? 16 : 17;
    first.pixels.resize(size_t(first.width) * first.height);
    for (size_t p = 0; p < first.pixels.size(); ++p) first.pixels[p] = uint8_t(p % size_t(global));
    b.frame(first);
    if (colours > 256) {
        gifw::Frame second;
        second.top = 16;
        second.width = uint16_t(colours - 256);
        second.localTable = gifw::testPalette(256);
        for (gifw::Rgb &c : second.localTable) c.b = uint8_t(c.b ^ 0x80); // none of the global colours
        for (int x = 0; x < second.width; ++x) second.pixels.push_back(uint8_t(x));
        b.frame(second);
    }
    return b.trailer().build();
}

uintmax_t totalSize(const std::string &dir) {
    uintmax_t bytes = 0;
    for (const auto &entry : fs::directory_iterator(dir)) bytes += entry.file_size();
    return bytes;
}

} // namespace

// Numbers have as many digits as the frame count (3 at least), so that the
// names sort in frame order past frame 999.
TEST(OutputForm, FrameNumbersArePaddedToTheFrameCount) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "long.gif", manyFramesGif(1000));
    tooltest::writeBytes(dir / "short.gif", manyFramesGif(12));
    const tooltest::RunResult r = qxgif({"convert", "-o", dir / "out", dir / "long.gif", dir / "short.gif"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> expected;
    for (int k = 1; k <= 1000; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "long-%04d.png", k);
        expected.push_back(name);
    }
    for (int k = 1; k <= 12; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "short-%03d.png", k);
        expected.push_back(name);
    }
    EXPECT_EQ(namesIn(dir / "out"), expected); // sorted, they are in frame order
    // Frame 1000 is the 1000th frame: colour 999 % 4.
    const PngContents last = readPng(dir / "out/long-1000.png");
    ASSERT_TRUE(last.ok);
    EXPECT_EQ(last.pixels, std::vector<uint8_t>{3});
}

TEST(OutputForm, NameTemplates) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "anim.gif", tooltest::disposalAnimationGif().bytes); // 5 frames
    struct Case {
        const char *name;
        const char *second; // frame 2's name
    };
    const Case cases[] = {
        {"%s-%04d.png", "anim-0002.png"},
        {"frame%d.png", "frame2.png"},
        {"%%%s_%02d of %s", "%anim_02 of anim"},
        {"-%d", "-2"},
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir / ("out" + std::to_string(++run));
        const tooltest::RunResult r = qxgif({"convert", "--name", c.name, "-o", out, dir / "anim.gif"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(namesIn(out).size(), 5u);
        const PngContents png = readPng((fs::path(out) / c.second).string());
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, 4u); // frame 2 is 4 x 3
    }
}

// A template without %s gives two files the same names: the later file is
// refused, and the earlier one's frames stay as written.
TEST(OutputForm, NameTemplateWithoutStemRefusesTheSecondFile) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "a.gif", manyFramesGif(2));
    tooltest::writeBytes(dir / "b.gif", manyFramesGif(3));
    const tooltest::RunResult r =
        qxgif({"convert", "-j", "1", "--name", "frame-%d.png", "-o", dir / "out", dir / "a.gif", dir / "b.gif"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: " + (dir / "b.gif") + ": same output names as " +
                                                     (dir / "a.gif") + "; not converted"});
    EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"frame-1.png", "frame-2.png"}));
}

// A coalesced screen is a palette PNG at the smallest depth that holds its
// colours (the transparent screen counts as one), RGBA beyond 256; either
// way it shows what the RGBA PNG of --rgba shows, pixel for pixel, and tRNS
// covers only the entries that are not opaque.
TEST(OutputForm, CoalescedScreensArePalettePngsWhereTheColoursFit) {
    ScratchDir dir;
    struct Case {
        int colours;
        bool holes;
        int colorType, bitDepth;
        size_t alphaEntries;
    };
    const Case cases[] = {
        {2, false, PNG_COLOR_TYPE_PALETTE, 1, 0},  {3, false, PNG_COLOR_TYPE_PALETTE, 2, 0},
        {3, true, PNG_COLOR_TYPE_PALETTE, 2, 1},   {4, true, PNG_COLOR_TYPE_PALETTE, 4, 1},
        {16, false, PNG_COLOR_TYPE_PALETTE, 4, 0}, {17, false, PNG_COLOR_TYPE_PALETTE, 8, 0},
        {255, true, PNG_COLOR_TYPE_PALETTE, 8, 1}, {256, false, PNG_COLOR_TYPE_PALETTE, 8, 0},
        {256, true, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0}, {257, false, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0},
        {272, false, PNG_COLOR_TYPE_RGB_ALPHA, 8, 0},
    };
    for (const Case &c : cases) {
        const std::string stem = std::to_string(c.colours) + (c.holes ? "-holes" : "");
        SCOPED_TRACE(stem);
        const std::string fit = dir / ("fit-" + stem), rgba = dir / ("rgba-" + stem);
        const tooltest::RunResult r =
            tooltest::convertFixture(dir / (stem + ".gif"), colouredScreenGif(c.colours, c.holes), {"--coalesce"}, fit);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(qxgif({"convert", "--coalesce", "--rgba", "-o", rgba, dir / (stem + ".gif")}).status, 0);
        const std::string last = "/" + stem + (c.colours > 256 ? "-002.png" : "-001.png");
        const PngContents png = readPng(fit + last), reference = readPng(rgba + last);
        ASSERT_TRUE(png.ok);
        ASSERT_TRUE(reference.ok);
        EXPECT_EQ(reference.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
        EXPECT_EQ(png.colorType, c.colorType);
        EXPECT_EQ(png.bitDepth, c.bitDepth);
        EXPECT_EQ(png.alpha.size(), c.alphaEntries);
        EXPECT_EQ(tooltest::rgbaPixels(png), tooltest::rgbaPixels(reference));
    }
}

// --indexed: a screen of more than 256 colours is not written, with a
// message; the frames that fit are.
TEST(OutputForm, IndexedSkipsScreensOfTooManyColours) {
    ScratchDir dir;
    const tooltest::RunResult r =
        tooltest::convertFixture(dir / "many.gif", colouredScreenGif(272, false), {"--coalesce", "--indexed"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: " + (dir / "many.gif") +
                                                     ": frame 2 has more than 256 colours for --indexed; not written"});
    EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{"many-001.png"});
    EXPECT_EQ(readPng(dir / "out/many-001.png").colorType, PNG_COLOR_TYPE_PALETTE);
}

// A real animation: the palette PNGs show the same as RGBA ones and take
// less room.
TEST(OutputForm, CorpusAnimationCoalescesSmallerWithTheSamePixels) {
    const std::string gif = QXGIF_CORPUS_DIR "/good/nsgif-waves.gif";
    if (!fs::exists(gif)) GTEST_SKIP() << "no corpus at " QXGIF_CORPUS_DIR;
    ScratchDir dir;
    ASSERT_EQ(qxgif({"convert", "--coalesce", "-o", dir / "fit", gif}).status, 0);
    ASSERT_EQ(qxgif({"convert", "--coalesce", "--rgba", "-o", dir / "rgba", gif}).status, 0);
    const std::vector<std::string> names = namesIn(dir / "fit");
    ASSERT_EQ(names.size(), 10u);
    ASSERT_EQ(namesIn(dir / "rgba"), names);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const PngContents png = readPng(dir / ("fit/" + name));
        EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(tooltest::rgbaPixels(png), tooltest::rgbaPixels(readPng(dir / ("rgba/" + name))));
    }
    EXPECT_LT(totalSize(dir / "fit"), totalSize(dir / "rgba"));
}

// --rgba on raw frames: each one's palette and transparent index applied,
// as a PNG reader shows the indexed PNG; interlaced and padded frames too.
TEST(OutputForm, RgbaRawFramesShowWhatTheIndexedOnesShow) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "depths.gif", tooltest::threeDepthsGif().bytes);
    tooltest::writeBytes(dir / "anim.gif", tooltest::disposalAnimationGif().bytes);
    const std::vector<std::string> files = {dir / "depths.gif", dir / "anim.gif"};
    for (const std::vector<std::string> &extra : {std::vector<std::string>{}, {"--pad"}}) {
        SCOPED_TRACE(extra.empty() ? "plain" : "padded");
        std::vector<std::string> indexed = {"convert", "-o", dir / "indexed"}, rgba = {"convert", "--rgba", "-o", dir / "rgba"};
        for (auto *arguments : {&indexed, &rgba}) {
            arguments->insert(arguments->end(), extra.begin(), extra.end());
            arguments->insert(arguments->end(), files.begin(), files.end());
            ASSERT_EQ(qxgif(*arguments).status, 0);
        }
        const std::vector<std::string> names = namesIn(dir / "indexed");
        ASSERT_EQ(names.size(), 8u);
        ASSERT_EQ(namesIn(dir / "rgba"), names);
        for (const std::string &name : names) {
            SCOPED_TRACE(name);
            const PngContents png = readPng(dir / ("indexed/" + name)), expanded = readPng(dir / ("rgba/" + name));
            EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_PALETTE);
            EXPECT_EQ(expanded.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
            EXPECT_EQ(tooltest::rgbaPixels(expanded), tooltest::rgbaPixels(png));
            EXPECT_EQ(expanded.offset, png.offset);
        }
        fs::remove_all(dir / "indexed");
        fs::remove_all(dir / "rgba");
    }
}

// Raw frames say where they lie on the screen, in pixels, as ImageMagick's
// PNGs do; at (0, 0), and for coalesced screens, there is no oFFs.
TEST(OutputForm, RawFramesCarryTheirOffset) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "depths.gif", tooltest::threeDepthsGif().bytes); // at (0, 0), (3, 2), (1, 4)
    ASSERT_EQ(qxgif({"convert", "-o", dir / "raw", dir / "depths.gif"}).status, 0);
    ASSERT_EQ(qxgif({"convert", "--coalesce", "-o", dir / "coalesced", dir / "depths.gif"}).status, 0);
    const tooltest::PngOffset expected[] = {{false, 0, 0, 0}, {true, 3, 2, PNG_OFFSET_PIXEL}, {true, 1, 4, PNG_OFFSET_PIXEL}};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const std::string name = "/depths-00" + std::to_string(k) + ".png";
        EXPECT_EQ(readPng(dir / "raw" + name).offset, expected[k - 1]);
        EXPECT_FALSE(readPng(dir / "coalesced" + name).offset.present);
    }
}

namespace {

// A 96 x 64 frame of a smooth field over a 256-colour ramp, the
// unfiltered rows' worst case, and a 200 x 150 one of dithering between
// neighbouring entries of it, as GIF encoders make.
gifw::Bytes rampGif() {
    std::vector<gifw::Rgb> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2 + 64)};
    gifw::GifBuilder b;
    b.start(200, 150, ramp);
    gifw::Frame smooth;
    smooth.width = 96;
    smooth.height = 64;
    for (int y = 0; y < smooth.height; ++y)
        for (int x = 0; x < smooth.width; ++x) smooth.pixels.push_back(uint8_t(int(std::sqrt(double(x * x + 4 * y * y)) * 2) % 256));
    b.frame(smooth);
    gifw::Frame dithered;
    dithered.width = 200;
    dithered.height = 150;
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < dithered.height; ++y) {
        for (int x = 0; x < dithered.width; ++x) {
            const double field = 100 + 60 * std::sin(x / 23.0) * std::cos(y / 17.0) + (x * y % 7);
            dithered.pixels.push_back(uint8_t(int(field) + (std::fmod(field, 1.0) * 16 > bayer[y % 4][x % 4] ? 1 : 0)));
        }
    }
    b.frame(dithered);
    return b.trailer().build();
}

} // namespace

// True-colour rows are filtered where a trial on them says it pays (the
// smooth frame in RGBA); palette indexes never are; the pixels are the
// same.
TEST(OutputForm, TrueColourRowsAreFilteredWhereItPays) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "ramp.gif", rampGif());
    ASSERT_EQ(qxgif({"convert", "-o", dir / "indexed", dir / "ramp.gif"}).status, 0);
    ASSERT_EQ(qxgif({"convert", "--rgba", "-o", dir / "rgba", dir / "ramp.gif"}).status, 0);
    const auto filtered = [](const std::string &png, size_t rowBytes, size_t height) {
        const std::vector<uint8_t> filters = tooltest::rowFilters(tooltest::inflatedImageData(png), rowBytes, height);
        EXPECT_EQ(filters.size(), height) << png;
        return std::count(filters.begin(), filters.end(), 0) != std::ptrdiff_t(filters.size());
    };
    EXPECT_TRUE(filtered(dir / "rgba/ramp-001.png", 96 * 4, 64));
    EXPECT_FALSE(filtered(dir / "indexed/ramp-001.png", 96, 64));
    EXPECT_FALSE(filtered(dir / "indexed/ramp-002.png", 200, 150));
    for (const char *name : {"/ramp-001.png", "/ramp-002.png"}) {
        const PngContents rgba = readPng(dir / "rgba" + name);
        ASSERT_TRUE(rgba.ok);
        EXPECT_EQ(rgba.pixels, tooltest::rgbaPixels(readPng(dir / "indexed" + name))) << name;
    }
}

// libdeflate's levels against zlib's on the same rows: the default no
// larger than zlib's 6, which it replaced, and 9 smaller than zlib's 9.
TEST(OutputForm, CompressionAtLeastAsSmallAsZlibs) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "ramp.gif", rampGif());
    for (const auto &[level, zlibLevel, smaller] : {std::tuple{"6", 6, false}, std::tuple{"9", 9, true}}) {
        SCOPED_TRACE(std::string("--compression ") + level);
        const std::string out = dir / (std::string("level") + level);
        ASSERT_EQ(qxgif({"convert", "--compression", level, "-o", out, dir / "ramp.gif"}).status, 0);
        const std::string png = out + "/ramp-002.png";
        size_t written = 0;
        for (const tooltest::PngChunk &c : tooltest::pngChunks(tooltest::readBytes(png)))
            if (c.type == "IDAT") written += c.data.size();
        const std::vector<uint8_t> rows = tooltest::inflatedImageData(png);
        ASSERT_EQ(rows.size(), size_t(201 * 150));
        std::vector<uint8_t> packed(compressBound(uLong(rows.size())));
        uLongf zlibSize = uLongf(packed.size());
        ASSERT_EQ(compress2(packed.data(), &zlibSize, rows.data(), uLong(rows.size()), zlibLevel), Z_OK);
        if (smaller) EXPECT_LT(written, zlibSize);
        else EXPECT_LE(written, zlibSize);
    }
}

// The level: 0 stores the rows, 9 packs them tighter than the default;
// the pixels stay the same.
TEST(OutputForm, CompressionLevelChangesTheSizeOnly) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "anim.gif", tooltest::disposalAnimationGif().bytes);
    uintmax_t sizes[3] = {};
    std::vector<uint8_t> pixels[3];
    const char *levels[] = {"0", "6", "9"};
    for (int i = 0; i < 3; ++i) {
        const std::string out = dir / ("out" + std::string(levels[i]));
        ASSERT_EQ(qxgif({"convert", "--coalesce", "--compression", levels[i], "-o", out, dir / "anim.gif"}).status, 0);
        sizes[i] = totalSize(out);
        pixels[i] = tooltest::rgbaPixels(readPng(out + "/anim-005.png"));
    }
    EXPECT_GT(sizes[0], sizes[1]);
    EXPECT_GE(sizes[1], sizes[2]);
    EXPECT_FALSE(pixels[0].empty());
    EXPECT_EQ(pixels[0], pixels[1]);
    EXPECT_EQ(pixels[0], pixels[2]);
}
