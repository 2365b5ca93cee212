// Where the files come from (standard input, --files-from lists, short
// options), and what is held in memory: plain frames of any size go to
// their PNG row by row; interlaced frames and the --coalesce screen are
// held, up to a stated limit.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/fixtures.h"
#include "tool/png_read.h"
#include "tool/tool_run.h"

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
    // One byte per pixel, so the frame takes about 67 million bytes here.
    f.pixels.assign(size_t(BIG_WIDTH) * BIG_HEIGHT, 0);
    // Sets one pixel in each row, 7 columns further right than in the row before and wrapping at
    // the width, so neighbouring rows differ. Row 2048 has it at column 14336; row 4096 at 28672 -
    // 16384 = 12288.
    for (size_t y = 0; y < BIG_HEIGHT; ++y) f.pixels[y * BIG_WIDTH + (y * 7) % BIG_WIDTH] = 1;
    b.frame(f);
    return b.trailer().build();
}

} // namespace

// The second argument of qxgif is the file fed to the tool as standard input.
TEST(Input, StandardInputIsReadWholeAndNamedStdin) {
    ScratchDir dir;
    const tooltest::Fixture fixture = tooltest::threeDepthsGif();
    tooltest::writeBytes(dir / "depths.gif", fixture.bytes);
    const tooltest::RunResult r = qxgif({"convert", "-o", dir / "out", "-"}, dir / "depths.gif");
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t k = 0; k < fixture.frames.size(); ++k) {
        char name[64];
        // Output files take "stdin" as their stem and count frames from 1, so the first is
        // stdin-001.png.
        std::snprintf(name, sizeof name, "out/stdin-%03zu.png", k + 1);
        const tooltest::PngContents png = readPng(dir / name);
        ASSERT_TRUE(png.ok) << name;
        EXPECT_EQ(png.pixels, fixture.frames[k].frame.pixels) << name;
    }
    const tooltest::RunResult info = qxgif({"info", "-"}, dir / "depths.gif");
    EXPECT_EQ(info.status, 0);
    // rfind from position 0 tests only the start of the text. The report names the input "-",
    // unlike the converted files.
    EXPECT_EQ(info.out.rfind("-\n  screen  16 x 12 pixels", 0), 0u) << info.out;
}

TEST(Input, FilesFromAListFileOrStandardInput) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "a.gif", tooltest::threeDepthsGif().bytes);
    tooltest::writeBytes(dir / "b.gif", tooltest::disposalAnimationGif().bytes);
    // Empty lines skipped, carriage returns dropped.
    const std::string list = (dir / "b.gif") + "\r\n\n";
    tooltest::writeBytes(dir / "list.txt", gifw::Bytes(list.begin(), list.end()));
    // The listed file is added to the one on the command line. Had the carriage return stayed in
    // the name, b.gif would not be found.
    const tooltest::RunResult fromFile =
        qxgif({"convert", "-j", "2", "-o", dir / "one", dir / "a.gif", "--files-from", dir / "list.txt"});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_TRUE(readPng(dir / "one/a-003.png").ok);
    EXPECT_TRUE(readPng(dir / "one/b-005.png").ok);

    // Here the short options are joined to their values, and "-" reads the list itself from
    // standard input, not a picture.
    const tooltest::RunResult fromStdin = qxgif({"convert", "-o" + (dir / "two"), "-j1", "--files-from", "-"}, dir / "list.txt");
    ASSERT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_TRUE(readPng(dir / "two/b-005.png").ok);
    // Only b.gif is in the list, so nothing of a.gif may appear.
    EXPECT_FALSE(fs::exists(dir / "two/a-001.png"));
}

// The picture has 16384 x 4097 = 67125248 pixels, one row over the limit of 67108864. The same
// pixels are stored plain and interlaced, so only the way they must be handled decides whether
// they are converted.
TEST(Limits, PlainFramesOfAnySizeInterlacedAndCoalescedUpToTheLimit) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "plain.gif", bigGif(false));
    tooltest::writeBytes(dir / "laced.gif", bigGif(true));

    const tooltest::RunResult plain = qxgif({"convert", "-o", dir / "out", dir / "plain.gif"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    const tooltest::PngContents png = readPng(dir / "out/plain-001.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, BIG_WIDTH);
    EXPECT_EQ(png.height, BIG_HEIGHT);
    // The first, a middle and the last row; the last is the one beyond the limit.
    for (size_t y : {size_t(0), size_t(2048), size_t(BIG_HEIGHT - 1)}) {
        // The same formula as in bigGif; the two have to change together.
        const size_t x = (y * 7) % BIG_WIDTH;
        EXPECT_EQ(png.pixels[y * BIG_WIDTH + x], 1) << y;
        // The pixel to the right must be 0, so a row filled with 1 would not pass.
        EXPECT_EQ(png.pixels[y * BIG_WIDTH + (x + 1) % BIG_WIDTH], 0) << y;
    }

    const tooltest::RunResult laced = qxgif({"convert", "-o", dir / "out", dir / "laced.gif"});
    EXPECT_EQ(laced.status, 1);
    EXPECT_EQ(laced.errLines(), std::vector<std::string>{"qxgif: " + (dir / "laced.gif") +
                                                         ": frame 1 is an interlaced frame larger than the limit of "
                                                         "67108864 pixels; not written"});
    // The refused frame leaves no file behind, not even a partial one.
    EXPECT_FALSE(fs::exists(dir / "out/laced-001.png"));

    // The plain file that was converted above is refused here, because coalescing holds the whole
    // logical screen in memory.
    const tooltest::RunResult coalesced = qxgif({"convert", "--coalesce", "-o", dir / "screen", dir / "plain.gif"});
    EXPECT_EQ(coalesced.status, 1);
    EXPECT_EQ(coalesced.errLines(),
              std::vector<std::string>{"qxgif: " + (dir / "plain.gif") +
                                       ": the logical screen of 16384 x 4097 pixels is larger than the limit of "
                                       "67108864 pixels for --coalesce; not converted"});

    // This option limits plain frames as well, which have no limit by default, and the message
    // names the option and its value.
    const tooltest::RunResult capped = qxgif({"convert", "--max-frame-pixels", "1000", "-o", dir / "capped", dir / "plain.gif"});
    EXPECT_EQ(capped.status, 1);
    EXPECT_EQ(capped.errLines(), std::vector<std::string>{"qxgif: " + (dir / "plain.gif") +
                                                          ": frame 1 has more pixels than --max-frame-pixels 1000; not written"});
}
