// Where coalescing may start again: the walk names the frames that may
// paint the whole screen (covering it from its corner, no transparent
// index, whole in the file, not restored), the latest 16 up to the frame
// wanted, latest first, never frame 1.
#include <vector>

#include <gtest/gtest.h>

#include "coalesce_origin.h"
#include "block_walk.h"
#include "tool/support/fixtures.h"

namespace {

enum Kind { Covers, Larger, Narrower, Offset, Transparent, Restored, ToBackground };

// A 10 x 8 screen; each frame of its kind; `cutLast` cuts the last frame's data.
gifw::Bytes framesGif(const std::vector<Kind> &kinds, bool cutLast) {
    gifw::GifBuilder b;
    b.start(10, 8, gifw::testPalette(4));
    for (Kind k : kinds) {
        tooltest::FixtureControl c;
        c.present = true;
        c.disposal = k == Restored ? 3 : k == ToBackground ? 2 : 1;
        c.transparent = k == Transparent ? 0 : -1;
        tooltest::addControl(b, c);
        gifw::Frame f;
        f.width = k == Larger ? 12 : k == Narrower ? 9 : 10;
        f.height = 8;
        f.top = k == Offset ? 1 : 0;
        f.pixels = tooltest::patternPixels(f.width, f.height, 4, 1);
        b.frame(f);
    }
    gifw::Bytes bytes = b.trailer().build();
    if (cutLast) bytes.resize(bytes.size() - 6);
    return bytes;
}

std::vector<int32_t> candidates(const gifw::Bytes &bytes, int32_t wanted) {
    qxanim::detail::InputStream input;
    input.openMemory(bytes.data(), bytes.size());
    qxanim::detail::GifBlockWalk walk(input);
    std::vector<int32_t> numbers;
    for (const qxanim::detail::StartCandidate &c : qxanim::detail::startCandidates(walk, 10, 8, wanted)) numbers.push_back(c.number);
    return numbers;
}

} // namespace

TEST(CoalesceOrigin, TheWalkNamesTheFramesThatMayPaintTheWholeScreen) {
    const gifw::Bytes bytes = framesGif({Covers, Covers, Larger, Narrower, Offset, Transparent, Restored, ToBackground, Covers}, false);
    EXPECT_EQ(candidates(bytes, 9), (std::vector<int32_t>{9, 8, 3, 2}));
    EXPECT_EQ(candidates(bytes, 7), (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(candidates(bytes, 1), std::vector<int32_t>{});
    EXPECT_EQ(candidates(framesGif({Covers, Covers, Covers}, true), 3), (std::vector<int32_t>{2})); // frame 3 is cut
}

TEST(CoalesceOrigin, TheLatest16AreKept) {
    const gifw::Bytes bytes = framesGif(std::vector<Kind>(40, Covers), false);
    const std::vector<int32_t> kept = candidates(bytes, 30);
    ASSERT_EQ(kept.size(), qxanim::detail::MAX_START_CANDIDATES);
    EXPECT_EQ(kept.front(), 30);
    EXPECT_EQ(kept.back(), 15);
}
