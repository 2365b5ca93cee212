// rows(): a frame's rows top to bottom, one byte a pixel, as stored()
// holds them, whether an interlaced frame is held or read through four
// sources in step (a small maxMemory sends every one that way); rows the
// data did not reach come as unreached zeros; the function can stop.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation_kit.h"
#include "tool/support/fixtures.h"

namespace fs = std::filesystem;

namespace {

struct RowsRead {
    qxanim::Status status = qxanim::Status::ok;
    std::vector<int32_t> order;
    std::vector<uint8_t> indexes; // rows one after the other
    std::vector<bool> reached;
};

RowsRead readRows(qxanim::Animation &a, int32_t n, int32_t stopAfter = -1) {
    RowsRead r;
    r.status = a.rows(n, [&](int32_t y, const uint8_t *indexes, bool reached) {
        r.order.push_back(y);
        qxanim::FrameInfo info;
        a.info(n, info); // another call of the animation inside the function: no frame is taken by it
        r.indexes.insert(r.indexes.end(), indexes, indexes + info.width);
        r.reached.push_back(reached);
        return stopAfter < 0 || int32_t(r.order.size()) < stopAfter;
    });
    return r;
}

// An interlaced 11 x height frame of 16 colours, cut `lost` bytes short.
gifw::Bytes lacedGif(uint16_t height, size_t lost) {
    gifw::Bytes bytes = tooltest::interlacedPatternGif(height);
    bytes.resize(bytes.size() - lost);
    return bytes;
}

void expectRowsAreStored(qxanim::Animation &held, qxanim::Animation &streamed, int32_t n) {
    qxanim::StoredFrame stored;
    ASSERT_EQ(held.stored(n, stored), qxanim::Status::ok) << held.error().text;
    const size_t pixels = size_t(stored.info.width) * size_t(stored.info.height);
    const std::vector<uint8_t> whole(stored.indexes, stored.indexes + pixels);
    for (qxanim::Animation *a : {&held, &streamed}) {
        const RowsRead r = readRows(*a, n);
        ASSERT_EQ(r.status, qxanim::Status::ok) << a->error().text;
        ASSERT_EQ(r.order.size(), size_t(stored.info.height));
        for (int32_t y = 0; y < stored.info.height; ++y) EXPECT_EQ(r.order[size_t(y)], y);
        EXPECT_TRUE(r.indexes == whole) << "frame " << n;
    }
}

} // namespace

TEST(CallerRows, RowsAreTheStoredFrameHeldOrThroughFourSources) {
    qxanim::Options small;
    small.maxMemory = 1;
    const std::vector<gifw::Bytes> fixtures = {tooltest::threeDepthsGif().bytes, lacedGif(1, 0), lacedGif(13, 0),
                                               lacedGif(40, 40)};
    for (size_t i = 0; i < fixtures.size(); ++i) {
        SCOPED_TRACE(i);
        qxanim::Opened held = animtest::openBytes(fixtures[i]), streamed = animtest::openBytes(fixtures[i], small);
        ASSERT_TRUE(held && streamed);
        for (int32_t n = 1; n <= held.animation->screen().frameCount; ++n)
            expectRowsAreStored(*held.animation, *streamed.animation, n);
    }
    for (const fs::path &gif : animtest::corpusFiles()) {
        qxanim::Opened held = qxanim::Animation::open(gif.string()), streamed = qxanim::Animation::open(gif.string(), small);
        if (!held) continue;
        qxanim::FrameInfo info;
        if (held.animation->info(1, info) != qxanim::Status::ok || !info.interlaced ||
            int64_t(info.width) * info.height > (int64_t(4) << 20))
            continue;
        SCOPED_TRACE(gif.filename().string());
        expectRowsAreStored(*held.animation, *streamed.animation, 1);
    }
}

TEST(CallerRows, RowsTheDataDidNotReachAreUnreachedZeros) {
    // 40 rows, the data cut inside a later pass: some rows of every pass
    // after the first are missing, and frame 1 says how many.
    qxanim::Options small;
    small.maxMemory = 1;
    const gifw::Bytes bytes = lacedGif(40, 40); // kept while the animations read it
    for (const qxanim::Options &options : {qxanim::Options{}, small}) {
        qxanim::Opened opened = animtest::openBytes(bytes, options);
        ASSERT_TRUE(opened);
        const RowsRead r = readRows(*opened.animation, 1);
        ASSERT_EQ(r.status, qxanim::Status::ok);
        ASSERT_EQ(r.reached.size(), 40u);
        int unreached = 0;
        for (int32_t y = 0; y < 40; ++y) {
            if (r.reached[size_t(y)]) continue;
            ++unreached;
            EXPECT_TRUE(std::all_of(r.indexes.begin() + 11 * y, r.indexes.begin() + 11 * (y + 1), [](uint8_t i) { return i == 0; }));
        }
        EXPECT_GT(unreached, 0);
        ASSERT_EQ(opened.animation->notes().size(), 1u);
        EXPECT_EQ(opened.animation->notes()[0].text,
                  "frame 1 is cut short: " + std::to_string(unreached) + " of 40 rows are missing" +
                      opened.animation->notes()[0].text.substr(opened.animation->notes()[0].text.find(" (interlaced")));
    }
}

TEST(CallerRows, TheFunctionCanStop) {
    qxanim::Options small;
    small.maxMemory = 1;
    const gifw::Bytes bytes = lacedGif(40, 0);
    for (const qxanim::Options &options : {qxanim::Options{}, small}) {
        qxanim::Opened opened = animtest::openBytes(bytes, options);
        ASSERT_TRUE(opened);
        const RowsRead r = readRows(*opened.animation, 1, 3);
        EXPECT_EQ(r.status, qxanim::Status::ok) << opened.animation->error().text;
        EXPECT_EQ(r.order, (std::vector<int32_t>{0, 1, 2}));
        EXPECT_TRUE(opened.animation->notes().empty()); // not judged: its rows were not all seen
    }
}

// A frame beyond maxMemory is refused whole but read row by row.
TEST(CallerRows, AFrameTooLargeToHoldIsReadRowByRow) {
    gifw::GifBuilder b;
    b.start(300, 200, gifw::testPalette(8));
    gifw::Frame f;
    f.width = 300;
    f.height = 200;
    f.pixels = tooltest::patternPixels(300, 200, 8, 5);
    const gifw::Bytes bytes = b.frame(f).trailer().build();
    qxanim::Options options;
    options.maxMemory = 300 * 200 - 1;
    qxanim::Opened opened = animtest::openBytes(bytes, options);
    ASSERT_TRUE(opened);
    qxanim::StoredFrame stored;
    EXPECT_EQ(opened.animation->stored(1, stored), qxanim::Status::tooLarge);
    EXPECT_NE(opened.animation->error().text.find("rows()"), std::string::npos) << opened.animation->error().text;
    const RowsRead r = readRows(*opened.animation, 1);
    EXPECT_EQ(r.status, qxanim::Status::ok);
    EXPECT_TRUE(r.indexes == f.pixels);
    EXPECT_TRUE(opened.animation->error().text.empty());
}
