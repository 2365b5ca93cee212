// An application's Input as the library reads it: its size found by
// reading it through when it cannot tell it, short reads put together,
// a failed read told, and never two reads at once however many threads
// decode.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "animation_kit.h"
#include "caller_input.h"
#include "tool/support/fixtures.h"

namespace {

// Counts its reads and notices when two are inside read() at once. Tests keep a reference to it
// after handing it over, to set `failFrom` or look at the counters.
class WatchedInput : public qxanim::Input {
public:
    WatchedInput(gifw::Bytes bytes, bool tellsSize, size_t chunk) : bytes_(std::move(bytes)), tellsSize_(tellsSize), chunk_(chunk) {}
    int64_t size() override { return tellsSize_ ? int64_t(bytes_.size()) : -1; }
    int64_t read(int64_t offset, void *into, size_t bytes) override {
        // fetch_add returns the count before the call: a lone reader gets 0, a second one entering
        // before the first has left gets 1 and sets the flag.
        if (inside_.fetch_add(1) != 0) overlapped = true;
        ++reads;
        int64_t got = -1;
        // Only the start of a read counts: with `failFrom` 2500, a read of 1000 bytes from 2000
        // still succeeds whole.
        if (failFrom < 0 || offset < failFrom) {
            const size_t n = offset >= int64_t(bytes_.size()) ? 0 : std::min({bytes, chunk_, bytes_.size() - size_t(offset)});
            std::copy_n(bytes_.begin() + std::ptrdiff_t(offset), n, static_cast<uint8_t *>(into));
            got = int64_t(n);
        }
        // Reached by failed reads too, or later reads would be taken for overlapping ones.
        inside_.fetch_sub(1);
        return got;
    }
    std::atomic<bool> overlapped{false};
    std::atomic<int> reads{0};
    int64_t failFrom = -1;

private:
    gifw::Bytes bytes_;
    bool tellsSize_;
    size_t chunk_;
    std::atomic<int> inside_{0};
};

} // namespace

TEST(CallerInput, ItsSizeIsFoundAndShortReadsArePutTogether) {
    gifw::Bytes bytes(100000);
    // Without the second term the pattern would repeat every 256 bytes and hide misplaced pieces;
    // with it, bytes 44 and 300 are 60 and 61.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13 + i / 300);
    std::string why;
    auto input = std::make_unique<WatchedInput>(bytes, false, 999);
    const auto source = qxanim::detail::CallerInput::make(std::move(input), why);
    ASSERT_NE(source, nullptr) << why;
    EXPECT_EQ(source->size(), int64_t(bytes.size()));
    gifw::Bytes got(5000);
    // Only 3000 bytes remain from 97000, so the count is short at the end of the data; `why`
    // staying empty tells this from a failure.
    EXPECT_EQ(source->readAt(97000, got.data(), got.size(), why), 3000u);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 3000, bytes.begin() + 97000));
    EXPECT_EQ(why, "");
}

TEST(CallerInput, AFailedReadIsTold) {
    std::string why;
    auto input = std::make_unique<WatchedInput>(gifw::Bytes(5000, 7), true, 1000);
    WatchedInput &watched = *input;
    const auto source = qxanim::detail::CallerInput::make(std::move(input), why);
    ASSERT_NE(source, nullptr);
    // Set after make(), so that the failure falls in readAt().
    watched.failFrom = 2500;
    gifw::Bytes got(4000);
    EXPECT_EQ(source->readAt(0, got.data(), got.size(), why), 3000u); // reads from 0, 1000 and 2000, then one that fails
    EXPECT_EQ(why, "the input's read failed");

    auto unsized = std::make_unique<WatchedInput>(gifw::Bytes(5000, 7), false, 1000);
    unsized->failFrom = 3000;
    // The words from the first half are still in it and would satisfy the last check by
    // themselves.
    why.clear();
    EXPECT_EQ(qxanim::detail::CallerInput::make(std::move(unsized), why), nullptr);
    EXPECT_EQ(why, "the input's read failed");
}

TEST(CallerInput, NeverReadTwiceAtOnce) {
    const tooltest::EightFrames e = tooltest::eightFrames();
    auto input = std::make_unique<WatchedInput>(e.bytes, true, 64);
    WatchedInput &watched = *input;
    qxanim::Options options;
    options.threads = 6;
    qxanim::Opened opened = qxanim::Animation::open(std::move(input), options);
    ASSERT_TRUE(opened);
    for (int round = 0; round < 3; ++round) {
        qxanim::ShownFrame frame;
        // After going forwards, the jumps back to 2 and 1 ask for earlier frames again.
        for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 8, 2, 8, 1}) ASSERT_EQ(opened.animation->shown(n, frame), qxanim::Status::ok);
    }
    // Shows that the input was really read, as the check for overlaps would mean nothing
    // otherwise.
    EXPECT_GT(watched.reads.load(), 8);
    EXPECT_FALSE(watched.overlapped.load());
}
