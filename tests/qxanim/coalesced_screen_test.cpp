// The screen as shown, against qxgif --coalesce, whose frames equal
// Chromium's on every file tried: every file of the corpus gives the same
// canvas and the same frames, damaged ones included; frames asked out of
// order are those asked in order, whichever frame they are drawn from.
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation_kit.h"
#include "tool/support/fixtures.h"

namespace fs = std::filesystem;
using animtest::Rgba;
using tooltest::ScratchDir;

TEST(CoalescedScreen, CorpusFramesAreQxgifsCoalescedFrames) {
    const std::vector<fs::path> files = animtest::corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << QXGIF_CORPUS_DIR;
    ScratchDir dir;
    int compared = 0;
    for (const fs::path &gif : files) {
        SCOPED_TRACE(gif.filename().string());
        const animtest::Coalesced reference = animtest::qxgifCoalesced(gif, dir.path());
        qxanim::Opened opened = qxanim::Animation::open(gif.string());
        if (!opened) {
            EXPECT_TRUE(reference.frames.empty()) << opened.error.text;
            EXPECT_EQ(reference.status, 1) << opened.error.text;
            continue;
        }
        const qxanim::Screen &screen = opened.animation->screen();
        if (screen.width == 0 || screen.height == 0) {
            // qxgif has nothing to coalesce; the API shows frames of no pixels.
            EXPECT_TRUE(reference.frames.empty());
            continue;
        }
        const animtest::Shown shown = animtest::showAll(*opened.animation);
        ASSERT_EQ(shown.frames.size(), reference.frames.size()) << opened.animation->error().text;
        if (!shown.frames.empty()) {
            EXPECT_EQ(screen.width, reference.width);
            EXPECT_EQ(screen.height, reference.height);
        }
        for (size_t k = 0; k < shown.frames.size(); ++k) EXPECT_TRUE(shown.frames[k] == reference.frames[k]) << "frame " << k + 1;
        compared += int(shown.frames.size());
    }
    EXPECT_GT(compared, 1000);
}

// Each animation of the corpus, some of its frames asked in a shuffled
// order, then its last frames backwards, then a frame twice: each is the
// frame as shown in order.
TEST(CoalescedScreen, FramesOutOfOrderAreTheFramesInOrder) {
    std::mt19937 random(20261227);
    int animations = 0;
    for (const fs::path &gif : animtest::corpusFiles()) {
        qxanim::Opened inOrder = qxanim::Animation::open(gif.string());
        if (!inOrder || inOrder.animation->screen().frameCount < 2) continue;
        SCOPED_TRACE(gif.filename().string());
        const animtest::Shown expected = animtest::showAll(*inOrder.animation);
        qxanim::Opened opened = qxanim::Animation::open(gif.string());
        qxanim::Animation &a = *opened.animation;
        std::vector<int32_t> order;
        for (int32_t n = 1; n <= int32_t(expected.frames.size()); ++n) order.push_back(n);
        std::shuffle(order.begin(), order.end(), random);
        order.resize(std::min<size_t>(order.size(), 24));
        for (int32_t n = int32_t(expected.frames.size()); n >= std::max(1, int32_t(expected.frames.size()) - 5); --n)
            order.push_back(n);
        order.push_back(order.back());
        qxanim::ShownFrame frame;
        for (int32_t n : order) {
            ASSERT_EQ(a.shown(n, frame), qxanim::Status::ok) << "frame " << n << ": " << a.error().text;
            EXPECT_EQ(frame.info.number, n);
            EXPECT_TRUE(animtest::pixelsOf(frame) == expected.frames[size_t(n - 1)]) << "frame " << n;
            EXPECT_EQ(frame.damage, expected.damage[size_t(n - 1)]) << "frame " << n;
        }
        ++animations;
    }
    EXPECT_GT(animations, 30);
}

namespace {

// A 6 x 4 screen of 4 colours; frame k (from 1) paints a pattern of its
// own. `full` frames cover the screen opaquely; the others are 2 x 2 at
// (1, 1). A full frame with `beyondPalette` holds index 3 of a 2-colour
// local table at one pixel: the walk takes it for a fresh start, its
// pixels show it is not, and the frames before it show through.
gifw::Bytes startsGif(const std::vector<bool> &full, int beyondPalette) {
    gifw::GifBuilder b;
    b.start(6, 4, gifw::testPalette(4));
    for (size_t k = 0; k < full.size(); ++k) {
        gifw::Frame f;
        if (full[k]) {
            f.width = 6;
            f.height = 4;
        } else {
            f.left = f.top = 1;
            f.width = f.height = 2;
        }
        f.pixels = tooltest::patternPixels(f.width, f.height, full[k] ? 4 : 3, int(k));
        if (int(k) + 1 == beyondPalette) {
            f.localTable = gifw::testPalette(2);
            f.minCodeSize = 2;
            for (uint8_t &p : f.pixels) p &= 1;
            f.pixels[7] = 3;
        }
        b.frame(f);
    }
    return b.trailer().build();
}

} // namespace

TEST(CoalescedScreen, AFreshStartTheWalkNamesIsTakenOnlyWhenItsPixelsPaintTheScreen) {
    const std::vector<bool> full = {true, false, false, true, false, true, false, false};
    for (int beyond : {0, 6, 4}) {
        SCOPED_TRACE(beyond);
        const gifw::Bytes bytes = startsGif(full, beyond);
        qxanim::Opened inOrder = animtest::openBytes(bytes);
        ASSERT_TRUE(inOrder) << inOrder.error.text;
        const animtest::Shown expected = animtest::showAll(*inOrder.animation);
        ASSERT_EQ(expected.frames.size(), full.size());
        for (int32_t n : {8, 7, 5, 3, 6, 2, 8}) {
            qxanim::Opened fresh = animtest::openBytes(bytes);
            qxanim::ShownFrame frame;
            ASSERT_EQ(fresh.animation->shown(n, frame), qxanim::Status::ok);
            EXPECT_TRUE(animtest::pixelsOf(frame) == expected.frames[size_t(n - 1)]) << "frame " << n;
        }
    }
}
