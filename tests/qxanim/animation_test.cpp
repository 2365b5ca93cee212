// Opening in the three ways and what each call says when it cannot do
// what it is asked: a path, memory and an application's Input give the
// same animation; every failure is a status with its words, and error()
// is empty again after a call that succeeds.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation_kit.h"
#include "tool/support/fixtures.h"

namespace fs = std::filesystem;
using qxanim::Status;
using tooltest::ScratchDir;

namespace {

// An application's stream over bytes, in reads of at most `chunk` bytes,
// that can hide its size or break at an offset.
class BytesInput : public qxanim::Input {
public:
    // By default this gives the bytes with their size told, no break and reads of at most 100
    // bytes; a test that sets only the chunk passes -1 for `breaksAt`.
    BytesInput(gifw::Bytes bytes, bool tellsSize = true, int64_t breaksAt = -1, size_t chunk = 100)
        : bytes_(std::move(bytes)), tellsSize_(tellsSize), breaksAt_(breaksAt), chunk_(chunk) {}
    int64_t size() override { return tellsSize_ ? int64_t(bytes_.size()) : -1; }
    // The break is judged on the range asked for, before it is cut to the chunk or the end: with
    // `breaksAt` 40, 40 bytes from 0 are given, while 41 bytes from 0 fail outright with -1.
    int64_t read(int64_t offset, void *into, size_t bytes) override {
        if (broken_ || (breaksAt_ >= 0 && offset + int64_t(bytes) > breaksAt_)) return -1;
        // Zero means the end of the data. Returning here also keeps the unsigned subtraction below
        // from wrapping when the offset lies past the end.
        if (offset >= int64_t(bytes_.size())) return 0;
        const size_t n = std::min({bytes, chunk_, bytes_.size() - size_t(offset)});
        std::copy_n(bytes_.begin() + std::ptrdiff_t(offset), n, static_cast<uint8_t *>(into));
        return int64_t(n);
    }

    // Every read from now on fails.
    void breakNow() { broken_ = true; }

private:
    gifw::Bytes bytes_;
    // Set through a reference the test keeps after the animation has taken ownership of the input.
    bool broken_ = false;
    bool tellsSize_;
    int64_t breaksAt_;
    size_t chunk_;
};

// What an animation gives, whole: every frame as shown and as stored, and the notes.
struct Everything {
    animtest::Shown shown;
    // Copies of the indexes, one byte a pixel, since the arrays behind a StoredFrame belong to the
    // animation, which is gone once everything() has returned.
    std::vector<std::vector<uint8_t>> stored;
    std::vector<std::string> notes;
    int32_t width = 0, height = 0, frames = 0;
    int64_t plays = 0;
};

// Takes the opened animation over, so it and its input are destroyed when the call is done; the
// result owns all it holds. EXPECT is used because gtest's ASSERT macros cannot be used in a
// function that returns a value. A failed opening gives an empty result with 0 frames.
Everything everything(qxanim::Opened opened) {
    Everything e;
    EXPECT_TRUE(opened) << opened.error.text;
    if (!opened) return e;
    qxanim::Animation &a = *opened.animation;
    e.width = a.screen().width;
    e.height = a.screen().height;
    e.frames = a.screen().frameCount;
    e.plays = a.screen().plays;
    e.shown = animtest::showAll(a);
    for (int32_t n = 1; n <= e.frames; ++n) {
        qxanim::StoredFrame f;
        EXPECT_EQ(a.stored(n, f), Status::ok) << a.error().text;
        // The size is the frame's own, which can be smaller than the screen's.
        e.stored.emplace_back(f.indexes, f.indexes + size_t(f.info.width) * size_t(f.info.height));
    }
    // Read last because decoding can add notes; by now each frame has been both shown and stored.
    for (const qxanim::Note &note : a.notes()) e.notes.push_back(note.text);
    return e;
}

// Two empty results compare equal, so a caller has to check first that one of them holds frames.
bool same(const Everything &a, const Everything &b) {
    return a.shown.frames == b.shown.frames && a.shown.damage == b.shown.damage && a.stored == b.stored &&
           a.notes == b.notes && a.width == b.width && a.height == b.height && a.frames == b.frames && a.plays == b.plays;
}

// Works on its own copy and keeps the first `size` bytes; a size beyond the end would pad with
// zeros instead of cutting.
gifw::Bytes cutAt(gifw::Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

} // namespace

TEST(Animation, APathMemoryAndAnInputGiveTheSameAnimation) {
    ScratchDir dir;
    const tooltest::EightFrames e = tooltest::eightFrames();
    // The third file ends early, keeping the byte at `lastSizeByte[5]` and the eight after it, so
    // that the ways of opening are compared on an incomplete file too.
    const std::vector<gifw::Bytes> files = {tooltest::disposalAnimationGif().bytes, e.bytes,
                                            cutAt(e.bytes, e.lastSizeByte[5] + 9), tooltest::threeDepthsGif().bytes};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        const gifw::Bytes &bytes = files[i];
        // Each round writes over the same f.gif, which is fine because everything() has finished
        // with the previous animation by then.
        const Everything fromPath = everything(qxanim::Animation::open(animtest::written(dir, "f.gif", bytes)));
        // Without frames the comparisons below could hold between empty results.
        ASSERT_GT(fromPath.frames, 0);
        EXPECT_TRUE(same(everything(animtest::openBytes(bytes)), fromPath));
        EXPECT_TRUE(same(everything(qxanim::Animation::open(std::make_unique<BytesInput>(bytes))), fromPath));
        EXPECT_TRUE(same(everything(qxanim::Animation::open(std::make_unique<BytesInput>(bytes, false))), fromPath));
        qxanim::Options threads;
        threads.threads = 3;
        // Reads of 7 bytes with three threads: neither the size of the pieces nor the number of
        // threads may change the result.
        EXPECT_TRUE(same(everything(qxanim::Animation::open(std::make_unique<BytesInput>(bytes, true, -1, 7), threads)), fromPath));
    }
}

TEST(Animation, WhatCannotBeOpenedIsSaidWithItsStatus) {
    ScratchDir dir;
    const gifw::Bytes gif = tooltest::threeDepthsGif().bytes;
    gifw::Bytes notGif = gif;
    // Spoils the first letter of the GIF signature and leaves the rest as it was.
    notGif[0] = 'J';
    struct Case {
        const char *what;
        qxanim::Opened opened;
        Status status;
        std::string text;
    };
    // A GIF's header and screen descriptor take 13 bytes and a colour 3, so 13 + 6 keeps a whole
    // table of two colours with no frame after it, and 13 + 3 cuts that table in half. A null
    // pointer with size 0 counts as an empty file, but with size 10 as missing bytes. An input
    // that hides its size breaks while its size is being found, one that tells it breaks in a
    // later read, hence the two wordings.
    Case cases[] = {
        {"missing", qxanim::Animation::open(dir / "none.gif"), Status::cannotOpen, dir / "none.gif: No such file or directory"},
        {"directory", qxanim::Animation::open(dir.path().string()), Status::cannotOpen, dir.path().string() + ": Is a directory"},
        {"not a GIF", animtest::openBytes(notGif), Status::notGif, "memory: not a GIF picture"},
        {"no frame", animtest::openBytes(cutAt(gif, 13 + 6)), Status::notGif, "memory: no frame found"},
        {"table cut", animtest::openBytes(cutAt(gif, 13 + 3)), Status::notGif, "memory: colour table cut short"},
        {"empty", qxanim::Animation::open(nullptr, 0), Status::notGif, "memory: not a GIF picture"},
        {"no bytes", qxanim::Animation::open(nullptr, 10), Status::cannotOpen, "memory: no bytes given"},
        {"no input", qxanim::Animation::open(std::unique_ptr<qxanim::Input>()), Status::cannotOpen, "input: no input given"},
        {"input breaks", qxanim::Animation::open(std::make_unique<BytesInput>(gif, false, 40)), Status::cannotOpen,
         "input: the input's read failed"},
        {"input breaks later", qxanim::Animation::open(std::make_unique<BytesInput>(gif, true, 40)), Status::cannotOpen,
         "input: read error: the input's read failed"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.opened);
        EXPECT_EQ(c.opened.error.status, c.status);
        EXPECT_EQ(c.opened.error.text, c.text);
        EXPECT_TRUE(bool(c.opened.error));
    }
}

TEST(Animation, CallsThatFailSayWhyAndTheNextThatSucceedsClearsIt) {
    const gifw::Bytes gif = tooltest::disposalAnimationGif().bytes;
    qxanim::Opened opened = animtest::openBytes(gif);
    ASSERT_TRUE(opened);
    qxanim::Animation &a = *opened.animation;
    EXPECT_FALSE(opened.error);
    qxanim::FrameInfo info;
    qxanim::StoredFrame stored;
    qxanim::ShownFrame shown;
    const auto row = [](int32_t, const uint8_t *, bool) { return true; };
    // Frames count from 1, so these are the numbers just outside both ends of the five, and a
    // negative one.
    for (int32_t n : {0, -1, 6}) {
        SCOPED_TRACE(n);
        const std::string text = "memory: no frame " + std::to_string(n) + " in 5 frames";
        EXPECT_EQ(a.info(n, info), Status::noSuchFrame);
        EXPECT_EQ(a.error().text, text);
        EXPECT_EQ(a.stored(n, stored), Status::noSuchFrame);
        EXPECT_EQ(a.shown(n, shown), Status::noSuchFrame);
        EXPECT_EQ(a.rows(n, row), Status::noSuchFrame);
        EXPECT_EQ(a.error().status, Status::noSuchFrame);
        EXPECT_EQ(a.error().text, text);
        // Clearing the error here also means that the next round's first check cannot pass on
        // words left from this round.
        EXPECT_EQ(a.shown(5, shown), Status::ok);
        EXPECT_FALSE(a.error());
        EXPECT_EQ(a.error().text, "");
    }
}

// maxMemory is checked before anything is held: the screen with one
// frame in flight per thread, a copy for a disposal to previous, the
// indexes of an indexed screen, a frame as stored.
TEST(Animation, MaxMemoryRefusesWhatItCannotHoldBeforeHoldingIt) {
    const gifw::Bytes gif = tooltest::disposalAnimationGif().bytes; // 10 x 8, frame 3 restores the screen before it
    const int64_t pixels = 10 * 8;
    struct Case {
        int threads;
        int64_t maxMemory;
        bool indexed;
        Status status;
    };
    // The screen has 80 pixels. Two RGBA canvases, the screen and its copy, take 640 bytes and one
    // frame in flight 80, so 720 is enough and 719 is not. Three threads raise the need to 960, an
    // indexed screen on one thread to 800. Each pair tests the exact need and one byte less.
    const Case cases[] = {
        {1, pixels * (4 * 2 + 1), false, Status::ok},
        {1, pixels * (4 * 2 + 1) - 1, false, Status::tooLarge},
        {3, pixels * (4 * 2 + 1 + 3), false, Status::ok},
        {3, pixels * (4 * 2 + 1 + 3) - 1, false, Status::tooLarge},
        {1, pixels * (4 * 2 + 1 + 1), true, Status::ok},
        {1, pixels * (4 * 2 + 1 + 1) - 1, true, Status::tooLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.maxMemory));
        qxanim::Options options;
        options.threads = c.threads;
        options.maxMemory = c.maxMemory;
        qxanim::Opened opened = animtest::openBytes(gif, options);
        // Opening succeeds even under the limits that are too small; they are applied when a frame
        // is asked for.
        ASSERT_TRUE(opened);
        qxanim::ShownFrame shown;
        qxanim::ShowOptions show;
        show.indexed = c.indexed;
        // Frame 5 comes after frame 3, so the copy for its disposal is part of the need.
        EXPECT_EQ(opened.animation->shown(5, shown, show), c.status);
        if (c.status == Status::ok) continue;
        EXPECT_NE(opened.animation->error().text.find("Options::maxMemory"), std::string::npos) << opened.animation->error().text;
    }
    // The screen held, a frame as stored has what is left; what stored()
    // handed out last is let go by shown().
    qxanim::Options options;
    // That is 720 + 80 - 1 = 799 bytes, one short of holding the screen and frame 1 as stored
    // together.
    options.maxMemory = pixels * (4 * 2 + 1) + 10 * 8 - 1;
    qxanim::Opened opened = animtest::openBytes(gif, options);
    qxanim::ShownFrame shown;
    qxanim::StoredFrame stored;
    EXPECT_EQ(opened.animation->stored(1, stored), Status::ok);
    // Succeeds only if the 80 bytes of the stored frame are released first, as 80 + 720 is over
    // 799.
    ASSERT_EQ(opened.animation->shown(1, shown), Status::ok) << opened.animation->error().text;
    EXPECT_EQ(opened.animation->stored(1, stored), Status::tooLarge);
    EXPECT_EQ(opened.animation->error().text,
              "memory: frame 1 of 10 x 8 pixels needs 80 bytes, more than the 79 bytes Options::maxMemory leaves it; "
              "rows() reads it row by row");
    // Its 12 bytes fit into the 79 that are left.
    EXPECT_EQ(opened.animation->stored(2, stored), Status::ok); // 4 x 3
}

// An input that breaks after it was opened fails the call that reads
// what was not read before (the file is larger than a read's chunk).
TEST(Animation, AReadThatFailsAfterOpeningFailsTheCall) {
    gifw::GifBuilder b;
    b.start(256, 160, gifw::testPalette(16));
    uint32_t state = 1;
    for (int k = 0; k < 8; ++k) {
        gifw::Frame f;
        f.width = 256;
        f.height = 160;
        // The top four bits give indexes 0 to 15, all within the table. Noise hardly compresses,
        // which makes the file large, and the unsigned product wraps, so the bytes are the same on
        // every run.
        for (int i = 0; i < 256 * 160; ++i) f.pixels.push_back(uint8_t((state = state * 1103515245u + 12345u) >> 28));
        b.frame(f);
    }
    const gifw::Bytes bytes = b.trailer().build();
    ASSERT_GT(bytes.size(), 3u * 64 * 1024);
    auto input = std::make_unique<BytesInput>(bytes);
    // Moving the unique_ptr does not move the object, so this reference holds for as long as the
    // animation lives.
    BytesInput &broken = *input;
    qxanim::Opened opened = qxanim::Animation::open(std::move(input));
    ASSERT_TRUE(opened) << opened.error.text;
    qxanim::ShownFrame shown;
    EXPECT_EQ(opened.animation->shown(1, shown), Status::ok);
    broken.breakNow();
    // Frame 8 lies at the far end of the file, in a part not read so far. The status is `failed`,
    // where a break during opening gives `cannotOpen`.
    EXPECT_EQ(opened.animation->shown(8, shown), Status::failed);
    EXPECT_EQ(opened.animation->error().text, "input: read error: the input's read failed");
}
