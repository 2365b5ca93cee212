// The example frame_digest, built over the shared library: its digest of
// each frame is that of qxgif's coalesced PNG of the frame, its delay the
// played delay qxgif's info gives, and its exit status says whether the
// file was whole (0), damaged (1) or could not be opened (2).
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "animation_kit.h"
#include "tool/support/fixtures.h"

namespace fs = std::filesystem;
using tooltest::ScratchDir;

namespace {

uint64_t fnv1a(const animtest::Rgba &bytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3u;
    return hash;
}

// The lines frame_digest should print for `gif`, from qxgif.
std::string expectedLines(const fs::path &gif, const ScratchDir &dir) {
    const animtest::Coalesced c = animtest::qxgifCoalesced(gif, dir.path());
    const nlohmann::json info = nlohmann::json::parse(tooltest::qxgif({"info", "--json", gif.string()}).out, nullptr, false);
    std::string lines;
    for (size_t k = 0; k < c.frames.size(); ++k) {
        char line[96];
        std::snprintf(line, sizeof line, "frame %zu %d %d %d %016" PRIx64 "\n", k + 1,
                      info["files"][0]["frames"][k]["playedDelayMs"].get<int>(), c.width, c.height, fnv1a(c.frames[k]));
        lines += line;
    }
    return lines;
}

} // namespace

TEST(FrameDigest, EqualsQxgifsCoalescedFrames) {
    const fs::path corpus = QXGIF_CORPUS_DIR;
    std::vector<fs::path> files = {fs::path(QXGIF_SAMPLES_DIR) / "animated.gif", fs::path(QXGIF_SAMPLES_DIR) / "interlaced.gif"};
    for (const char *name : {"good/blink-animated-gif-with-offsets.gif", "good/blink-count-down-color-test.gif",
                             "good/giflib-fire.gif", "good/deb-tk-tai-ku.gif", "good/blink-crbug779261.gif",
                             "good/gifsicle-logo.gif", "good/pillow-iss634.gif"}) {
        std::error_code ec;
        if (fs::exists(corpus / name, ec)) files.push_back(corpus / name);
    }
    ScratchDir dir;
    for (const fs::path &gif : files) {
        SCOPED_TRACE(gif.string());
        const tooltest::RunResult r = tooltest::run(QXANIM_FRAME_DIGEST, {gif.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expectedLines(gif, dir));
    }
}

TEST(FrameDigest, ExitStatusSaysWhetherTheFileIsWholeDamagedOrUnreadable) {
    ScratchDir dir;
    const tooltest::EightFrames e = tooltest::eightFrames();
    gifw::Bytes cut = e.bytes;
    cut.resize(e.lastSizeByte[4] + 20); // inside frame 5's last sub-block
    const std::string cutPath = animtest::written(dir, "cut.gif", cut);
    const tooltest::RunResult damaged = tooltest::run(QXANIM_FRAME_DIGEST, {cutPath});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.out, expectedLines(cutPath, dir)); // the frames it has, 5 of them
    EXPECT_NE(damaged.err.find("frame 5 is cut short"), std::string::npos) << damaged.err;

    const tooltest::RunResult missing = tooltest::run(QXANIM_FRAME_DIGEST, {dir / "missing.gif"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("missing.gif"), std::string::npos) << missing.err;
}
