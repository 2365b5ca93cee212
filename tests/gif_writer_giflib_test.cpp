// The fixtures' writer checked against giflib's decoder and our reader: what
// the writer encodes must come back pixel for pixel, so that other tests can
// trust the files it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "giflib/reference_decoder.h"
#include "host.h"
#include "gif_writer.h"
#include "support/safe_run.h"

namespace {

using gifw::Bytes;

// The first frame's pixels as giflib decodes them, rows top to bottom.
Bytes giflibPixels(const Bytes &file) {
    const reference::Result result = reference::decodeWithGiflib(file);
    EXPECT_TRUE(result.ok) << result.error;
    if (result.frames.empty()) return {};
    return result.frames[0].pixels;
}

Bytes readerPixels(const Bytes &file) {
    const host::DriveResult result = host::drive(file);
    EXPECT_TRUE(result.opened);
    safety::expectSafeRun(result);
    if (result.frames.empty()) {
        ADD_FAILURE() << "no frame delivered";
        return {};
    }
    return result.frames[0].pixels();
}

enum class Pattern { Flat, Ramp, Runs, Noise };

Bytes makePixels(Pattern pattern, int width, int height, int colours) {
    Bytes pixels(size_t(width) * size_t(height));
    uint32_t seed = 12345;
    for (size_t i = 0; i < pixels.size(); ++i) {
        switch (pattern) {
        case Pattern::Flat: pixels[i] = uint8_t(colours - 1); break;
        case Pattern::Ramp: pixels[i] = uint8_t(i % size_t(colours)); break;
        // Runs of growing length make long strings and KwKwK codes.
        case Pattern::Runs: pixels[i] = uint8_t((i / (i % 97 + 1)) % size_t(colours)); break;
        case Pattern::Noise:
            seed = seed * 1103515245u + 12345u;
            pixels[i] = uint8_t((seed >> 16) % uint32_t(colours));
            break;
        }
    }
    return pixels;
}

struct WriterCase {
    const char *name;
    Pattern pattern;
    int width, height;
    int minCodeSize;
    bool interlaced;
    gifw::LzwOptions lzw;
    size_t blockSize;
};

void PrintTo(const WriterCase &c, std::ostream *os) { *os << c.name; }

constexpr gifw::LzwOptions STANDARD{};
constexpr gifw::LzwOptions NO_LEADING_CLEAR{false, true, true};
constexpr gifw::LzwOptions DEFERRED_CLEAR{true, true, false};

// Noise of 200 x 200 pixels fills the 4096-entry table several times over at
// every code size used here, so both the clear when full and the deferred
// clear are exercised.
const WriterCase WRITER_CASES[] = {
    {"flat_m1", Pattern::Flat, 33, 7, 1, false, STANDARD, 255},
    {"ramp_m1", Pattern::Ramp, 33, 7, 1, false, STANDARD, 255},
    {"noise_m1", Pattern::Noise, 200, 200, 1, false, STANDARD, 255},
    {"ramp_m2", Pattern::Ramp, 17, 9, 2, false, STANDARD, 255},
    {"runs_m3", Pattern::Runs, 64, 64, 3, false, STANDARD, 255},
    {"noise_m4", Pattern::Noise, 200, 200, 4, false, STANDARD, 255},
    {"ramp_m5", Pattern::Ramp, 31, 5, 5, false, STANDARD, 255},
    {"runs_m6", Pattern::Runs, 100, 50, 6, false, STANDARD, 255},
    {"flat_m7", Pattern::Flat, 300, 200, 7, false, STANDARD, 255},
    {"noise_m8", Pattern::Noise, 200, 200, 8, false, STANDARD, 255},
    {"ramp_m8_no_leading_clear", Pattern::Ramp, 40, 40, 8, false, NO_LEADING_CLEAR, 255},
    {"noise_m2_no_leading_clear", Pattern::Noise, 200, 200, 2, false, NO_LEADING_CLEAR, 255},
    {"noise_m8_deferred_clear", Pattern::Noise, 200, 200, 8, false, DEFERRED_CLEAR, 255},
    {"noise_m2_deferred_clear", Pattern::Noise, 200, 200, 2, false, DEFERRED_CLEAR, 255},
    {"runs_m4_deferred_clear", Pattern::Runs, 300, 300, 4, false, DEFERRED_CLEAR, 255},
    {"noise_m3_block1", Pattern::Noise, 50, 40, 3, false, STANDARD, 1},
    {"runs_m8_block1", Pattern::Runs, 64, 30, 8, false, STANDARD, 1},
    {"ramp_m4_interlaced", Pattern::Ramp, 13, 13, 4, true, STANDARD, 255},
    {"noise_m8_interlaced_block1", Pattern::Noise, 29, 37, 8, true, STANDARD, 1},
};

// At code size 1 the first free entry (4) is already 1 << (1 + 1): giflib
// then reads the second code after a clear at 3 bits, while our reader (and
// the writer) widen only when an entry is defined. Code size 1 lies outside
// the format, so giflib is no reference there.
constexpr int GIFLIB_SAME_WIDTHS_FROM = 2;

class GifWriterRoundTrip : public ::testing::TestWithParam<WriterCase> {};

TEST_P(GifWriterRoundTrip, GiflibAndReaderDecodeWhatWasWritten) {
    const WriterCase &c = GetParam();
    const int colours = 1 << c.minCodeSize;
    gifw::Frame frame;
    frame.width = uint16_t(c.width);
    frame.height = uint16_t(c.height);
    frame.interlaced = c.interlaced;
    frame.minCodeSize = c.minCodeSize;
    frame.pixels = makePixels(c.pattern, c.width, c.height, colours);
    frame.lzw = c.lzw;
    frame.blockSize = c.blockSize;
    const Bytes file = gifw::GifBuilder()
                           .start(uint16_t(c.width), uint16_t(c.height), gifw::testPalette(colours))
                           .frame(frame)
                           .trailer()
                           .build();

    if (c.minCodeSize >= GIFLIB_SAME_WIDTHS_FROM) {
        EXPECT_EQ(giflibPixels(file), frame.pixels);
    }
    EXPECT_EQ(readerPixels(file), frame.pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, GifWriterRoundTrip, ::testing::ValuesIn(WRITER_CASES),
                         [](const ::testing::TestParamInfo<WriterCase> &paramInfo) { return std::string(paramInfo.param.name); });

size_t countOf(const std::vector<uint32_t> &codes, uint32_t value) {
    return size_t(std::count(codes.begin(), codes.end(), value));
}

// The round trips above prove nothing about the full table unless the code
// streams really reach it: a clear mid-stream when asked, none otherwise.
TEST(GifWriterLzwCodes, FullTableClearsOnlyWhenAsked) {
    constexpr int minCodeSize = 8;
    constexpr uint32_t clearCode = 1u << minCodeSize;
    constexpr size_t tableEntries = 4096;
    const Bytes noise = makePixels(Pattern::Noise, 200, 200, 1 << minCodeSize);

    const auto clearing = gifw::lzwCodes(noise, minCodeSize);
    EXPECT_GT(countOf(clearing, clearCode), 2u);
    EXPECT_EQ(clearing.front(), clearCode);
    EXPECT_EQ(clearing.back(), clearCode + 1);

    const auto deferred = gifw::lzwCodes(noise, minCodeSize, DEFERRED_CLEAR);
    EXPECT_EQ(countOf(deferred, clearCode), 1u);
    EXPECT_GT(deferred.size(), 2 * tableEntries);
    EXPECT_LT(*std::max_element(deferred.begin(), deferred.end()), tableEntries);

    const auto bare = gifw::lzwCodes(noise, minCodeSize, {false, false, true});
    EXPECT_NE(bare.front(), clearCode);
    EXPECT_NE(bare.back(), clearCode + 1);
}

TEST(GifWriterLzwCodes, RepeatsBecomeTableCodes) {
    // 0 0 0 0 0 at code size 2: 0, then entry 6 (0 0), then 6 again, as
    // every GIF encoder codes it.
    const std::vector<uint32_t> expected = {4, 0, 6, 6, 5};
    EXPECT_EQ(gifw::lzwCodes(Bytes(5, 0), 2), expected);
}

struct PackCase {
    const char *name;
    std::vector<uint32_t> codes;
    int minCodeSize;
    Bytes expected;
};

// Hand-packed: the width grows as soon as the next entry to define reaches
// 1 << width ("early change"), a clear restores it, and the first code
// after a clear defines nothing.
const PackCase PACK_CASES[] = {
    {"three_bit_codes", {4, 1, 6, 5}, 2, {0x8C, 0x0B}},
    {"width_grows_at_entry_8", {4, 0, 0, 0, 0, 0, 5}, 2, {0x04, 0x00, 0x50}},
    {"clear_restores_width", {4, 0, 0, 0, 4, 7, 5}, 2, {0x04, 0x40, 0x2F}},
    {"value_masked_to_width", {0xFF}, 2, {0x07}},
};

TEST(GifWriterPackCodes, HandPackedVectors) {
    for (const PackCase &c : PACK_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gifw::packCodes(c.codes, c.minCodeSize), c.expected);
    }
}

TEST(GifWriterSubBlocks, SplitsAndTerminates) {
    const Bytes data = {1, 2, 3, 4, 5};
    EXPECT_EQ(gifw::subBlocks(data, 2), (Bytes{2, 1, 2, 2, 3, 4, 1, 5, 0}));
    EXPECT_EQ(gifw::subBlocks(data, 255, false), (Bytes{5, 1, 2, 3, 4, 5}));
    EXPECT_EQ(gifw::subBlocks({}, 255), (Bytes{0}));
}

TEST(GifWriterInterlacedRowOrder, FourPasses) {
    const std::vector<std::pair<int, std::vector<int>>> cases = {
        {1, {0}},
        {2, {0, 1}},
        {3, {0, 2, 1}},
        {4, {0, 2, 1, 3}},
        {5, {0, 4, 2, 1, 3}},
        {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
        {13, {0, 8, 4, 12, 2, 6, 10, 1, 3, 5, 7, 9, 11}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " rows");
        EXPECT_EQ(gifw::interlacedRowOrder(c.first), c.second);
    }
}

TEST(GifWriterTableSizeField, SmallestTableThatHolds) {
    const std::vector<std::pair<int, int>> cases = {{2, 0}, {3, 1}, {4, 1}, {16, 3}, {17, 4}, {256, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " entries");
        EXPECT_EQ(gifw::tableSizeField(c.first), c.second);
    }
}

} // namespace
