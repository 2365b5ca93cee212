// The row decoder: rows from the frame's decoded pixels, early and missing
// end codes, strings across rows, and frames wider than the accumulator.
#include <gtest/gtest.h>

#include <vector>

#include "support/reader_fixture.h"

namespace {

using fixture::OpenedSource;
using gifw::Bytes;
using gifw::GifBuilder;
using Codes = std::vector<uint32_t>;

constexpr uint8_t UNWRITTEN = host::UNWRITTEN_ROW_BYTE; // the driver's fill byte for row buffers

// A one-frame GIF whose data is exactly the given codes.
Bytes codesGif(uint16_t width, uint16_t height, int entries, int minCodeSize, const Codes &codes,
               bool terminated = true) {
    GifBuilder b;
    b.start(width, height, gifw::testPalette(entries)).descriptor(0, 0, width, height, 0);
    if (terminated) {
        b.imageData(uint8_t(minCodeSize), gifw::packCodes(codes, minCodeSize)).trailer();
    } else {
        b.raw({uint8_t(minCodeSize)}).raw(gifw::subBlocks(gifw::packCodes(codes, minCodeSize), 255, false));
    }
    return b.build();
}

// Clear, one root per pixel, end: the pixels as they stand.
Codes rootCodes(const Bytes &pixels, int minCodeSize, bool endCode = true) {
    const uint32_t clear = 1u << minCodeSize;
    Codes codes{clear};
    for (uint8_t p : pixels) codes.push_back(p);
    if (endCode) codes.push_back(clear + 1);
    return codes;
}

Bytes iota(size_t count, int start = 0) {
    Bytes p(count);
    for (size_t i = 0; i < count; ++i) p[i] = uint8_t(start + int(i));
    return p;
}

// An 8-bit frame 40 pixels wide and 6 rows high with too little data.
TEST(DataEnd, EarlyEndCodeMissingEndCodeAndExactEnd) {
    const Bytes pixels = iota(100);
    struct Case {
        const char *name;
        Codes codes;
        bool terminated;
        int rowsWritten;
        Bytes row2; // expected row 2 when written
    } cases[] = {
        {"end after 100 pixels", rootCodes(pixels, 8), true, 3,
         [&] { Bytes r = iota(20, 80); Bytes tail = iota(20, 60); r.insert(r.end(), tail.begin(), tail.end()); return r; }()},
        {"end after 80 pixels", rootCodes(iota(80), 8), true, 3, iota(40, 40)},
        {"data stops in row 2", rootCodes(pixels, 8, false), false, 2, {}},
        {"data stops in row 2, terminator", rootCodes(pixels, 8, false), true, 2, {}},
    };
    for (const Case &c : cases) {
        const host::DriveResult r = host::drive(codesGif(40, 6, 256, 8, c.codes, c.terminated));
        ASSERT_TRUE(r.opened) << c.name;
        ASSERT_EQ(r.frames.size(), 1u);
        const host::DrivenFrame &f = r.frames[0];
        EXPECT_EQ(f.rowOrder, (std::vector<int32_t>{0, 1, 2, 3, 4, 5})) << c.name;
        const Bytes got = f.pixels();
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 80), iota(80)) << c.name;
        if (c.rowsWritten == 3) {
            EXPECT_EQ(Bytes(got.begin() + 80, got.begin() + 120), c.row2) << c.name;
        }
        for (size_t i = size_t(c.rowsWritten) * 40; i < got.size(); ++i) ASSERT_EQ(got[i], UNWRITTEN) << c.name << " " << i;
        EXPECT_FALSE(r.runaway);
        EXPECT_TRUE(r.servicesClean);
    }
}

// An early end code in a row wider than the accumulator's limit (5122
// pixels): one root a pixel, so the accumulator's places are known. The
// row's rest comes from the accumulator as it stands: after a first piece
// of 5120 pixels, two pixels moved to its front and the first piece's
// pixels behind them; with no piece packed, the accumulator's zeros of a
// first frame, in pieces of 5120.
TEST(DataEnd, EarlyEndCodeInARowWiderThanTheLimit) {
    auto pixel = [](size_t i) { return uint8_t(i % 251); };
    auto run = [&](size_t from, size_t to) {
        Bytes r;
        for (size_t i = from; i < to; ++i) r.push_back(pixel(i));
        return r;
    };
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const Bytes zeros(5020, 0);
    struct Case {
        uint16_t width;
        size_t pixelsBeforeEnd;
        Bytes expected;
    } cases[] = {
        {6000, 5200, join({run(0, 5200), run(80, 880)})},
        {12000, 100, join({run(0, 100), zeros, run(0, 100), zeros, run(0, 100), Bytes(1660, 0)})},
    };
    for (const Case &c : cases) {
        const host::DriveResult r = host::drive(codesGif(c.width, 1, 256, 8, rootCodes(run(0, c.pixelsBeforeEnd), 8)));
        ASSERT_TRUE(r.opened) << c.width;
        ASSERT_EQ(r.frames.size(), 1u);
        EXPECT_EQ(r.frames[0].rowOrder, (std::vector<int32_t>{0})) << c.width;
        EXPECT_EQ(r.frames[0].pixels(), c.expected) << c.width;
    }
}

TEST(Strings, PixelsBeyondTheRowWaitAndNoCodeIsReadForAWholeRow) {
    // A run of 10 pixels of value 3 in a frame 2 pixels wide: codes 3, 6, 7,
    // 8 give strings of 1, 2, 3 and 4 pixels, and the data stops right
    // after them, with neither end code nor terminator: 16 bits, 2 bytes.
    // Rows 2 and 4 are made wholly of pixels left over: a row call that read
    // a code first would find the data ended and leave its row unwritten.
    const Codes codes = {4, 3, 6, 7, 8};
    ASSERT_EQ(gifw::packCodes(codes, 2).size(), 2u);
    const host::DriveResult r = host::drive(codesGif(2, 5, 4, 2, codes, false));
    ASSERT_TRUE(r.opened);
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].rowOrder, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(r.frames[0].packed, Bytes(5, 0x33));
}

TEST(Strings, LongStringAcrossARowWiderThanTheLimitLosesNothing) {
    // Row 0 of 5100 pixels: a run of 7s made of strings of 1 to 39 pixels
    // (780 pixels), then 4310 single pixels (5090 in all), then a string of
    // 40 pixels, which cannot all fit below the accumulator's limit.
    constexpr uint16_t width = 5100;
    Codes codes{256};
    Bytes expected;
    for (uint32_t len = 1; len <= 39; ++len) {
        codes.push_back(len == 1 ? 7 : 256 + len); // 258 for 2 pixels, 259 for 3, ...
        expected.insert(expected.end(), len, 7);
    }
    auto filler = [](size_t i) { return uint8_t(10 + i % 200); };
    for (size_t i = 0; i < 4310; ++i) {
        codes.push_back(filler(i));
        expected.push_back(filler(i));
    }
    // Entry 296 is 39 sevens and the first filler pixel.
    codes.push_back(296);
    expected.insert(expected.end(), 39, 7);
    expected.push_back(filler(0));
    while (expected.size() < size_t(width) * 2) {
        const uint8_t pixel = filler(expected.size());
        codes.push_back(pixel);
        expected.push_back(pixel);
    }
    codes.push_back(257);
    const host::DriveResult r = host::drive(codesGif(width, 2, 256, 8, codes));
    ASSERT_TRUE(r.opened);
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].pixels(), expected);
}

TEST(Frames, ZeroWidthAndZeroHeight) {
    const host::DriveResult wide0 = host::drive(codesGif(0, 3, 4, 2, {4, 5}));
    ASSERT_TRUE(wide0.opened);
    EXPECT_EQ(wide0.frames[0].rowOrder, (std::vector<int32_t>{0, 1, 2}));
    const host::DriveResult high0 = host::drive(codesGif(3, 0, 4, 2, {4, 1, 5}));
    ASSERT_TRUE(high0.opened);
    EXPECT_TRUE(high0.frames[0].rowOrder.empty());
}

// Rows wider than the accumulator are packed in pieces, at every depth.
TEST(Frames, WiderThanTheAccumulator) {
    for (int entries : {2, 16, 256}) {
        for (uint16_t width : {uint16_t(5120), uint16_t(5122), uint16_t(5123), uint16_t(5129), uint16_t(7000),
                               uint16_t(65535)}) {
            const uint16_t height = width > 10000 ? 1 : 3;
            Bytes pixels(size_t(width) * height);
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i / 7 + i % 3) % size_t(entries));
            const host::DriveResult r = host::drive(fixture::oneFrameGif(width, height, entries, pixels));
            ASSERT_TRUE(r.opened);
            ASSERT_EQ(r.frames.size(), 1u);
            EXPECT_EQ(r.frames[0].pixels(), pixels) << entries << " colours, width " << width;
            EXPECT_FALSE(r.runaway);
        }
    }
}

TEST(Frames, LaterFrameDecodesNormallyAfterAnEarlyEnd) {
    GifBuilder b;
    b.start(4, 2, gifw::testPalette(4)).descriptor(0, 0, 4, 2, 0).imageData(2, gifw::packCodes({4, 1, 5}, 2));
    gifw::Frame f;
    f.width = 4;
    f.height = 2;
    f.pixels = {3, 2, 1, 0, 0, 1, 2, 3};
    b.frame(f).trailer();
    const host::DriveResult r = host::drive(b.build());
    ASSERT_EQ(r.frames.size(), 2u);
    EXPECT_EQ(r.frames[1].pixels(), f.pixels);
}

} // namespace
