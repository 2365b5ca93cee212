// The walk's cursor: the record of frame N is the one a walk from the
// start gives as its Nth, however the cursor is moved; beyond the walk
// there is none; the walk at the start finds the frames' extent and
// whether any restores the screen before it.
#include <vector>

#include <gtest/gtest.h>

#include "frame_walk.h"
#include "tool/support/fixtures.h"

namespace {

std::vector<qxanim::detail::BlockFrame> straightWalk(qxanim::detail::InputStream &input) {
    qxanim::detail::GifBlockWalk walk(input);
    std::vector<qxanim::detail::BlockFrame> frames;
    qxanim::detail::BlockFrame f;
    while (walk.nextFrame(f)) frames.push_back(f);
    return frames;
}

bool sameRecord(const qxanim::detail::BlockFrame &a, const qxanim::detail::BlockFrame &b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height && a.dataOffset == b.dataOffset &&
           a.dataBytes == b.dataBytes && a.dataCut == b.dataCut && a.control.delay == b.control.delay &&
           a.control.disposal == b.control.disposal && a.control.transparent == b.control.transparent;
}

} // namespace

TEST(FrameWalk, TheCursorGivesEachFramesRecordHoweverItMoves) {
    const tooltest::EightFrames e = tooltest::eightFrames();
    qxanim::detail::InputStream input;
    input.openMemory(e.bytes.data(), e.bytes.size());
    const std::vector<qxanim::detail::BlockFrame> frames = straightWalk(input);
    ASSERT_EQ(frames.size(), 8u);
    qxanim::detail::FrameWalk walk(input, {});
    for (int32_t n : {1, 2, 2, 5, 3, 8, 1, 7, 4}) {
        const qxanim::detail::BlockFrame *f = walk.at(n);
        ASSERT_NE(f, nullptr) << n;
        EXPECT_TRUE(sameRecord(*f, frames[size_t(n - 1)])) << n;
        EXPECT_EQ(f->control.delay, 10 * n);
    }
    EXPECT_EQ(walk.at(9), nullptr);
    EXPECT_EQ(walk.at(0), nullptr);
    EXPECT_NE(walk.at(3), nullptr);
}

TEST(FrameWalk, TheWalkAtTheStartFindsTheExtentAndTheRestoringFrames) {
    const tooltest::Fixture d = tooltest::disposalAnimationGif(); // frame 3 restores; frame 4 reaches (11, 8)
    qxanim::detail::InputStream input;
    input.openMemory(d.bytes.data(), d.bytes.size());
    const qxanim::detail::FileWalk file = qxanim::detail::walkFile(input, {});
    EXPECT_EQ(file.frames, 5);
    EXPECT_EQ(file.right, 11);
    EXPECT_EQ(file.bottom, 8);
    EXPECT_EQ(file.widest, 10);
    EXPECT_EQ(file.tallest, 8);
    EXPECT_TRUE(file.restores);
    EXPECT_EQ(file.facts.loopCount, 3);

    const tooltest::EightFrames e = tooltest::eightFrames();
    input.openMemory(e.bytes.data(), e.bytes.size());
    EXPECT_FALSE(qxanim::detail::walkFile(input, {}).restores);
}
