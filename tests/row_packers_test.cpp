// Row packers: 1, 4 and 8 bits per pixel from the accumulator's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "delivery/row_packers.h"

namespace {

constexpr uint8_t STALE = 0x5A;     // the places after the case's own
constexpr uint8_t UNTOUCHED = 0xEE; // the row buffer before the call
constexpr size_t GUARD_BYTES = 8;   // row buffer bytes after the expected ones
constexpr size_t STALE_PLACES = 16; // places after the case's, and after a noise row's width

struct PackCase {
    const char *name;
    qxgif::PackRowFn pack;
    uint8_t lastByteMask;
    std::vector<uint8_t> pixels;     // accumulator places, width = size unless `width` says
    uint32_t width;
    std::vector<uint8_t> expected;   // bytes written
};

void PrintTo(const PackCase &c, std::ostream *os) { *os << c.name; }

// The only call of a packer: the case's pixels, then stale places, into a
// row buffer of the expected bytes and a guard.
std::vector<uint8_t> packedRow(const PackCase &c) {
    std::vector<uint8_t> pixels(c.pixels.size() + STALE_PLACES, STALE);
    std::copy(c.pixels.begin(), c.pixels.end(), pixels.begin());
    std::vector<uint8_t> out(c.expected.size() + GUARD_BYTES, UNTOUCHED);
    c.pack(pixels.data(), out.data(), c.width, c.lastByteMask);
    return out;
}

// Pseudo-random pixel values, bits above the 1- and 4-bit fields included.
std::vector<uint8_t> noise(uint32_t count) {
    std::vector<uint8_t> pixels(count);
    uint32_t seed = 23;
    for (uint8_t &p : pixels) {
        seed = seed * 1103515245u + 12345u;
        p = uint8_t(seed >> 16);
    }
    return pixels;
}

// `width` noise pixels, then places whose every bit is set: a packer that
// reads past the width shows in the last byte.
std::vector<uint8_t> noiseRow(uint32_t width) {
    std::vector<uint8_t> places = noise(width);
    places.resize(width + STALE_PLACES, 0xFF);
    return places;
}

class RowPackers : public ::testing::TestWithParam<PackCase> {};

TEST_P(RowPackers, PackTheRowAndTouchNothingBeyondIt) {
    const PackCase &c = GetParam();
    const std::vector<uint8_t> out = packedRow(c);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t want = i < c.expected.size() ? c.expected[i] : UNTOUCHED;
        EXPECT_EQ(out[i], want) << "byte " << i;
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
        // Whole bytes only, then with a partial last byte.
        PackCase{"1bit_width16", qxgif::packGIFrow1, 0xFF, noiseRow(16), 16, {0xC6, 0x21}},
        PackCase{"1bit_width17", qxgif::packGIFrow1, 0x80, noiseRow(17), 17, {0xC6, 0x21, 0x80}},
        PackCase{"1bit_width33", qxgif::packGIFrow1, 0x80, noiseRow(33), 33, {0xC6, 0x21, 0xEE, 0x73, 0x80}},
        PackCase{"4bit_width3", qxgif::packGIFrow4, 0xF0, {1, 2, 3, 9}, 3, {0x12, 0x30}},
        PackCase{"4bit_width4", qxgif::packGIFrow4, 0xFF, {15, 0, 7, 8}, 4, {0xF0, 0x78}},
        PackCase{"4bit_masked", qxgif::packGIFrow4, 0xFF, {0x1F, 0x21}, 2, {0xF1}},
        // Sixteen pixels at a time (where the build has SSE2), eight at a
        // time, pairs, a last odd pixel: width 27 takes each path once.
        PackCase{"4bit_width16", qxgif::packGIFrow4, 0xFF, noiseRow(16), 16,
                 {0x17, 0x0A, 0x8B, 0x7C, 0x26, 0xD6, 0x66, 0xEB}},
        PackCase{"4bit_width17", qxgif::packGIFrow4, 0xF0, noiseRow(17), 17,
                 {0x17, 0x0A, 0x8B, 0x7C, 0x26, 0xD6, 0x66, 0xEB, 0xD0}},
        PackCase{"4bit_width27", qxgif::packGIFrow4, 0xF0, noiseRow(27), 27,
                 {0x17, 0x0A, 0x8B, 0x7C, 0x26, 0xD6, 0x66, 0xEB, 0xDF, 0xB2, 0x1F, 0x10, 0x49, 0x30}},
        PackCase{"4bit_width33", qxgif::packGIFrow4, 0xF0, noiseRow(33), 33,
                 {0x17, 0x0A, 0x8B, 0x7C, 0x26, 0xD6, 0x66, 0xEB, 0xDF, 0xB2, 0x1F, 0x10, 0x49, 0x33, 0x0E, 0xDF,
                  0x30}},
        PackCase{"8bit_width5", qxgif::copyGIFrow8, 0xFF, {7, 200, 0, 255, 3}, 5, {7, 200, 0, 255, 3}},
        PackCase{"8bit_width16", qxgif::copyGIFrow8, 0xFF, noiseRow(16), 16, noise(16)},
        PackCase{"8bit_width17", qxgif::copyGIFrow8, 0xFF, noiseRow(17), 17, noise(17)},
        PackCase{"8bit_width33", qxgif::copyGIFrow8, 0xFF, noiseRow(33), 33, noise(33)},
        PackCase{"1bit_width0", qxgif::packGIFrow1, 0xFF, {1}, 0, {}},
        PackCase{"4bit_width0", qxgif::packGIFrow4, 0xFF, {1}, 0, {}},
        PackCase{"8bit_width0", qxgif::copyGIFrow8, 0xFF, {1}, 0, {}}),
    [](const ::testing::TestParamInfo<PackCase> &paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
