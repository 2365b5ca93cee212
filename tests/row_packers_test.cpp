// Row packers: 1, 4 and 8 bits per pixel from the accumulator's pixels.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

#include "delivery/delivery.h"

namespace {

struct PackCase {
    const char *name;
    qxgif::PackRowFn pack;
    uint8_t lastByteMask;
    std::vector<uint8_t> pixels;     // accumulator places, width = size unless `width` says
    uint32_t width;
    std::vector<uint8_t> expected;   // bytes written
};

void PrintTo(const PackCase &c, std::ostream *os) { *os << c.name; }

class RowPackers : public ::testing::TestWithParam<PackCase> {};

TEST_P(RowPackers, PackTheRowAndTouchNothingBeyondIt) {
    const PackCase &c = GetParam();
    std::vector<uint8_t> pixels(64, 0x5A); // stale content beyond the given pixels
    std::copy(c.pixels.begin(), c.pixels.end(), pixels.begin());

    std::array<uint8_t, 8> out;
    out.fill(0xEE);
    c.pack(pixels.data(), out.data(), c.width, c.lastByteMask);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t want = i < c.expected.size() ? c.expected[i] : 0xEE;
        EXPECT_EQ(out[i], want) << c.name << " byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowPackers,
    ::testing::Values(
        PackCase{"1bit_width8", qxgif::packGIFrow1, 0xFF, {1, 0, 0, 0, 0, 0, 0, 1}, 8, {0x81}},
        // Place 9 onward holds stale values: they contribute nothing.
        PackCase{"1bit_width9", qxgif::packGIFrow1, 0x80, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, {0xFF, 0x80}},
        PackCase{"1bit_width3", qxgif::packGIFrow1, 0xE0, {1, 1, 0, 1}, 3, {0xC0}},
        // A value above the field is masked, never spilling into a neighbour.
        PackCase{"1bit_masked", qxgif::packGIFrow1, 0xFF, {2, 3, 0xFF, 0, 0, 0, 0, 0}, 8, {0x60}},
        PackCase{"4bit_width3", qxgif::packGIFrow4, 0xF0, {1, 2, 3, 9}, 3, {0x12, 0x30}},
        PackCase{"4bit_width4", qxgif::packGIFrow4, 0xFF, {15, 0, 7, 8}, 4, {0xF0, 0x78}},
        PackCase{"4bit_masked", qxgif::packGIFrow4, 0xFF, {0x1F, 0x21}, 2, {0xF1}},
        PackCase{"8bit_width5", qxgif::copyGIFrow8, 0xFF, {7, 200, 0, 255, 3}, 5, {7, 200, 0, 255, 3}},
        PackCase{"1bit_width0", qxgif::packGIFrow1, 0xFF, {1}, 0, {}},
        PackCase{"4bit_width0", qxgif::packGIFrow4, 0xFF, {1}, 0, {}},
        PackCase{"8bit_width0", qxgif::copyGIFrow8, 0xFF, {1}, 0, {}}),
    [](const ::testing::TestParamInfo<PackCase> &paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
