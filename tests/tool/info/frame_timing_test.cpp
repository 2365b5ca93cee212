// Timing as stored and as played in `info --json`: each frame's delay in
// hundredths as the file has it and in milliseconds as browsers play it,
// the loop count and the number of plays.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tool/support/fixtures.h"
#include "tool/support/tool_run.h"

using tooltest::qxgif;
using tooltest::ScratchDir;

namespace {

constexpr int NO_CONTROL = -1;

// One 2 x 2 frame per delay (NO_CONTROL: no graphic control extension),
// after a looping extension with `loops` unless it is negative.
gifw::Bytes timedGif(const std::vector<int> &delays, int loops) {
    gifw::GifBuilder b;
    b.start(2, 2, gifw::testPalette(4));
    if (loops >= 0) tooltest::addLoopCount(b, loops);
    int seed = 0;
    for (const int delay : delays) {
        if (delay != NO_CONTROL) tooltest::addControl(b, {true, 1, delay, -1, false});
        gifw::Frame frame;
        frame.width = frame.height = 2;
        frame.pixels = tooltest::patternPixels(2, 2, 4, seed++);
        b.frame(frame);
    }
    return b.trailer().build();
}

nlohmann::json infoOf(const ScratchDir &dir, const gifw::Bytes &gif) {
    tooltest::writeBytes(dir / "timed.gif", gif);
    const tooltest::RunResult r = qxgif({"info", "--json", dir / "timed.gif"});
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out)["files"][0];
}

} // namespace

TEST(FrameTiming, DelaysAsStoredAndAsPlayed) {
    struct Case {
        int storedCs; // NO_CONTROL: none stored
        int playedMs;
    };
    const Case cases[] = {{NO_CONTROL, 100}, {0, 100}, {1, 100}, {2, 20}, {10, 100}, {11, 110}, {65535, 655350}};
    std::vector<int> delays;
    for (const Case &c : cases) delays.push_back(c.storedCs);
    ScratchDir dir;
    const nlohmann::json file = infoOf(dir, timedGif(delays, 0));
    ASSERT_EQ(file["frames"].size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE("stored " + std::to_string(cases[k].storedCs));
        const nlohmann::json &f = file["frames"][k];
        if (cases[k].storedCs == NO_CONTROL) {
            EXPECT_TRUE(f["delayCs"].is_null());
            EXPECT_TRUE(f["control"].is_null());
        } else {
            EXPECT_EQ(f["delayCs"], cases[k].storedCs);
            EXPECT_EQ(f["control"]["delay"], cases[k].storedCs); // the key users had, kept
        }
        EXPECT_EQ(f["playedDelayMs"], cases[k].playedMs);
    }
}

TEST(FrameTiming, LoopCountAsStoredAndAsPlayed) {
    struct Case {
        int loops; // -1: no looping extension
        long long plays; // 0: forever
        const char *text;
    };
    const Case cases[] = {{-1, 1, "  loop    none (plays once)"}, {0, 0, "  loop    forever"},
                          {1, 2, "  loop    1 (plays 2 times)"}, {65535, 65536, "  loop    65535 (plays 65536 times)"}};
    for (const Case &c : cases) {
        SCOPED_TRACE("loops " + std::to_string(c.loops));
        ScratchDir dir;
        const nlohmann::json file = infoOf(dir, timedGif({5, 5}, c.loops));
        if (c.loops < 0) EXPECT_TRUE(file["loopCount"].is_null());
        else EXPECT_EQ(file["loopCount"], c.loops);
        EXPECT_EQ(file["playCount"], c.plays);
        const tooltest::RunResult text = qxgif({"info", dir / "timed.gif"});
        EXPECT_NE(text.out.find(std::string(c.text) + "\n"), std::string::npos) << text.out;
    }
}
