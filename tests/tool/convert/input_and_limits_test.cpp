// Where the files come from (standard input, --files-from lists, short
// options), and what is held in memory: plain frames of any size go to
// their PNG row by row; interlaced frames and the --coalesce screen are
// held, up to a stated limit.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader_run.h"
#include "units.h"
#include "tool/support/fixtures.h"
#include "tool/support/png_read.h"
#include "tool/support/tool_run.h"

namespace fs = std::filesystem;
using tooltest::qxgif;
using tooltest::readPng;
using tooltest::ScratchDir;

namespace {

// One more row than 2^26 pixels hold at this width.
constexpr uint16_t BIG_WIDTH = 16384, BIG_HEIGHT = 4097;

// A two-colour frame of BIG_WIDTH x BIG_HEIGHT with a sparse pattern.
gifw::Bytes bigGif(bool interlaced) {
    gifw::GifBuilder b;
    b.start(BIG_WIDTH, BIG_HEIGHT, {{0, 0, 0}, {255, 255, 255}});
    gifw::Frame f;
    f.width = BIG_WIDTH;
    f.height = BIG_HEIGHT;
    f.interlaced = interlaced;
    f.pixels.assign(size_t(BIG_WIDTH) * BIG_HEIGHT, 0);
    for (size_t y = 0; y < BIG_HEIGHT; ++y) f.pixels[y * BIG_WIDTH + (y * 7) % BIG_WIDTH] = 1;
    b.frame(f);
    return b.trailer().build();
}

// The width and height a PNG's header gives, without reading its pixels.
std::pair<uint32_t, uint32_t> pngSize(const std::string &path) {
    const std::vector<uint8_t> bytes = tooltest::readBytes(path);
    if (bytes.size() < 24) return {0, 0};
    const auto be32 = [&](size_t at) { return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3]; };
    return {be32(16), be32(20)};
}

// A two-colour frame of every pixel 0, in the densest codes there are
// (each string one longer than the one before, then the longest one
// again and again, no clear), at least `pixels` of them.
gifw::Bytes densestZeros(int64_t pixels) {
    std::vector<uint32_t> codes = {4, 0};
    int64_t made = 1;
    for (uint32_t c = 6; made < pixels; c = std::min<uint32_t>(c + 1, 4095)) {
        codes.push_back(c);
        made += c - 4;
    }
    codes.push_back(5);
    return gifw::packCodes(codes, 2);
}

// One pixel of index 0, then the end code: the data of a frame of any size.
const gifw::Bytes ONE_PIXEL = gifw::packCodes({4, 0, 5}, 2);

} // namespace

TEST(Input, StandardInputIsReadWholeAndNamedStdin) {
    ScratchDir dir;
    const tooltest::Fixture fixture = tooltest::threeDepthsGif();
    tooltest::writeBytes(dir / "depths.gif", fixture.bytes);
    const tooltest::RunResult r = qxgif({"convert", "-o", dir / "out", "-"}, dir / "depths.gif");
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t k = 0; k < fixture.frames.size(); ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "out/stdin-%03zu.png", k + 1);
        const tooltest::PngContents png = readPng(dir / name);
        ASSERT_TRUE(png.ok) << name;
        EXPECT_EQ(png.pixels, fixture.frames[k].frame.pixels) << name;
    }
    const tooltest::RunResult info = qxgif({"info", "-"}, dir / "depths.gif");
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.out.rfind("-\n  screen  16 x 12 pixels", 0), 0u) << info.out;
}

TEST(Input, FilesFromAListFileOrStandardInput) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "a.gif", tooltest::threeDepthsGif().bytes);
    tooltest::writeBytes(dir / "b.gif", tooltest::disposalAnimationGif().bytes);
    // Empty lines skipped, carriage returns dropped.
    const std::string list = (dir / "b.gif") + "\r\n\n";
    tooltest::writeBytes(dir / "list.txt", gifw::Bytes(list.begin(), list.end()));
    const tooltest::RunResult fromFile =
        qxgif({"convert", "-j", "2", "-o", dir / "one", dir / "a.gif", "--files-from", dir / "list.txt"});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_TRUE(readPng(dir / "one/a-003.png").ok);
    EXPECT_TRUE(readPng(dir / "one/b-005.png").ok);

    const tooltest::RunResult fromStdin = qxgif({"convert", "-o" + (dir / "two"), "-j1", "--files-from", "-"}, dir / "list.txt");
    ASSERT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_TRUE(readPng(dir / "two/b-005.png").ok);
    EXPECT_FALSE(fs::exists(dir / "two/a-001.png"));
}

// A FIFO that nobody writes is refused at once, not waited on, and the
// file after it is still converted or described. The wait is bounded, so
// a tool that blocks is killed, failing the test rather than hanging it.
TEST(Input, FifoWithoutAWriterIsRefusedAndTheNextFileIsRead) {
    ScratchDir dir;
    const std::string fifo = dir / "pipe.gif";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    tooltest::writeBytes(dir / "after.gif", tooltest::threeDepthsGif().bytes);
    const std::string refusal = "qxgif: " + fifo + ": not a regular file (use - for standard input)";
    for (const std::vector<std::string> &command :
         {std::vector<std::string>{"convert", "-j", "1", "-o", dir / "out"}, std::vector<std::string>{"info"}}) {
        SCOPED_TRACE(command.front());
        std::vector<std::string> arguments = {"-s", "KILL", "60", QXGIF_TOOL};
        arguments.insert(arguments.end(), command.begin(), command.end());
        arguments.insert(arguments.end(), {fifo, dir / "after.gif"});
        const tooltest::RunResult r = tooltest::run("/usr/bin/timeout", arguments);
        ASSERT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.errLines(), std::vector<std::string>{refusal});
    }
    EXPECT_TRUE(readPng(dir / "out/after-003.png").ok);
}

// The further reader sources of a file (other threads', interlaced rows')
// read the file the first one opened, even when another file has been
// renamed over its path since.
TEST(Input, FurtherSourcesReadTheFileOpenedFirst) {
    ScratchDir dir;
    const tooltest::Fixture opened = tooltest::threeDepthsGif();       // 16 x 12, 3 frames
    const tooltest::Fixture other = tooltest::disposalAnimationGif(); // 10 x 8, 5 frames
    tooltest::writeBytes(dir / "in.gif", opened.bytes);
    tooltest::writeBytes(dir / "other.gif", other.bytes);
    const qxtool::GifSession first(dir / "in.gif", false);
    ASSERT_TRUE(first.opened()) << first.refusalReason();
    ASSERT_EQ(std::rename((dir / "other.gif").c_str(), (dir / "in.gif").c_str()), 0);

    qxtool::GifSession further(qxtool::GifSession::SameBytes{}, first);
    ASSERT_TRUE(further.opened()) << further.refusalReason();
    EXPECT_EQ(further.screen().width, 16);
    EXPECT_EQ(further.screen().height, 12);
    EXPECT_EQ(further.screen().frameCount, int32_t(opened.frames.size()));
    const size_t last = opened.frames.size() - 1;
    const gifw::Frame &expected = opened.frames[last].frame;
    qxtool::FrameInfo frame;
    ASSERT_TRUE(further.selectFrame(int32_t(last + 1), frame));
    EXPECT_EQ(frame.width, expected.width);
    EXPECT_EQ(frame.height, expected.height);
}

// Plain frames of any size go to their PNG row by row; so does an
// interlaced frame too large to hold, through four reader sources in step.
TEST(Limits, PlainAndInterlacedFramesOfAnySizeAreWritten) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "plain.gif", bigGif(false));
    tooltest::writeBytes(dir / "laced.gif", bigGif(true));
    for (const char *name : {"plain", "laced"}) {
        SCOPED_TRACE(name);
        const tooltest::RunResult r =
            qxgif({"convert", "--max-memory", "1M", "-o", dir / "out", dir / (std::string(name) + ".gif")});
        EXPECT_EQ(r.status, 0) << r.err;
        const tooltest::PngContents png = readPng(dir / ("out/" + std::string(name) + "-001.png"));
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, BIG_WIDTH);
        EXPECT_EQ(png.height, BIG_HEIGHT);
        for (size_t y : {size_t(0), size_t(1), size_t(2048), size_t(2051), size_t(BIG_HEIGHT - 1)}) {
            const size_t x = (y * 7) % BIG_WIDTH;
            EXPECT_EQ(png.pixels[y * BIG_WIDTH + x], 1) << y;
            EXPECT_EQ(png.pixels[y * BIG_WIDTH + (x + 1) % BIG_WIDTH], 0) << y;
        }
    }

    const tooltest::RunResult capped = qxgif({"convert", "--max-frame-pixels", "1000", "-o", dir / "capped", dir / "plain.gif"});
    EXPECT_EQ(capped.status, 1);
    EXPECT_EQ(capped.errLines(), std::vector<std::string>{"qxgif: " + (dir / "plain.gif") +
                                                          ": frame 1 has more pixels than --max-frame-pixels 1000; not written "
                                                          "(--max-frame-pixels 0 lets it through)"});
}

// A screen that needs more than a 32-bit process can hold is refused
// whatever --max-memory says: at 32 bits 32768 x 32768 x 4 bytes wrap to 0.
TEST(Limits, CoalescedScreenBeyondTheAddressSpaceIsRefused) {
    if (sizeof(void *) > 4) GTEST_SKIP() << "a 64-bit qxgif can hold a 32768 x 32768 screen";
    ScratchDir dir;
    gifw::GifBuilder b;
    b.start(32768, 32768, {{0, 0, 0}, {255, 255, 255}});
    gifw::Frame f;
    f.width = f.height = 1;
    f.pixels = {1};
    b.frame(f);
    const tooltest::RunResult r =
        tooltest::convertFixture(dir / "wide.gif", b.trailer().build(), {"--coalesce", "--max-memory", "1048576G"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: " + (dir / "wide.gif") +
                                                     ": the coalesced screen of 32768 x 32768 pixels needs 5G, more "
                                                     "than a 32-bit process can hold; not converted"});
    EXPECT_FALSE(fs::exists(dir / "out/wide-001.png"));
}

// A file past the reader's 2 GiB of offsets is refused by its size, at 32
// bits as at 64 (sparse: only its first bytes are written).
TEST(Limits, FileOverTwoGibIsRefusedByItsSize) {
    ScratchDir dir;
    const std::string path = dir / "big.gif";
    tooltest::writeBytes(path, tooltest::threeDepthsGif().bytes);
    fs::resize_file(path, (uintmax_t(1) << 31) + 1);
    const tooltest::RunResult r = qxgif({"info", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: " + path + ": file of 2147483649 bytes is too large: "
                                                     "the reader's offsets end at 2 GiB"});
}

// The --coalesce screen is held within --max-memory, which names itself
// when it refuses and lets the screen through when raised; a frame that
// restores the screen before it needs a second copy, and a decoded frame
// one byte a pixel.
TEST(Limits, CoalescedScreenWithinMaxMemory) {
    ScratchDir dir;
    const tooltest::Fixture fixture = tooltest::disposalAnimationGif(); // 10 x 8, a frame disposes to previous
    const tooltest::RunResult refused =
        tooltest::convertFixture(dir / "anim.gif", fixture.bytes, {"--coalesce", "--max-memory", "719"}, dir / "a");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errLines(), std::vector<std::string>{"qxgif: " + (dir / "anim.gif") +
                                                           ": the coalesced screen of 10 x 8 pixels needs 720, more than "
                                                           "--max-memory 719; not converted (a larger --max-memory lets it through)"});
    EXPECT_FALSE(fs::exists(dir / "a/anim-001.png"));
    const tooltest::RunResult lifted = qxgif({"convert", "--coalesce", "--max-memory", "720", "-o", dir / "b", dir / "anim.gif"});
    EXPECT_EQ(lifted.status, 0) << lifted.err;
    EXPECT_TRUE(readPng(dir / "b/anim-005.png").ok);

    for (const char *bad : {"0", "12X", "-5", "1048577G"}) {
        const tooltest::RunResult r = qxgif({"convert", "--max-memory", bad, "-o", dir / "c", dir / "anim.gif"});
        EXPECT_EQ(r.status, 2) << bad;
    }
}

// A file that declares frames far larger than its data (a decompression
// bomb: 3 KB for 199 frames of 65535 x 65535) is not written frame by
// frame by default, as the peers refuse it, in one message that names the
// option; a 20000 x 20000 frame of real data still is, and 0 lifts the
// limit.
TEST(Limits, FramesBeyondTheDefaultPixelLimitAreNotWritten) {
    ScratchDir dir;
    gifw::GifBuilder b;
    b.start(65535, 65535, {{0, 0, 0}, {255, 255, 255}});
    b.descriptor(0, 0, 20000, 20000, 0).imageData(2, densestZeros(int64_t(20000) * 20000));
    for (int k = 2; k <= 200; ++k) b.descriptor(0, 0, 65535, 65535, 0).imageData(2, ONE_PIXEL);
    const std::string file = dir / "bomb.gif";
    const tooltest::RunResult r = tooltest::convertFixture(file, b.trailer().build());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: " + file + ": frames 2-200 have more pixels than --max-frame-pixels "
                                                     "1073741824; not written (--max-frame-pixels 0 lets them through)"});
    EXPECT_EQ(pngSize(dir / "out/bomb-001.png"), std::make_pair(20000u, 20000u));
    EXPECT_FALSE(fs::exists(dir / "out/bomb-002.png"));

    const tooltest::RunResult lifted = qxgif({"convert", "--max-frame-pixels", "0", "--frames", "-1", "-o", dir / "all", file});
    EXPECT_EQ(lifted.status, 1);
    EXPECT_EQ(lifted.errLines(), std::vector<std::string>{"qxgif: " + file + ": frame 200's image data ends early: rows from 1 on are missing"});
    EXPECT_EQ(pngSize(dir / "all/bomb-200.png"), std::make_pair(65535u, 65535u));
}

// Rows past what a frame's data can make are missing without being pulled;
// what is written and said is what pulling every row gives: the rows the
// data has, the missing ones from the right row, a padded frame's pad
// columns and pad rows as the reader fills them (1 under a black entry 0).
TEST(Limits, FramesFarLargerThanTheirDataLoseOnlyTheRowsWithoutData) {
    ScratchDir dir;
    constexpr uint16_t WIDTH = 13, HEIGHT = 60003, PADDED_WIDTH = 16, PADDED_HEIGHT = 60008;
    const gifw::Bytes rows = tooltest::patternPixels(WIDTH, 3, 2, 0); // three rows of data
    struct Case {
        const char *name;
        bool interlaced, pad;
        std::vector<int> present; // the frame rows the data fills
        const char *missing;      // what the message says of the rest
    };
    const Case cases[] = {
        {"plain", false, false, {0, 1, 2}, "rows from 3 on are missing"},
        {"padded", false, true, {0, 1, 2}, "rows from 3 on are missing"},
        {"interlaced", true, false, {0, 8, 16}, "60000 of 60003 rows are missing (interlaced: from row 24 of pass 1 on)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gifw::GifBuilder b;
        b.start(WIDTH, HEIGHT, {{0, 0, 0}, {255, 255, 255}});
        // No end code: an end code with no data after it would let the
        // reader finish the next row from what it held before.
        gifw::LzwOptions lzw;
        lzw.endCode = false;
        b.descriptor(0, 0, WIDTH, HEIGHT, c.interlaced ? gifw::INTERLACE_FLAG : 0)
            .imageData(2, gifw::packCodes(gifw::lzwCodes(rows, 2, lzw), 2));
        const std::string file = dir / (std::string(c.name) + ".gif");
        tooltest::writeBytes(file, b.trailer().build());
        std::vector<std::string> arguments = {"convert", "-o", dir / "out", file};
        if (c.pad) arguments.insert(arguments.begin() + 1, "--pad");
        const tooltest::RunResult r = qxgif(arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: " + file + ": frame 1's image data ends early: " + c.missing});
        const tooltest::PngContents png = readPng(dir / ("out/" + std::string(c.name) + "-001.png"));
        ASSERT_TRUE(png.ok);
        const uint32_t width = c.pad ? PADDED_WIDTH : WIDTH, height = c.pad ? PADDED_HEIGHT : HEIGHT;
        ASSERT_EQ(png.width, width);
        ASSERT_EQ(png.height, height);
        std::vector<uint8_t> expected(size_t(width) * height, 0);
        for (size_t k = 0; k < c.present.size(); ++k)
            std::copy_n(&rows[k * WIDTH], WIDTH, &expected[size_t(c.present[k]) * width]);
        for (uint32_t y = 0; c.pad && y < height; ++y)
            for (uint32_t x = y < HEIGHT ? WIDTH : 0; x < width; ++x) expected[size_t(y) * width + x] = 1;
        EXPECT_TRUE(png.pixels == expected);
    }
}
