// Interlaced frames too large to hold go to their PNG row by row through
// four reader sources in step. --max-memory 1 sends every interlaced frame
// that way: the PNGs and the messages must be those of the frame held whole.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/support/fixtures.h"
#include "tool/support/png_read.h"
#include "tool/support/tool_run.h"

namespace fs = std::filesystem;
using tooltest::qxgif;
using tooltest::ScratchDir;

namespace {

// Without its last `bytes` (the trailer and the data's end).
gifw::Bytes cut(gifw::Bytes bytes, size_t lost) {
    bytes.resize(bytes.size() - lost);
    return bytes;
}

// A two-colour interlaced frame 9 x 10: padded to 16 x 16 with --pad.
gifw::Bytes bilevelLacedGif() {
    gifw::GifBuilder b;
    b.start(9, 10, {{0, 0, 0}, {255, 255, 255}});
    gifw::Frame f;
    f.width = 9;
    f.height = 10;
    f.interlaced = true;
    f.pixels = tooltest::patternPixels(9, 10, 2, 1);
    b.frame(f);
    return b.trailer().build();
}

} // namespace

TEST(InterlacedRows, FourSourcesGiveWhatTheHeldFrameGives) {
    ScratchDir dir;
    struct Case {
        const char *name;
        gifw::Bytes bytes;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {"depths", tooltest::threeDepthsGif().bytes, {}},
        {"rows1", tooltest::interlacedPatternGif(1), {}},
        {"rows5", tooltest::interlacedPatternGif(5), {}},
        {"rows13", tooltest::interlacedPatternGif(13), {}},
        {"cut", cut(tooltest::interlacedPatternGif(40), 40), {}}, // the data stops inside a later pass
        {"cutpad", cut(bilevelLacedGif(), 6), {"--pad"}},
        {"pad", bilevelLacedGif(), {"--pad", "--sheet"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / (std::string(c.name) + ".gif");
        tooltest::writeBytes(file, c.bytes);
        std::vector<std::string> held = {"convert", "-o", dir / "held"}, streamed = {"convert", "--max-memory", "1", "-o", dir / "streamed"};
        held.insert(held.end(), c.options.begin(), c.options.end());
        streamed.insert(streamed.end(), c.options.begin(), c.options.end());
        held.push_back(file);
        streamed.push_back(file);
        const tooltest::RunResult a = qxgif(held), b = qxgif(streamed);
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(a.errLines(), b.errLines());
        size_t pngs = 0;
        for (const auto &entry : fs::directory_iterator(dir.path() / "held")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(std::string(c.name) + "-", 0) != 0) continue;
            EXPECT_EQ(tooltest::readBytes(entry.path().string()), tooltest::readBytes(dir / ("streamed/" + name))) << name;
            ++pngs;
        }
        EXPECT_GT(pngs, 0u);
    }
}

// The rows in their places, and a cut frame's lost rows said as when held.
TEST(InterlacedRows, RowsInDisplayOrderAndLostRowsNamed) {
    ScratchDir dir;
    const tooltest::RunResult whole = tooltest::convertFixture(dir / "whole.gif", tooltest::interlacedPatternGif(13), {"--max-memory", "1"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const tooltest::PngContents png = tooltest::readPng(dir / "out/whole-001.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.pixels, tooltest::patternPixels(11, 13, 16, 3));
    // Standard input is read once; the further sources share its bytes.
    const tooltest::RunResult piped = qxgif({"convert", "--max-memory", "1", "-o", dir / "piped", "-"}, dir / "whole.gif");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(tooltest::readPng(dir / "piped/stdin-001.png").pixels, png.pixels);

    const tooltest::RunResult lost =
        tooltest::convertFixture(dir / "cut.gif", cut(tooltest::interlacedPatternGif(40), 40), {"--max-memory", "1"});
    EXPECT_EQ(lost.status, 1);
    ASSERT_EQ(lost.errLines().size(), 1u);
    EXPECT_NE(lost.errLines()[0].find("frame 1 is cut short: "), std::string::npos) << lost.err;
    EXPECT_NE(lost.errLines()[0].find("(interlaced: from row "), std::string::npos) << lost.err;
}
