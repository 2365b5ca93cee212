// An Animation keeps nothing per frame: reading a file of many frames holds
// at its peak no more of the heap than a file of few, whatever is asked of
// it. The program counts every operator new and delete (counted_heap.cpp:
// the library's containers and strings; the reader's host services
// allocate with malloc and are not counted, so the reader's frame index, 4
// bytes a frame, is left out) and compares the peaks of live bytes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "counted_heap.h"
#include "qxanim/qxanim.h"
#include "gif_writer.h"

namespace {

constexpr int SHORT_FRAMES = 1000, LONG_FRAMES = 9000;
// Per frame more in the long file: none is kept, and this leaves room for
// nothing but chance.
constexpr int64_t ALLOWED_PER_FRAME = 1;

// `frames` frames of 1 x 1, each after a graphic control (keep) and a
// comment, alternating between the columns of a 2 x 2 screen, every tenth
// the whole screen; their pixels black or white.
gifw::Bytes manyFrames(int frames) {
    gifw::GifBuilder b;
    b.start(2, 2, {{0, 0, 0}, {255, 255, 255}});
    for (int k = 0; k < frames; ++k) {
        b.comment("a frame");
        b.extension(0xF9, {{0x04, 2, 0, 0}});
        gifw::Frame f;
        const bool whole = k % 10 == 0;
        f.left = whole ? 0 : uint16_t(k & 1);
        f.width = f.height = whole ? 2 : 1;
        f.pixels.assign(size_t(f.width) * f.height, uint8_t((k >> 1) & 1));
        b.frame(f);
    }
    return b.trailer().build();
}

using Reading = std::function<bool(qxanim::Animation &)>;

// The peak of live bytes from opening the file to the end of the reading; -1 when it fails.
int64_t peakReading(int frames, const qxanim::Options &options, const Reading &reading) {
    const gifw::Bytes gif = manyFrames(frames);
    startHeapPeak();
    const int64_t before = liveHeapBytes();
    bool ok = false;
    {
        qxanim::Opened opened = qxanim::Animation::open(gif.data(), gif.size(), options);
        ok = opened && opened.animation->screen().frameCount == frames && reading(*opened.animation);
    }
    return ok ? heapPeak() - before : -1;
}

bool everyFrameShown(qxanim::Animation &a) {
    qxanim::ShownFrame f;
    for (int32_t n = 1; n <= a.screen().frameCount; ++n)
        if (a.shown(n, f) != qxanim::Status::ok || !f.damage.empty()) return false;
    return true;
}

} // namespace

TEST(FrameCountHeap, NoCallKeepsAnythingPerFrame) {
    qxanim::Options threads;
    threads.threads = 4;
    struct Mode {
        const char *name;
        qxanim::Options options;
        Reading reading;
    };
    const Mode modes[] = {
        {"opened", {}, [](qxanim::Animation &) { return true; }},
        {"shown in order", {}, everyFrameShown},
        {"shown in order on 4 threads", threads, everyFrameShown},
        {"shown backwards, in steps",
         {},
         [](qxanim::Animation &a) {
             qxanim::ShownFrame f;
             for (int32_t n = a.screen().frameCount; n >= 1; n -= 97)
                 if (a.shown(n, f) != qxanim::Status::ok) return false;
             return true;
         }},
        {"stored and info",
         {},
         [](qxanim::Animation &a) {
             qxanim::StoredFrame f;
             qxanim::FrameInfo info;
             for (int32_t n = 1; n <= a.screen().frameCount; ++n)
                 if (a.stored(n, f) != qxanim::Status::ok || a.info(n, info) != qxanim::Status::ok) return false;
             return a.notes().empty();
         }},
        {"rows",
         {},
         [](qxanim::Animation &a) {
             for (int32_t n = 1; n <= a.screen().frameCount; ++n)
                 if (a.rows(n, [](int32_t, const uint8_t *, bool) { return true; }) != qxanim::Status::ok) return false;
             return true;
         }},
    };
    for (const Mode &mode : modes) {
        SCOPED_TRACE(mode.name);
        const int64_t few = peakReading(SHORT_FRAMES, mode.options, mode.reading);
        const int64_t many = peakReading(LONG_FRAMES, mode.options, mode.reading);
        ASSERT_GT(few, 0);
        ASSERT_GT(many, 0);
        EXPECT_LE(many - few, ALLOWED_PER_FRAME * (LONG_FRAMES - SHORT_FRAMES))
            << few << " bytes at most for " << SHORT_FRAMES << " frames, " << many << " for " << LONG_FRAMES;
    }
}
