// Frames decoded ahead on threads: what shown() gives with N threads is
// what one thread gives, frame for frame, damage and notes included, in
// order and out of it; the read-ahead hands frames out in order and drops
// what it decoded when the caller goes elsewhere.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation_kit.h"
#include "read_ahead.h"
#include "tool/support/fixtures.h"

namespace fs = std::filesystem;

namespace {

struct Taken {
    animtest::Shown shown;
    std::vector<std::string> notes;
};

Taken take(const fs::path &gif, int threads, const std::vector<int32_t> &order) {
    qxanim::Options options;
    options.threads = threads;
    qxanim::Opened opened = qxanim::Animation::open(gif.string(), options);
    Taken t;
    if (!opened) return t;
    qxanim::Animation &a = *opened.animation;
    qxanim::ShownFrame frame;
    for (int32_t n : order) {
        t.shown.status = a.shown(n, frame);
        if (t.shown.status != qxanim::Status::ok) break;
        t.shown.frames.push_back(animtest::pixelsOf(frame));
        t.shown.damage.push_back(frame.damage);
    }
    for (const qxanim::Note &note : a.notes()) t.notes.push_back(std::to_string(note.frame) + " " + note.text);
    return t;
}

} // namespace

TEST(ReadAhead, ThreadsGiveWhatOneThreadGives) {
    int animations = 0;
    for (const fs::path &gif : animtest::corpusFiles()) {
        qxanim::Opened opened = qxanim::Animation::open(gif.string());
        if (!opened || opened.animation->screen().frameCount < 3) continue;
        SCOPED_TRACE(gif.filename().string());
        const int32_t count = opened.animation->screen().frameCount;
        std::vector<int32_t> order;
        for (int32_t n = 1; n <= count; ++n) order.push_back(n);
        // Then back, and on again past frames decoded ahead.
        for (int32_t n : {count / 2 + 1, 2, count, 1, 3}) order.push_back(n);
        const Taken one = take(gif, 1, order);
        for (int threads : {2, 5}) {
            const Taken many = take(gif, threads, order);
            EXPECT_EQ(many.shown.status, one.shown.status) << threads << " threads";
            EXPECT_TRUE(many.shown.frames == one.shown.frames) << threads << " threads";
            EXPECT_EQ(many.shown.damage, one.shown.damage) << threads << " threads";
            EXPECT_EQ(many.notes, one.notes) << threads << " threads";
        }
        ++animations;
    }
    EXPECT_GT(animations, 20);
}

// The read-ahead itself, over eight frames: in order, then from frame 6
// while frames 2 to 4 were decoding or decoded, then from 2 again.
TEST(ReadAhead, HandsFramesOutInOrderAndDropsThemWhenTheCallerGoesElsewhere) {
    const tooltest::EightFrames e = tooltest::eightFrames();
    qxanim::detail::InputStream bytes;
    bytes.openMemory(e.bytes.data(), e.bytes.size());
    qxanim::detail::GifSession first(bytes, false);
    ASSERT_TRUE(first.opened());
    std::vector<int32_t> asked;
    qxanim::detail::ReadAhead ahead(first, 3, true, 24, 20, [&](int32_t n) {
        asked.push_back(n);
        return std::optional<qxanim::detail::BlockFrame>();
    });
    const auto takeFrame = [&](int32_t n) {
        EXPECT_TRUE(ahead.next(n));
        const qxanim::detail::DecodedFrame &d = ahead.take();
        EXPECT_EQ(d.fault, "");
        EXPECT_EQ(d.frame.number, n);
        ASSERT_EQ(d.layer.height(), 20);
        for (int32_t y = 0; y < 20; ++y)
            EXPECT_TRUE(std::equal(d.layer.indexes(y), d.layer.indexes(y) + 24, e.frames[size_t(n - 1)].pixels.begin() + 24 * y))
                << "frame " << n << " row " << y;
        ahead.giveBack();
    };
    ahead.start(1, 8);
    takeFrame(1);
    ahead.start(6, 8);
    EXPECT_FALSE(ahead.next(2));
    for (int32_t n = 6; n <= 8; ++n) takeFrame(n);
    ahead.start(2, 3);
    takeFrame(2);
    takeFrame(3);
    // Each frame's record was asked once a slot was given it, in order from
    // each start: 1-3 (a slot each), 4 when 1 came back, then 6-8, then 2-3.
    EXPECT_EQ(asked, (std::vector<int32_t>{1, 2, 3, 4, 6, 7, 8, 2, 3}));
}
