// Row packers: 1, 4 and 8 bits per pixel from the accumulator's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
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

// A plain loop, one pixel at a time, each masked to its field: what the
// packers' wide steps must agree with.
std::vector<uint8_t> packedByLoop(const uint8_t *pixels, uint32_t count, uint32_t bits, uint8_t lastByteMask) {
    const uint32_t perByte = 8 / bits;
    std::vector<uint8_t> out((count + perByte - 1) / perByte, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t field = pixels[i] & ((1u << bits) - 1);
        out[i / perByte] = uint8_t(out[i / perByte] | field << (8 - bits * (i % perByte + 1)));
    }
    if (count % perByte != 0) out.back() = uint8_t(out.back() & lastByteMask);
    return out;
}

struct WidePacker {
    const char *name;
    qxgif::PackRowFn pack;
    uint32_t bits;
};

void PrintTo(const WidePacker &p, std::ostream *os) { *os << p.name; }

// Counts on each side of the wide steps' sizes (16, 32 and 128 pixels and
// their multiples), starts off any alignment, pixels with high bits set.
class RowPackersAgainstLoop : public ::testing::TestWithParam<std::tuple<WidePacker, uint32_t, uint32_t>> {};

TEST_P(RowPackersAgainstLoop, EveryCountAndStartPacksAsTheLoop) {
    const auto &[packer, count, start] = GetParam();
    // Places past the count have every bit set, so a step that reads them shows.
    std::vector<uint8_t> places(start, 0);
    const std::vector<uint8_t> row = noiseRow(count);
    places.insert(places.end(), row.begin(), row.end());
    const uint8_t *pixels = places.data() + start;
    for (const uint8_t lastByteMask : {uint8_t(0xFF), uint8_t(0xA5)}) {
        const std::vector<uint8_t> expected = packedByLoop(pixels, count, packer.bits, lastByteMask);
        std::vector<uint8_t> out(start + expected.size() + GUARD_BYTES, UNTOUCHED);
        packer.pack(pixels, out.data() + start, count, lastByteMask);
        for (size_t i = 0; i < out.size(); ++i) {
            const bool inRow = i >= start && i < start + expected.size();
            EXPECT_EQ(out[i], inRow ? expected[i - start] : UNTOUCHED) << "byte " << i << ", mask " << int(lastByteMask);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, RowPackersAgainstLoop,
    ::testing::Combine(::testing::Values(WidePacker{"1bit", qxgif::packGIFrow1, 1},
                                         WidePacker{"4bit", qxgif::packGIFrow4, 4}),
                       ::testing::Values(1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 31u, 32u, 33u, 63u, 64u, 65u, 127u,
                                         128u, 129u, 136u, 143u, 144u, 145u, 255u, 256u, 257u, 391u, 4000u),
                       ::testing::Values(0u, 1u, 7u, 15u)),
    [](const ::testing::TestParamInfo<RowPackersAgainstLoop::ParamType> &paramInfo) {
        return std::string(std::get<0>(paramInfo.param).name) + "_count" +
               std::to_string(std::get<1>(paramInfo.param)) + "_start" + std::to_string(std::get<2>(paramInfo.param));
    });

} // namespace
