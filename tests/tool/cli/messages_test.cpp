// What the user is told, and what is left behind: the system's reason for
// a failed write (never libpng's own lines), no escape codes for TERM=dumb,
// no .part files after SIGINT, SIGTERM or a closed stderr pipe, with the
// shell's statuses; a graphic control extension of the wrong size named as
// such, bytes after the trailer warned of; a long list of skipped frames
// cut short.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tool/support/fixtures.h"
#include "tool/support/peer_tools.h"
#include "tool/support/png_read.h"
#include "tool/support/tool_run.h"

namespace fs = std::filesystem;
using tooltest::qxgif;
using tooltest::ScratchDir;

namespace {

std::vector<std::string> partFiles(const std::string &dir) {
    std::vector<std::string> parts;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return parts;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().extension() == ".part") parts.push_back(e.path().string());
    return parts;
}

// An 8-bit frame of noise: slow to compress, so its PNG stays a part file
// for a while.
gifw::Bytes noiseGif(uint16_t side) {
    gifw::GifBuilder b;
    b.start(side, side, gifw::testPalette(256));
    gifw::Frame f;
    f.width = side;
    f.height = side;
    f.pixels.resize(size_t(side) * side);
    uint32_t state = 1;
    for (uint8_t &p : f.pixels) {
        state = state * 1103515245u + 12345u;
        p = uint8_t(state >> 24);
    }
    b.frame(f);
    return b.trailer().build();
}

// Two frames of the pattern over 8 x 6, then what `between` holds, then a
// third frame and the trailer.
gifw::Bytes threeFramesAround(const gifw::Bytes &between, size_t &betweenAt) {
    gifw::GifBuilder b;
    b.start(8, 6, gifw::testPalette(4));
    gifw::Frame f;
    f.width = 8;
    f.height = 6;
    f.pixels = tooltest::patternPixels(8, 6, 4, 0);
    b.frame(f).frame(f);
    betweenAt = b.bytes().size();
    return b.raw(between).frame(f).trailer().build();
}

std::vector<std::string> pngFiles(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A graphic control extension whose block says 3 bytes where it holds 4:
// its transparent index is then taken for a sub-block's size, and the walk
// goes astray, into a byte that begins no block (index 0) or off the end of
// the file. Either way the file is whole: the block is named with its size.
TEST(Messages, GraphicControlOfTheWrongSizeIsNamedWithItsSize) {
    for (const uint8_t transparent : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE("transparent index " + std::to_string(transparent));
        size_t controlAt = 0;
        const gifw::Bytes gif = threeFramesAround({0x21, 0xF9, 0x03, 0x01, 0x0A, 0x00, transparent, 0x00}, controlAt);
        ScratchDir dir;
        const std::vector<std::string> want = {"qxgif: " + (dir / "gce.gif") + ": the graphic control extension at byte " +
                                               std::to_string(controlAt) +
                                               " after frame 2 says its block has 3 bytes, not 4; what followed it is lost"};
        const tooltest::RunResult converted = tooltest::convertFixture(dir / "gce.gif", gif);
        EXPECT_EQ(converted.status, 1);
        EXPECT_EQ(converted.errLines(), want);
        EXPECT_EQ(pngFiles(dir / "out"), (std::vector<std::string>{"gce-001.png", "gce-002.png"}));
        const tooltest::RunResult info = qxgif({"info", dir / "gce.gif"});
        EXPECT_EQ(info.status, 1);
        EXPECT_EQ(info.errLines(), want);
    }
}

// Bytes after the trailer cost nothing, and are warned of, as gifsicle
// warns of them (compared where it is installed).
TEST(Messages, BytesAfterTheTrailerAreWarnedOf) {
    const gifw::Bytes whole = tooltest::threeDepthsGif().bytes;
    struct Case {
        gifw::Bytes after;
        std::string warning; // empty: none
    };
    const Case cases[] = {
        {{}, ""},
        {{'\n'}, "warning: 1 byte after the trailer is ignored"},
        {{0x3B, 'x', 0, 0x21, 0x2C}, "warning: 5 bytes after the trailer are ignored"},
    };
    const bool gifsicle = tooltest::installed(tooltest::GIFSICLE);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.after.size()) + " bytes after");
        ScratchDir dir;
        gifw::Bytes gif = whole;
        gif.insert(gif.end(), c.after.begin(), c.after.end());
        const std::vector<std::string> want =
            c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{"qxgif: " + (dir / "tail.gif") + ": " + c.warning};
        const tooltest::RunResult converted = tooltest::convertFixture(dir / "tail.gif", gif);
        EXPECT_EQ(converted.status, 0);
        EXPECT_EQ(converted.errLines(), want);
        EXPECT_EQ(pngFiles(dir / "out").size(), 3u);
        const tooltest::RunResult info = qxgif({"info", dir / "tail.gif"});
        EXPECT_EQ(info.status, 0);
        EXPECT_EQ(info.errLines(), want);
        if (gifsicle) {
            const tooltest::RunResult peer = tooltest::run(tooltest::GIFSICLE, {"--info", dir / "tail.gif"});
            EXPECT_EQ(peer.err.find("trailing garbage") != std::string::npos, !c.warning.empty()) << peer.err;
        }
    }
}

// A file beyond the shell's size limit: the write fails with the system's
// reason, in one line of the tool's own.
TEST(Messages, FailedWriteGivesTheSystemsReason) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "noise.gif", noiseGif(64));
    const tooltest::RunResult r = tooltest::qxgifInShell("ulimit -f 2;", {"convert", "-o", dir / "out", dir / "noise.gif"});
    ASSERT_TRUE(r.exited) << r.signal;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: " + (dir / "noise.gif") + ": cannot write " +
                                                     (dir / "out/noise-001.png") + ": File too large"});
    EXPECT_EQ(partFiles(dir / "out"), std::vector<std::string>{});
}

// The progress line needs a terminal that takes escape codes: with TERM=dumb
// there are none, with xterm there is one that counts files, frames and rows.
// qxgif waits on its standard input longer than the line's delay.
TEST(Messages, ProgressLineOnlyOnTerminalsThatTakeEscapeCodes) {
    ScratchDir dir;
    const gifw::Bytes gif = tooltest::threeDepthsGif().bytes;
    for (const char *term : {"dumb", "xterm"}) {
        SCOPED_TRACE(term);
        tooltest::Background running({"convert", "-o", dir / term, "-"}, term);
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        running.feed(gif);
        const tooltest::RunResult r = running.wait();
        EXPECT_EQ(r.status, 0) << r.err;
        const bool escapes = r.err.find('\033') != std::string::npos;
        EXPECT_EQ(escapes, std::string(term) == "xterm") << r.err;
        if (escapes) {
            EXPECT_NE(r.err.find("qxgif: 0 of 1 file, 0 frames, 0 rows"), std::string::npos) << r.err;
        }
    }
}

TEST(Messages, InterruptRemovesPartFilesAndExitsWithTheSignalsStatus) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "noise.gif", noiseGif(2048));
    std::vector<std::string> files;
    for (int i = 1; i <= 4; ++i) {
        files.push_back(dir / ("noise" + std::to_string(i) + ".gif"));
        fs::create_hard_link(dir / "noise.gif", files.back());
    }
    const std::pair<int, int> signals[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto &[signal, status] : signals) {
        SCOPED_TRACE(signal);
        const std::string out = dir / ("out" + std::to_string(signal));
        std::vector<std::string> arguments = {"convert", "-j", "1", "-o", out};
        arguments.insert(arguments.end(), files.begin(), files.end());
        tooltest::Background running(arguments);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (partFiles(out).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(partFiles(out).empty()) << "no part file seen";
        running.signal(signal);
        const tooltest::RunResult r = running.wait();
        ASSERT_TRUE(r.exited) << "ended by signal " << r.signal;
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(partFiles(out), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(out + "/noise4-001.png")); // it stopped
    }
}

// `qxgif convert ... 2>&1 | head -1`: the reader of stderr goes away after
// the first line, and the next message meets a closed pipe. That ends the
// conversion as SIGINT does: part files removed, status 128 + SIGPIPE.
// The second message is held back by standard input, read by one worker,
// until the pipe is closed and the other worker is writing a part file.
TEST(Messages, ClosedStderrPipeRemovesPartFilesAndExitsWith141) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "noise.gif", noiseGif(2048));
    tooltest::writeBytes(dir / "text.gif", {'h', 'e', 'l', 'l', 'o', '\n'});
    std::vector<std::string> arguments = {"convert", "-j", "2", "-o", dir / "out", dir / "text.gif", "-"};
    for (int i = 1; i <= 3; ++i) {
        arguments.push_back(dir / ("noise" + std::to_string(i) + ".gif"));
        fs::create_hard_link(dir / "noise.gif", arguments.back());
    }
    const std::string out = dir / "out";
    tooltest::Background running(arguments, nullptr, true);
    EXPECT_EQ(running.errorLine(), "qxgif: " + (dir / "text.gif") + ": not a GIF picture");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (partFiles(out).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(partFiles(out).empty()) << "no part file seen";
    running.closeErrorPipe();
    running.feed({'n', 'o', 't', ' ', 'a', ' ', 'G', 'I', 'F'});
    const tooltest::RunResult r = running.wait();
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    EXPECT_EQ(partFiles(out), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(out + "/noise3-001.png")); // it stopped
}

// An output folder that cannot be made: the reason is that of the step that
// failed, whoever runs the tests (root included). The dangling link is
// "File exists" to mkdir, though a look at it afterwards finds nothing.
TEST(Messages, OutputFolderThatCannotBeMadeGivesTheFailingStepsReason) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "a.gif", tooltest::threeDepthsGif().bytes);
    tooltest::writeBytes(dir / "plain", {1});
    fs::create_symlink(dir / "missing/target", dir / "dangling");
    struct Case {
        std::string out;
        const char *reason;
    };
    const Case cases[] = {
        {dir / "dangling", "File exists"},
        {dir / "plain", "Not a directory"},
        {dir / "plain/sub", "Not a directory"},
        {dir / (std::string(300, 'n') + "/sub"), "File name too long"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        const tooltest::RunResult r = qxgif({"convert", "-o", c.out, dir / "a.gif"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: cannot write " + c.out + ": " + c.reason});
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

namespace {

// Frames of 1 x 1, 4 x 4 (beyond --max-frame-pixels 4, a message), then
// 2 x 2, cut when `cut` (a second message).
gifw::Bytes framesGif(bool cut) {
    gifw::GifBuilder b;
    b.start(4, 4, gifw::testPalette(4));
    for (const int side : {1, 4, 2}) {
        gifw::Frame frame;
        frame.width = frame.height = uint16_t(side);
        frame.pixels = tooltest::patternPixels(side, side, 4, side);
        b.frame(frame);
    }
    const gifw::Bytes whole = b.trailer().build();
    return cut ? gifw::Bytes(whole.begin(), whole.end() - 4) : whole; // the trailer, the terminator, 2 bytes of data
}

} // namespace

// Files converted at once: each file's lines together, the files in the
// order given, whatever order they finish in. Standard input, first, is
// held back by the test until the other worker has done every other file
// (the last one's PNG is there), so it finishes last.
TEST(Messages, FilesAtOnceSpeakInTheOrderGiven) {
    ScratchDir dir;
    const gifw::Bytes damaged = framesGif(true);
    tooltest::writeBytes(dir / "stdin.gif", damaged);
    std::vector<std::string> files = {"-"};
    for (const char *name : {"x1.gif", "x2.gif", "x3.gif"}) {
        tooltest::writeBytes(dir / name, damaged);
        files.push_back(dir / name);
    }
    tooltest::writeBytes(dir / "last.gif", framesGif(false));
    files.push_back(dir / "last.gif");
    const std::vector<std::string> options = {"convert", "--max-frame-pixels", "4", "-o"};

    // The lines of each file converted alone, one after the other.
    std::vector<std::string> want;
    for (const std::string &file : files) {
        std::vector<std::string> arguments = options;
        arguments.push_back(dir / "alone");
        arguments.push_back(file);
        const tooltest::RunResult alone = qxgif(arguments, file == "-" ? dir / "stdin.gif" : "");
        const std::vector<std::string> lines = alone.errLines();
        want.insert(want.end(), lines.begin(), lines.end());
    }
    ASSERT_EQ(want.size(), 9u) << testing::PrintToString(want); // two for each damaged file, one for the last

    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {dir / "out", "-j", "2"});
    arguments.insert(arguments.end(), files.begin(), files.end());
    tooltest::Background running(arguments);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(dir / "out/last-003.png") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(fs::exists(dir / "out/last-003.png"));
    running.feed(damaged);
    const tooltest::RunResult r = running.wait();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errLines(), want);
}

// Frames skipped for one reason are named in one line, which names no more
// than 20 runs of them, so that it keeps nothing per frame of a long file:
// the frames after those are counted. Here every other frame of 60 has more
// pixels than --max-frame-pixels 1.
TEST(Messages, SkippedFramesPastTwentyRunsAreCounted) {
    ScratchDir dir;
    gifw::GifBuilder b;
    b.start(2, 2, gifw::testPalette(2));
    for (int k = 1; k <= 60; ++k) {
        gifw::Frame frame;
        frame.width = frame.height = uint16_t(k % 2 == 1 ? 2 : 1);
        frame.pixels.assign(size_t(frame.width) * frame.height, 1);
        b.frame(frame);
    }
    const std::string file = dir / "odd.gif";
    tooltest::writeBytes(file, b.trailer().build());
    std::string listed = "1";
    for (int k = 3; k <= 39; k += 2) listed += ", " + std::to_string(k);
    for (const char *jobs : {"1", "4"}) {
        const tooltest::RunResult r = qxgif({"convert", "-j", jobs, "--max-frame-pixels", "1", "-o", dir / "out", file});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: " + file + ": frames " + listed +
                                                         " and 10 more up to frame 59 have more pixels than --max-frame-pixels "
                                                         "1; not written (--max-frame-pixels 0 lets them through)"})
            << "-j " << jobs;
        EXPECT_TRUE(fs::exists(dir / "out/odd-060.png"));
    }
}
