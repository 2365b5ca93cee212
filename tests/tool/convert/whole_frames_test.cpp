// A file cut short inside an extension or inside a frame before its image
// data: the reader's frame index refuses it whole, by design, and qxgif
// hands it only the whole frames before the cut; they are written, and the
// cut is named. Before the first frame there is nothing to hand over.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/support/fixtures.h"
#include "tool/support/peer_tools.h"
#include "tool/support/png_read.h"
#include "tool/support/tool_run.h"

namespace fs = std::filesystem;
using tooltest::qxgif;
using tooltest::readPng;
using tooltest::ScratchDir;

namespace {

gifw::Bytes cutAt(const gifw::Bytes &bytes, size_t size) { return gifw::Bytes(bytes.begin(), bytes.begin() + long(size)); }

// The frames a conversion wrote, in order.
std::vector<std::string> written(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void expectFrame(const tooltest::PngContents &png, const gifw::Frame &frame) {
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, frame.width);
    EXPECT_EQ(png.height, frame.height);
    EXPECT_TRUE(png.pixels == frame.pixels);
}

// A block of a GIF as the test itself lists them: an extension or an image,
// from its introducer to after its block terminator; for an image, where
// its minimum code size byte is.
struct Block {
    bool image = false;
    size_t start = 0, data = 0, end = 0;
};

std::vector<Block> listBlocks(const gifw::Bytes &b) {
    std::vector<Block> blocks;
    size_t at = 13 + ((b[10] & 0x80) ? 3 * (size_t(2) << (b[10] & 7)) : 0);
    auto skipSubBlocks = [&](size_t i) {
        while (i < b.size() && b[i] != 0) i += size_t(b[i]) + 1;
        return i + 1;
    };
    while (at < b.size() && b[at] != 0x3B) {
        Block k;
        k.start = at;
        if (b[at] == 0x21) {
            k.end = skipSubBlocks(at + 2);
        } else {
            k.image = true;
            k.data = at + 10 + ((b[at + 9] & 0x80) ? 3 * (size_t(2) << (b[at + 9] & 7)) : 0);
            k.end = skipSubBlocks(k.data + 1);
        }
        blocks.push_back(k);
        at = k.end;
    }
    return blocks;
}

} // namespace

TEST(WholeFrames, CutInAnExtensionOrAFrameHeaderKeepsTheFramesBefore) {
    gifw::GifBuilder b;
    b.start(40, 30, gifw::testPalette(16));
    gifw::Frame first;
    first.width = 12;
    first.height = 9;
    first.pixels = tooltest::patternPixels(12, 9, 16, 1);
    b.frame(first);
    const size_t commentStart = b.bytes().size();
    b.comment("about to end");
    const size_t secondStart = b.bytes().size();
    gifw::Frame second;
    second.width = 40;
    second.height = 30;
    second.pixels = tooltest::patternPixels(40, 30, 16, 2);
    b.frame(second);
    const gifw::Bytes whole = b.trailer().build();
    const std::string inFrame2 = "the file ends inside frame 2, before its image data; frame 2 is lost";
    struct Case {
        size_t size;
        int status;
        std::string message; // empty: none
    };
    const Case cases[] = {
        {commentStart + 5, 1, "the file ends inside an extension after frame 1; what followed it is lost"},
        {secondStart, 0, ""}, // the comment is whole: only the trailer is missing
        {secondStart + 1, 1, inFrame2},
        {secondStart + 4, 1, inFrame2},
        {secondStart + 10, 1, inFrame2}, // right after the descriptor
        {secondStart + 11, 1, inFrame2}, // after the minimum code size
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("cut at " + std::to_string(c.size));
        ScratchDir dir;
        const std::vector<std::string> lines =
            c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{"qxgif: " + (dir / "cut.gif") + ": " + c.message};
        const tooltest::RunResult converted = tooltest::convertFixture(dir / "cut.gif", cutAt(whole, c.size));
        EXPECT_EQ(converted.status, c.status);
        EXPECT_EQ(converted.errLines(), lines);
        EXPECT_EQ(written(dir / "out"), std::vector<std::string>{"cut-001.png"});
        expectFrame(readPng(dir / "out/cut-001.png"), first);
        const tooltest::RunResult info = qxgif({"info", dir / "cut.gif"});
        EXPECT_EQ(info.status, c.status);
        EXPECT_EQ(info.errLines(), lines);
        EXPECT_NE(info.out.find("\n  frames  1\n"), std::string::npos) << info.out;
    }
}

// Before the first frame nothing is whole: the file is refused, and the
// walk says where it ends.
TEST(WholeFrames, CutBeforeTheFirstFrameIsRefused) {
    gifw::GifBuilder b;
    b.start(8, 8, gifw::testPalette(4)).comment("first");
    const size_t frameStart = b.bytes().size();
    gifw::Frame f;
    f.width = f.height = 8;
    f.pixels = tooltest::patternPixels(8, 8, 4, 0);
    const gifw::Bytes whole = b.frame(f).trailer().build();
    struct Case {
        size_t size;
        std::string why;
    };
    const Case cases[] = {
        {frameStart - 3, "no frame found (the file ends inside an extension before the first frame)"},
        {frameStart + 4, "no frame found (the file ends inside frame 1, before its image data; frame 1 is lost)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ScratchDir dir;
        tooltest::writeBytes(dir / "cut.gif", cutAt(whole, c.size));
        for (const char *command : {"info", "convert"}) {
            const tooltest::RunResult r = std::string(command) == "info"
                                              ? qxgif({"info", dir / "cut.gif"})
                                              : qxgif({"convert", "-o", dir / "out", dir / "cut.gif"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: " + (dir / "cut.gif") + ": " + c.why}) << command;
        }
        EXPECT_TRUE(written(dir / "out").empty());
    }
}

// An animation by ImageMagick, cut at every byte from a frame's graphic
// control extension to its first data sub-block: qxgif writes exactly the
// frames Pillow loads, as they are in the whole file.
TEST(WholeFrames, ImageMagickAnimationCutBeforeAFrameKeepsWhatPillowKeeps) {
    SKIP_WITHOUT(tooltest::installed(tooltest::IMAGEMAGICK), "ImageMagick");
    SKIP_WITHOUT(tooltest::havePillow(), "Pillow for /usr/bin/python3");
    ScratchDir dir;
    ASSERT_TRUE(tooltest::magick({"-seed", "2", "-size", "40x30", "plasma:", "plasma:", "plasma:", "-colors", "32",
                                  "-delay", "10", dir / "anim.gif"}));
    const gifw::Bytes whole = tooltest::readBytes(dir / "anim.gif");
    ASSERT_EQ(qxgif({"convert", "-o", dir / "whole", dir / "anim.gif"}).status, 0);
    const std::vector<Block> blocks = listBlocks(whole);
    std::vector<size_t> cuts;
    for (size_t k = 1; k < blocks.size(); ++k) {
        if (!blocks[k].image) continue;
        // From the end of the frame before (and its control extension) to
        // the first sub-block's size byte.
        for (size_t n = blocks[k - 1].image ? blocks[k].start : blocks[k - 1].start; n <= blocks[k].data + 1; ++n)
            cuts.push_back(n);
    }
    ASSERT_GT(cuts.size(), 30u);
    std::vector<std::string> paths;
    for (size_t n : cuts) {
        paths.push_back(dir / ("cut" + std::to_string(n) + ".gif"));
        tooltest::writeBytes(paths.back(), cutAt(whole, n));
    }
    const std::vector<tooltest::PillowReading> pillow = tooltest::pillowRead(paths);
    ASSERT_EQ(pillow.size(), paths.size());
    for (size_t i = 0; i < cuts.size(); ++i) {
        SCOPED_TRACE("cut at " + std::to_string(cuts[i]) + "; Pillow: " + pillow[i].error);
        const std::string out = dir / ("out" + std::to_string(cuts[i]));
        const tooltest::RunResult r = qxgif({"convert", "-o", out, paths[i]});
        EXPECT_TRUE(r.exited);
        const std::vector<std::string> names = written(out);
        ASSERT_EQ(int(names.size()), pillow[i].frames);
        for (size_t k = 0; k < names.size(); ++k) {
            const tooltest::PngContents got = readPng(out + "/" + names[k]);
            char wholeName[32];
            std::snprintf(wholeName, sizeof wholeName, "anim-%03d.png", int(k + 1));
            const tooltest::PngContents want = readPng(dir / ("whole/" + std::string(wholeName)));
            ASSERT_TRUE(got.ok && want.ok);
            EXPECT_TRUE(got.pixels == want.pixels) << names[k];
        }
        // A cut that leaves only the trailer out loses nothing; any other is named.
        EXPECT_EQ(r.status == 0, r.err.empty()) << r.err;
    }
}
