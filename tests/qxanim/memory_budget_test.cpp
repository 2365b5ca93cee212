// What is held, reserved against the limit part by part, with its words.
#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "memory_budget.h"

using qxanim::detail::Held;
using qxanim::detail::MemoryBudget;

// Follows one budget of 1000 bytes through a chain of reservations, then checks the address space
// bound and the wording of sizes. Each step of the first test depends on what the earlier ones
// left held, so their order matters. A part may use the limit less what the other parts hold; its
// own holding does not count against it.
TEST(MemoryBudget, PartsShareTheLimitAndAPartReplacesWhatItHeld) {
    MemoryBudget budget(1000);
    std::string why;
    EXPECT_TRUE(budget.reserve(Held::screen, 600, "the screen", why));
    EXPECT_EQ(budget.freeFor(Held::stored), 400);
    EXPECT_FALSE(budget.reserve(Held::stored, 401, "frame 2 of 20 x 20 pixels", why));
    EXPECT_EQ(why, "frame 2 of 20 x 20 pixels needs 401 bytes, more than the 400 bytes Options::maxMemory leaves it");
    EXPECT_TRUE(budget.reserve(Held::stored, 400, "a frame", why));
    EXPECT_EQ(budget.freeFor(Held::indexed), 0);
    EXPECT_TRUE(budget.reserve(Held::stored, 100, "a smaller frame", why)); // in place of the 400
    EXPECT_EQ(budget.freeFor(Held::rows), 300);
    // The stored part holds 100, which leaves the screen 900, so 901 is one byte too many.
    EXPECT_FALSE(budget.reserve(Held::screen, 901, "the screen", why)); // refused: it holds nothing now
    // The stored part's own 100 bytes are not subtracted, hence 1000 and not 900.
    EXPECT_EQ(budget.freeFor(Held::stored), 1000);
}

// At 32 bits: a 64-bit process holds whatever an int64_t counts.
TEST(MemoryBudget, BeyondTheAddressSpaceIsRefusedWhateverTheLimit) {
#if PTRDIFF_MAX < INT64_MAX
    MemoryBudget budget(INT64_MAX);
    std::string why;
    // Widened before the 1 is added, since PTRDIFF_MAX + 1 would overflow in 32 bits.
    const int64_t beyond = int64_t(PTRDIFF_MAX) + 1;
    EXPECT_FALSE(budget.reserve(Held::screen, beyond, "the screen", why));
    EXPECT_EQ(why, "the screen needs 2 GiB, more than a 32-bit process can hold");
    EXPECT_TRUE(budget.reserve(Held::screen, beyond - 1, "the screen", why));
#else
    GTEST_SKIP() << "a 64-bit process: its address space is no bound an int64_t reaches";
#endif
}

TEST(MemoryBudget, BytesInWords) {
    EXPECT_EQ(qxanim::detail::bytesText(1), "1 byte");
    EXPECT_EQ(qxanim::detail::bytesText(1023), "1023 bytes");
    EXPECT_EQ(qxanim::detail::bytesText(1024), "1 KiB");
    EXPECT_EQ(qxanim::detail::bytesText(1536), "1.5 KiB");
    EXPECT_EQ(qxanim::detail::bytesText(int64_t(512) << 20), "512 MiB");
    // 5 GiB halved gives the fraction; the cast comes first because 5 << 30 does not fit a 32-bit
    // int.
    EXPECT_EQ(qxanim::detail::bytesText((int64_t(5) << 30) / 2), "2.5 GiB");
}
