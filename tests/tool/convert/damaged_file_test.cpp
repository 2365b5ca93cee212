// Damage the reader does not report, seen from the host's side: frames cut
// short by the end of the file, image data that ends before its frame is
// full, blocks the tool's own walk cannot follow, a frame whose sub-blocks
// run on over the frames after it; and what is not damage: a missing
// trailer, rows of the picture that happen to hold the row buffer's pattern.
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/support/fixtures.h"
#include "tool/support/png_read.h"
#include "tool/support/tool_run.h"

using tooltest::qxgif;
using tooltest::readPng;
using tooltest::ScratchDir;
using tooltest::EightFrames;
using tooltest::EIGHT;
using tooltest::chainEnd;
using tooltest::enlargeUntil;
using tooltest::runsPastTheEnd;
using tooltest::endsAtNoBlock;
using tooltest::ChainEnds;

namespace {

struct TwoFrames {
    gifw::Bytes bytes;
    size_t secondStart = 0, secondEnd = 0; // frame 2's bytes, descriptor to block terminator
    gifw::Frame first, second;
};

// 12 x 9 plain, then 40 x 30 (interlaced when asked), both over 16 colours.
TwoFrames twoFrames(bool interlacedSecond) {
    TwoFrames t;
    gifw::GifBuilder b;
    b.start(40, 30, gifw::testPalette(16));
    t.first.width = 12;
    t.first.height = 9;
    t.first.pixels = tooltest::patternPixels(12, 9, 16, 1);
    b.frame(t.first);
    t.secondStart = b.bytes().size();
    t.second.width = 40;
    t.second.height = 30;
    t.second.interlaced = interlacedSecond;
    t.second.pixels = tooltest::patternPixels(40, 30, 16, 2);
    t.second.blockSize = 16; // many sub-blocks, so a cut can fall between them
    b.frame(t.second);
    t.secondEnd = b.bytes().size();
    t.bytes = b.trailer().build();
    return t;
}

gifw::Bytes cutAt(const gifw::Bytes &bytes, size_t size) { return gifw::Bytes(bytes.begin(), bytes.begin() + long(size)); }

// Row y of the PNG (one index per pixel) against the frame's row, or index 0.
void expectRows(const tooltest::PngContents &png, const gifw::Frame &frame, const std::vector<bool> &present) {
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, frame.width);
    ASSERT_EQ(png.height, frame.height);
    for (uint32_t y = 0; y < png.height; ++y) {
        const auto row = png.pixels.begin() + long(y * png.width);
        const gifw::Bytes want = present[y] ? gifw::Bytes(frame.pixels.begin() + long(y * frame.width),
                                                          frame.pixels.begin() + long((y + 1) * frame.width))
                                            : gifw::Bytes(frame.width, 0);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), row)) << "row " << y << (present[y] ? "" : " (missing)");
    }
}

} // namespace

TEST(DamagedFile, PlainFrameCutShortNamesItsFirstMissingRow) {
    ScratchDir dir;
    const TwoFrames t = twoFrames(false);
    const tooltest::RunResult r =
        tooltest::convertFixture(dir / "cut.gif", cutAt(t.bytes, (t.secondStart + t.secondEnd) / 2));
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> lines = r.errLines();
    ASSERT_EQ(lines.size(), 1u) << r.err;
    static const std::regex message("qxgif: .*cut\\.gif: frame 2 is cut short: rows from ([0-9]+) on are missing");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, message)) << r.err;
    const uint32_t firstMissing = uint32_t(std::stoul(m[1].str()));
    EXPECT_GT(firstMissing, 0u);
    EXPECT_LT(firstMissing, 30u);
    std::vector<bool> present(30);
    for (uint32_t y = 0; y < 30; ++y) present[y] = y < firstMissing;
    expectRows(readPng(dir / "out/cut-002.png"), t.second, present);
    expectRows(readPng(dir / "out/cut-001.png"), t.first, std::vector<bool>(9, true));
}

TEST(DamagedFile, InterlacedFrameCutShortCountsItsMissingRows) {
    ScratchDir dir;
    const TwoFrames t = twoFrames(true);
    // Cut late: the first passes are whole, the last is not.
    const tooltest::RunResult r =
        tooltest::convertFixture(dir / "cut.gif", cutAt(t.bytes, t.secondStart + (t.secondEnd - t.secondStart) * 7 / 8));
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> lines = r.errLines();
    ASSERT_EQ(lines.size(), 1u) << r.err;
    static const std::regex message("qxgif: .*: frame 2 is cut short: ([0-9]+) of 30 rows are missing "
                                    "\\(interlaced: from row ([0-9]+) of pass 4 on\\)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, message)) << r.err;
    // Pass 4 holds the odd rows: those from the first missing one on are gone.
    const uint32_t missing = uint32_t(std::stoul(m[1].str())), firstMissing = uint32_t(std::stoul(m[2].str()));
    ASSERT_EQ(firstMissing % 2, 1u);
    EXPECT_EQ(missing, (31 - firstMissing) / 2);
    std::vector<bool> present(30);
    for (uint32_t y = 0; y < 30; ++y) present[y] = y % 2 == 0 || y < firstMissing;
    expectRows(readPng(dir / "out/cut-002.png"), t.second, present);
}

// Complete files whose frame data gives out early: with an end code after
// two of six rows (the reader completes the third row from what it held
// before, which the host cannot see), and without any end code.
TEST(DamagedFile, DataThatEndsBeforeTheFrameIsFullIsNamed) {
    struct Case {
        bool endCode;
        const char *message;
    };
    const Case cases[] = {
        {true, "frame 1's image data ends early: rows from 3 on are missing"},
        {false, "frame 1's image data ends early: rows from 2 on are missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        ScratchDir dir;
        const gifw::Bytes twoRows = tooltest::patternPixels(10, 2, 4, 0);
        gifw::LzwOptions lzw;
        lzw.endCode = c.endCode;
        gifw::GifBuilder b;
        b.start(10, 6, gifw::testPalette(4));
        b.descriptor(0, 0, 10, 6, 0).imageData(2, gifw::packCodes(gifw::lzwCodes(twoRows, 2, lzw), 2));
        const tooltest::RunResult r = tooltest::convertFixture(dir / "short.gif", b.trailer().build());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: " + (dir / "short.gif") + ": " + c.message});
        const tooltest::PngContents png = readPng(dir / "out/short-001.png");
        ASSERT_TRUE(png.ok);
        EXPECT_TRUE(std::equal(twoRows.begin(), twoRows.end(), png.pixels.begin()));
        EXPECT_EQ(std::vector<uint8_t>(png.pixels.begin() + 30, png.pixels.end()), std::vector<uint8_t>(30, 0));
    }
}

// Complete frames, then the end of the file: without the trailer, or
// without the last block terminator too. Nothing is missing.
TEST(DamagedFile, FileThatOnlyLacksItsEndIsNotAnError) {
    const TwoFrames t = twoFrames(false);
    for (size_t dropped : {1, 2}) {
        SCOPED_TRACE(std::to_string(dropped) + " bytes dropped");
        ScratchDir dir;
        const tooltest::RunResult r =
            tooltest::convertFixture(dir / "end.gif", cutAt(t.bytes, t.bytes.size() - dropped));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        expectRows(readPng(dir / "out/end-002.png"), t.second, std::vector<bool>(30, true));
    }
}

// The walk of the blocks stops at a byte that begins no block; the reader
// stops there too, and what came before is written.
TEST(DamagedFile, UnknownBlockIsNamedAndTheFramesBeforeItWritten) {
    ScratchDir dir;
    TwoFrames t = twoFrames(false);
    t.bytes.back() = 0x00; // where the trailer was
    tooltest::writeBytes(dir / "junk.gif", t.bytes);
    for (const char *command : {"convert", "info"}) {
        SCOPED_TRACE(command);
        const tooltest::RunResult r = std::string(command) == "info" ? qxgif({"info", dir / "junk.gif"})
                                                                     : qxgif({"convert", "-o", dir / "out", dir / "junk.gif"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: " + (dir / "junk.gif") + ": unknown block 0x00 at byte " +
                                                         std::to_string(t.bytes.size() - 1) +
                                                         " after frame 2; the rest of the file is not read"});
    }
    expectRows(readPng(dir / "out/junk-002.png"), t.second, std::vector<bool>(30, true));
}

// Every byte value as the rows of a 1-byte-wide frame: some row equals the
// row buffer's pattern, whatever it is, and must still come out as itself.
TEST(DamagedFile, RowsThatHoldThePatternAreNotTakenForMissing) {
    ScratchDir dir;
    const std::vector<gifw::Rgb> bilevel = {{0, 0, 0}, {255, 255, 255}};
    gifw::GifBuilder b;
    b.start(8, 3, bilevel);
    std::vector<gifw::Frame> frames;
    for (int value = 0; value < 256; ++value) {
        gifw::Frame f;
        f.width = 8;
        f.height = 3;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x) f.pixels.push_back(uint8_t((value >> (7 - x)) & 1));
        b.frame(f);
        frames.push_back(f);
    }
    const tooltest::RunResult r = tooltest::convertFixture(dir / "bytes.gif", b.trailer().build());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (int value = 0; value < 256; ++value) {
        char name[32];
        std::snprintf(name, sizeof name, "out/bytes-%03d.png", value + 1);
        SCOPED_TRACE(name);
        expectRows(readPng(dir / name), frames[size_t(value)], std::vector<bool>(3, true));
    }
}

// One size byte of frame 3's last sub-block made larger, as a damaged byte
// makes it: its chain runs over the frames after it, to the end of the file
// or to a byte that begins no block. Its codes end where they always did:
// after them the frames are found again, with their own graphic controls.
TEST(DamagedFile, ChainThatRunsOnOverTheFramesAfterItIsNamedAndTheyAreRecovered) {
    const EightFrames e = tooltest::eightFrames();
    const size_t damaged = e.lastSizeByte[2];
    struct Case {
        const char *what;
        ChainEnds ends; // where the damaged chain ends
    };
    const Case cases[] = {{"past the end of the file", runsPastTheEnd}, {"at a byte that begins no block", endsAtNoBlock}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        gifw::Bytes bytes = e.bytes;
        ASSERT_TRUE(enlargeUntil(bytes, damaged, c.ends));
        ScratchDir dir;
        const std::string problem = "frame 3's image data runs on after its codes end, over the blocks after it; "
                                    "frames 4 to 8 are recovered from byte " + std::to_string(e.starts[3]);
        const tooltest::RunResult r = tooltest::convertFixture(dir / "run.gif", bytes);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: " + (dir / "run.gif") + ": " + problem});
        for (int k = 0; k < EIGHT; ++k) {
            const std::string name = "out/run-00" + std::to_string(k + 1) + ".png";
            SCOPED_TRACE(name);
            expectRows(readPng(dir / name), e.frames[size_t(k)], std::vector<bool>(20, true));
        }
        const tooltest::RunResult info = qxgif({"info", "--json", dir / "run.gif"});
        EXPECT_EQ(info.status, 1);
        const nlohmann::json file = nlohmann::json::parse(info.out)["files"][0];
        EXPECT_EQ(file["problem"], problem);
        EXPECT_EQ(file["frameCount"], EIGHT);
        ASSERT_EQ(file["frames"].size(), size_t(EIGHT));
        for (int k = 0; k < EIGHT; ++k) EXPECT_EQ(file["frames"][size_t(k)]["control"]["delay"], 10 * (k + 1)) << "frame " << k + 1;
        // Each thread's walk of the blocks takes the repair: the recovered
        // frames' delays are in the animation, which is the whole file's.
        tooltest::writeBytes(dir / "whole.gif", e.bytes);
        for (const char *jobs : {"1", "4"}) {
            SCOPED_TRACE(std::string("-j ") + jobs);
            const std::string out = dir / ("apng" + std::string(jobs));
            EXPECT_EQ(qxgif({"convert", "--to", "apng", "-j", jobs, "-o", out, dir / "run.gif"}).status, 1);
            EXPECT_EQ(qxgif({"convert", "--to", "apng", "-j", jobs, "-o", out, dir / "whole.gif"}).status, 0);
            const std::vector<uint8_t> animation = tooltest::readBytes(out + "/run.png");
            EXPECT_FALSE(animation.empty());
            EXPECT_TRUE(animation == tooltest::readBytes(out + "/whole.png"));
        }
    }
}

// The same chain over a file that lacks its trailer: nothing after frame
// 3's codes parses cleanly to one, so nothing is recovered, and that is said.
TEST(DamagedFile, ChainThatRunsOnToTheEndWithNothingCleanAfterItSaysWhatIsLost) {
    const EightFrames e = tooltest::eightFrames();
    gifw::Bytes bytes = cutAt(e.bytes, e.bytes.size() - 1);
    const size_t damaged = e.lastSizeByte[2];
    ASSERT_TRUE(enlargeUntil(bytes, damaged, runsPastTheEnd));
    ScratchDir dir;
    const tooltest::RunResult r = tooltest::convertFixture(dir / "run.gif", bytes);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: " + (dir / "run.gif") +
                                                     ": frame 3's image data runs on after its codes end, to the end of "
                                                     "the file; what followed it is lost"});
    for (int k = 0; k < 3; ++k) {
        const std::string name = "out/run-00" + std::to_string(k + 1) + ".png";
        SCOPED_TRACE(name);
        expectRows(readPng(dir / name), e.frames[size_t(k)], std::vector<bool>(20, true));
    }
}
