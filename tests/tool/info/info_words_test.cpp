// What `info` says beside its report: the same lines as `convert` for
// frames whose data is cut short, ends early or has an invalid minimum code
// size (which the line names); comments escaped as gifsicle prints them;
// the later of two looping extensions.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/support/fixtures.h"
#include "tool/support/peer_tools.h"
#include "tool/support/tool_run.h"

using tooltest::qxgif;
using tooltest::ScratchDir;

namespace {

// A 10 x 6 frame of 4 colours, its data as given.
gifw::Bytes frameWithData(uint8_t minCodeSize, const gifw::Bytes &lzw, bool interlaced = false) {
    gifw::GifBuilder b;
    b.start(10, 6, gifw::testPalette(4));
    b.descriptor(0, 0, 10, 6, interlaced ? gifw::INTERLACE_FLAG : 0).imageData(minCodeSize, lzw);
    return b.trailer().build();
}

gifw::Bytes encoded(const gifw::Bytes &pixels, bool endCode = true) {
    gifw::LzwOptions options;
    options.endCode = endCode;
    return gifw::packCodes(gifw::lzwCodes(pixels, 2, options), 2);
}

std::string line(const std::string &path, const std::string &why) { return "qxgif: " + path + ": " + why; }

} // namespace

TEST(InfoWords, FrameDataProblemsAreSaidAsConvertSaysThem) {
    const gifw::Bytes pixels = tooltest::patternPixels(10, 6, 4, 0);
    const gifw::Bytes twoRows(pixels.begin(), pixels.begin() + 20);
    const gifw::Bytes whole = frameWithData(2, encoded(pixels));
    struct Case {
        const char *name;
        gifw::Bytes gif;
        std::string message; // a pattern
    };
    const Case cases[] = {
        // Which row the cut takes tests/tool/damaged_file_test.cpp checks.
        {"cut inside the data", gifw::Bytes(whole.begin(), whole.begin() + long(whole.size()) - 8),
         "frame 1 is cut short: rows from [0-9] on are missing"},
        {"end code after two rows", frameWithData(2, encoded(twoRows)),
         "frame 1's image data ends early: rows from 3 on are missing"},
        {"no end code after two rows", frameWithData(2, encoded(twoRows, false)),
         "frame 1's image data ends early: rows from 2 on are missing"},
        {"interlaced, two rows", frameWithData(2, encoded(twoRows), true),
         "frame 1's image data ends early: 3 of 6 rows are missing \\(interlaced: from row 1 of pass 4 on\\)"},
        {"code size 12", frameWithData(12, encoded(pixels)),
         "frame 1's image data has an invalid minimum code size of 12: rows from 0 on are missing"},
        {"code size 200", frameWithData(200, encoded(pixels)),
         "frame 1's image data has an invalid minimum code size of 200: rows from 0 on are missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        tooltest::writeBytes(dir / "f.gif", c.gif);
        const tooltest::RunResult info = qxgif({"info", dir / "f.gif"});
        const tooltest::RunResult converted = qxgif({"convert", "-o", dir / "out", dir / "f.gif"});
        EXPECT_EQ(info.status, 1);
        EXPECT_EQ(converted.status, 1);
        const std::vector<std::string> lines = info.errLines();
        ASSERT_EQ(lines.size(), 1u) << info.err;
        const std::string prefix = line(dir / "f.gif", "");
        EXPECT_TRUE(std::regex_match(lines[0].substr(std::min(lines[0].size(), prefix.size())), std::regex(c.message)))
            << lines[0];
        EXPECT_EQ(converted.errLines(), lines);
        // The report itself is still given.
        EXPECT_NE(info.out.find("\n  frames  1\n"), std::string::npos) << info.out;
    }
}

// A minimum code size of 0 leaves no room for pixels: named, whatever its
// codes then make of the data.
TEST(InfoWords, MinimumCodeSizeZeroIsNamed) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "f.gif", frameWithData(0, encoded(tooltest::patternPixels(10, 6, 4, 0))));
    const tooltest::RunResult r = qxgif({"info", dir / "f.gif"});
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> lines = r.errLines();
    ASSERT_EQ(lines.size(), 1u) << r.err;
    const std::string said = line(dir / "f.gif", "frame 1's image data has an invalid minimum code size of 0");
    EXPECT_EQ(lines[0].compare(0, said.size(), said), 0) << lines[0];
}

// Bytes of a comment that are not printable ASCII, as gifsicle --info
// prints them: C escapes, 3-digit octal, a final NUL left out.
TEST(InfoWords, CommentsAreEscapedAsGifsicleDoes) {
    struct Case {
        std::string bytes, shown;
    };
    const Case cases[] = {
        {std::string("caf\xC3\xA9 \xFF", 7), "caf\\303\\251 \\377"},
        {std::string("a\\b\n\t\r\a\b\f\v", 10), "a\\\\b\\n\\t\\r\\a\\b\\f\\v"},
        {std::string("\x01\x1B\x7F~", 4), "\\001\\033\\177~"},
        {std::string("in\0side\0", 8), "in\\000side"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        ScratchDir dir;
        gifw::GifBuilder b;
        b.start(2, 2, gifw::testPalette(2));
        b.extension(0xFE, {gifw::Bytes(c.bytes.begin(), c.bytes.end())});
        gifw::Frame f;
        f.width = f.height = 2;
        f.pixels = {0, 1, 1, 0};
        tooltest::writeBytes(dir / "c.gif", b.frame(f).trailer().build());
        const tooltest::RunResult r = qxgif({"info", dir / "c.gif"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("\n  comment " + c.shown + "\n"), std::string::npos) << r.out;
        if (tooltest::installed(tooltest::GIFSICLE)) {
            const tooltest::RunResult g = tooltest::run(tooltest::GIFSICLE, {"--info", dir / "c.gif"});
            EXPECT_NE(g.out.find("    comment " + c.shown + "\n"), std::string::npos) << g.out;
        }
    }
}

// Two looping extensions, 2 then 7: the later one counts, in the text and
// the JSON, as gifsicle takes it.
TEST(InfoWords, LaterLoopingExtensionCounts) {
    ScratchDir dir;
    gifw::GifBuilder b;
    b.start(2, 2, gifw::testPalette(2));
    tooltest::addLoopCount(b, 2);
    tooltest::addLoopCount(b, 7);
    gifw::Frame f;
    f.width = f.height = 2;
    f.pixels = {0, 1, 1, 0};
    tooltest::writeBytes(dir / "loop.gif", b.frame(f).frame(f).trailer().build());
    const tooltest::RunResult text = qxgif({"info", dir / "loop.gif"});
    EXPECT_NE(text.out.find("\n  loop    7 "), std::string::npos) << text.out;
    const tooltest::RunResult json = qxgif({"info", "--json", dir / "loop.gif"});
    EXPECT_NE(json.out.find("\"loopCount\": 7"), std::string::npos) << json.out;
    if (tooltest::installed(tooltest::GIFSICLE)) {
        const tooltest::RunResult g = tooltest::run(tooltest::GIFSICLE, {"--info", dir / "loop.gif"});
        EXPECT_NE(g.out.find("loop count 7"), std::string::npos) << g.out;
    }
}
