// --frames LIST for convert and info, the frame --coalesce starts from, and
// the frames of one file on several threads (-j), whose output must not
// depend on the number of threads.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tool/support/fixtures.h"
#include "tool/support/tool_run.h"

using tooltest::qxgif;
using tooltest::ScratchDir;
namespace fs = std::filesystem;

namespace {

constexpr int SCREEN_WIDTH = 12, SCREEN_HEIGHT = 10;
constexpr int ENTRIES = 8;

// One frame of a test animation on the 12 x 10 screen, 8-entry global table.
struct Shape {
    uint16_t left = 0, top = 0, width = SCREEN_WIDTH, height = SCREEN_HEIGHT;
    int disposal = 1;
    int transparent = -1;
    bool shortData = false; // LZW data that ends after two rows
    bool interlaced = false;
};

gifw::Bytes animation(const std::vector<Shape> &shapes) {
    gifw::GifBuilder b;
    b.start(SCREEN_WIDTH, SCREEN_HEIGHT, gifw::testPalette(ENTRIES));
    int seed = 0;
    for (const Shape &s : shapes) {
        tooltest::addControl(b, {true, s.disposal, 10 * (seed + 1), s.transparent, false});
        if (s.shortData) {
            const gifw::Bytes twoRows = tooltest::patternPixels(s.width, 2, ENTRIES, seed++);
            b.descriptor(s.left, s.top, s.width, s.height, 0).imageData(3, gifw::packCodes(gifw::lzwCodes(twoRows, 3), 3));
            continue;
        }
        gifw::Frame f;
        f.left = s.left;
        f.top = s.top;
        f.width = s.width;
        f.height = s.height;
        f.interlaced = s.interlaced;
        f.pixels = tooltest::patternPixels(s.width, s.height, ENTRIES, seed++);
        b.frame(f);
    }
    return b.trailer().build();
}

// Six whole-screen frames.
gifw::Bytes sixFrames() { return animation(std::vector<Shape>(6)); }

// What a run left behind: its status, its messages with the output folder
// named OUT, and every file it wrote.
struct Outcome {
    int status = -1;
    std::vector<std::string> messages;
    std::map<std::string, std::vector<uint8_t>> files;
};

Outcome convert(const std::string &gif, const std::vector<std::string> &options) {
    ScratchDir out;
    std::vector<std::string> arguments = {"convert", "-o", out.path().string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(gif);
    const tooltest::RunResult r = qxgif(arguments);
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    Outcome o;
    o.status = r.status;
    for (std::string line : r.errLines()) {
        for (size_t at; (at = line.find(out.path().string())) != std::string::npos;)
            line.replace(at, out.path().string().size(), "OUT");
        o.messages.push_back(line);
    }
    for (const auto &entry : fs::directory_iterator(out.path()))
        o.files[entry.path().filename().string()] = tooltest::readBytes(entry.path().string());
    return o;
}

std::vector<std::string> names(const std::string &stem, const std::vector<int> &numbers) {
    std::vector<std::string> out;
    for (int n : numbers) {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%03d.png", stem.c_str(), n);
        out.push_back(name);
    }
    return out;
}

std::vector<std::string> keys(const Outcome &o) {
    std::vector<std::string> out;
    for (const auto &f : o.files) out.push_back(f.first);
    return out;
}

bool mentions(const Outcome &o, const std::string &text) {
    return std::any_of(o.messages.begin(), o.messages.end(),
                       [&](const std::string &m) { return m.find(text) != std::string::npos; });
}

} // namespace

// Each list takes its frames once, in the file's order, and each PNG is the
// one a conversion of every frame writes.
TEST(FrameList, TakesTheFramesItNames) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "six.gif", sixFrames());
    for (const char *mode : {"", "--coalesce"}) {
        std::vector<std::string> modeOptions;
        if (*mode) modeOptions.push_back(mode);
        const Outcome all = convert(dir / "six.gif", modeOptions);
        ASSERT_EQ(all.status, 0);
        struct Case {
            const char *list;
            std::vector<int> frames;
        };
        const Case cases[] = {
            {"3", {3}},           {"2-5", {2, 3, 4, 5}}, {"5-", {5, 6}},      {"-1", {6}},
            {"1,4,6", {1, 4, 6}}, {"4,1,4", {1, 4}},     {"-3-", {4, 5, 6}}, {"2--4", {2, 3}},
            {"1-6", {1, 2, 3, 4, 5, 6}}, {"6,1-2,2-3", {1, 2, 3, 6}}, {"5-6,3-4,1", {1, 3, 4, 5, 6}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(mode) + " --frames " + c.list);
            std::vector<std::string> options = modeOptions;
            options.push_back(std::string("--frames=") + c.list);
            const Outcome some = convert(dir / "six.gif", options);
            EXPECT_EQ(some.status, 0);
            EXPECT_TRUE(some.messages.empty());
            ASSERT_EQ(keys(some), names("six", c.frames));
            for (const auto &f : some.files) EXPECT_TRUE(f.second == all.files.at(f.first)) << f.first;
        }
    }
}

TEST(FrameList, WhatIsNotAListIsAUsageError) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "six.gif", sixFrames());
    for (const char *list : {"0", "-0", "x", "1,,2", "3-x", "-", "1-2-3", "+1", "1 ", "2,", "99999999999"}) {
        SCOPED_TRACE(list);
        for (const char *command : {"info", "convert"}) {
            std::vector<std::string> arguments = {command, std::string("--frames=") + list, dir / "six.gif"};
            if (std::string(command) == "convert") arguments.insert(arguments.begin() + 1, {"-o", dir / "out"});
            const tooltest::RunResult r = qxgif(arguments);
            EXPECT_EQ(r.status, 2);
            ASSERT_FALSE(r.errLines().empty());
            EXPECT_NE(r.errLines()[0].find("option --frames needs frame numbers"), std::string::npos) << r.err;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// Items beyond the file are named; the frames it has are still written.
TEST(FrameList, FramesTheFileLacksAreNamed) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "six.gif", sixFrames());
    struct Case {
        const char *list;
        std::vector<int> written;
        const char *message;
    };
    const Case cases[] = {
        {"2,9", {2}, "--frames 9: no such frame in 6 frames"},
        {"-7,8-,5-3,6", {6}, "--frames -7, 8-, 5-3: no such frames in 6 frames"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        const Outcome o = convert(dir / "six.gif", {std::string("--frames=") + c.list});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.messages, std::vector<std::string>{"qxgif: " + (dir / "six.gif") + ": " + c.message});
        EXPECT_EQ(keys(o), names("six", c.written));
        const tooltest::RunResult info = qxgif({"info", std::string("--frames=") + c.list, dir / "six.gif"});
        EXPECT_EQ(info.status, 1);
        EXPECT_EQ(info.errLines(), std::vector<std::string>{"qxgif: " + (dir / "six.gif") + ": " + c.message});
    }
}

// info lists the frames asked for, each with its own graphic control; the
// frame count stays the file's.
TEST(FrameList, InfoDescribesOnlyTheFramesAskedFor) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "six.gif", sixFrames());
    const tooltest::RunResult r = qxgif({"info", "--json", "--frames", "-2-,1", dir / "six.gif"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json file = nlohmann::json::parse(r.out)["files"][0];
    EXPECT_EQ(file["frameCount"], 6);
    std::vector<int> numbers, delays;
    for (const auto &f : file["frames"]) {
        numbers.push_back(f["frame"]);
        delays.push_back(f["control"]["delay"]);
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 5, 6}));
    EXPECT_EQ(delays, (std::vector<int>{10, 50, 60}));
    const tooltest::RunResult text = qxgif({"info", "--frames", "3", dir / "six.gif"});
    ASSERT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("\n      3 "), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("\n      1 "), std::string::npos) << text.out;
}

// A frame whose data ends early says so when it is decoded: the frames
// before those asked for are not, as plain frames.
TEST(FrameList, PlainFramesNotAskedForAreNotDecoded) {
    ScratchDir dir;
    std::vector<Shape> shapes(4);
    shapes[0].shortData = true;
    tooltest::writeBytes(dir / "a.gif", animation(shapes));
    const std::string damage = "frame 1's image data ends early";
    EXPECT_TRUE(mentions(convert(dir / "a.gif", {}), damage));
    const Outcome some = convert(dir / "a.gif", {"--frames", "2-"});
    EXPECT_EQ(some.status, 0);
    EXPECT_TRUE(some.messages.empty()) << some.messages[0];
    EXPECT_EQ(keys(some), names("a", {2, 3, 4}));
}

// --coalesce of the frames from 4 on gives the screens a conversion of every
// frame gives; it decodes frame 1 (whose data ends early, so that decoding
// it shows) only when no frame from 2 to 4 paints the whole screen.
TEST(FrameList, CoalescingStartsFromAFrameThatPaintsTheWholeScreen) {
    const Shape part{2, 3, 5, 4};
    struct Case {
        const char *what;
        Shape candidate; // frame 3; frames 2 and 4 cover part of the screen
        bool fromFrame1;
    };
    Shape transparent, toPrevious, shortData, offset, interlaced;
    transparent.transparent = 2;
    toPrevious.disposal = 3;
    shortData.shortData = true;
    offset.left = 1;
    interlaced.interlaced = true;
    const Case cases[] = {
        {"a whole opaque frame", Shape{}, false},
        {"a whole interlaced frame", interlaced, false},
        {"one with a transparent index", transparent, true},
        {"one restored to the screen before it", toPrevious, true},
        {"one whose data ends early", shortData, true},
        {"one that leaves a column", offset, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Shape first;
        first.shortData = true;
        Shape fourth = part;
        fourth.disposal = 2;
        ScratchDir dir;
        tooltest::writeBytes(dir / "a.gif", animation({first, part, c.candidate, fourth, part}));
        const Outcome all = convert(dir / "a.gif", {"--coalesce"});
        const Outcome some = convert(dir / "a.gif", {"--coalesce", "--frames", "4-"});
        EXPECT_EQ(mentions(some, "frame 1's image data ends early"), c.fromFrame1);
        ASSERT_EQ(keys(some), names("a", {4, 5}));
        for (const auto &f : some.files) EXPECT_TRUE(f.second == all.files.at(f.first)) << f.first;
    }
}

// An animation with every disposal, transparency, interlaced and partial
// frames, frames beyond the screen and a frame whose data ends early: the
// same files and messages on 1, 3 and 8 threads, in each mode.
TEST(ParallelFrames, OutputDoesNotDependOnTheThreads) {
    std::vector<Shape> shapes;
    for (int k = 0; k < 40; ++k) {
        Shape s;
        s.left = uint16_t(k % 5);
        s.top = uint16_t(k % 3);
        s.width = uint16_t(4 + k % 9);
        s.height = uint16_t(3 + k % 8);
        s.disposal = k % 4;
        s.transparent = k % 3 == 0 ? k % ENTRIES : -1;
        s.interlaced = k % 7 == 2;
        s.shortData = k == 17;
        if (k % 10 == 0) s = Shape{};
        shapes.push_back(s);
    }
    ScratchDir dir;
    tooltest::writeBytes(dir / "long.gif", animation(shapes));
    const std::vector<std::vector<std::string>> modes = {
        {}, {"--sheet", "--pad"}, {"--coalesce"}, {"--coalesce", "--sheet", "--cell", "8"},
        {"--coalesce", "--frames", "15-33,-1"}, {"--frames", "-30-"},
        {"--to", "webp", "--sheet"}, {"--to", "apng", "--frames", "12-"},
    };
    for (const auto &mode : modes) {
        std::string name;
        for (const std::string &m : mode) name += m + " ";
        SCOPED_TRACE(name);
        std::vector<std::string> one = mode, three = mode, eight = mode;
        one.insert(one.end(), {"-j", "1"});
        three.insert(three.end(), {"-j", "3"});
        eight.insert(eight.end(), {"-j", "8"});
        const Outcome a = convert(dir / "long.gif", one);
        EXPECT_TRUE(mentions(a, "frame 18")) << "the damaged frame is reported";
        for (const auto &options : {three, eight}) {
            const Outcome b = convert(dir / "long.gif", options);
            EXPECT_EQ(b.status, a.status);
            EXPECT_EQ(b.messages, a.messages);
            EXPECT_EQ(keys(b), keys(a));
            for (const auto &f : b.files) EXPECT_TRUE(f.second == a.files.at(f.first)) << f.first;
        }
    }
}

// Every corpus file, good and bad, as --coalesce with a sheet (the steps
// that are kept in order): one thread and four give the same files and
// messages.
TEST(ParallelFrames, CorpusOutputDoesNotDependOnTheThreads) {
    std::vector<std::string> gifs;
    for (const char *folder : {"/good", "/bad"}) {
        const std::string d = QXGIF_CORPUS_DIR + std::string(folder);
        if (!fs::is_directory(d)) continue;
        for (const auto &e : fs::directory_iterator(d))
            if (e.path().extension() == ".gif") gifs.push_back(e.path().string());
    }
    if (gifs.empty()) GTEST_SKIP() << "no corpus at " << QXGIF_CORPUS_DIR;
    std::sort(gifs.begin(), gifs.end());
    for (const std::string &gif : gifs) {
        SCOPED_TRACE(gif);
        const Outcome a = convert(gif, {"--coalesce", "--sheet", "-j", "1"});
        const Outcome b = convert(gif, {"--coalesce", "--sheet", "-j", "4"});
        EXPECT_EQ(b.status, a.status);
        EXPECT_EQ(b.messages, a.messages);
        ASSERT_EQ(keys(b), keys(a));
        for (const auto &f : b.files) EXPECT_TRUE(f.second == a.files.at(f.first)) << f.first;
    }
}
