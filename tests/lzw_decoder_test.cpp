// The row callback and the LZW decoder behind it: row order, pad rows and
// columns, early and missing end codes, strings across rows, malformed codes,
// and frames wider than the accumulator.
#include <gtest/gtest.h>

#include <numeric>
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

TEST(RowOrder, PlainAndInterlacedFrames) {
    struct Case {
        uint16_t height;
        bool interlaced;
        std::vector<int32_t> order;
    } cases[] = {
        {3, false, {0, 1, 2}},
        {1, true, {0}},
        {2, true, {0, 1}},
        {3, true, {0, 2, 1}},
        {4, true, {0, 2, 1, 3}},
        {5, true, {0, 4, 2, 1, 3}},
        {10, true, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
        {13, true, {0, 8, 4, 12, 2, 6, 10, 1, 3, 5, 7, 9, 11}},
    };
    for (const Case &c : cases) {
        const Bytes pixels = fixture::rampPixels(size_t(3) * c.height, 4);
        const host::DriveResult r = host::drive(fixture::oneFrameGif(3, c.height, 4, pixels, c.interlaced));
        ASSERT_TRUE(r.opened);
        ASSERT_EQ(r.frames.size(), 1u);
        EXPECT_EQ(r.frames[0].rowOrder, c.order) << c.height << (c.interlaced ? " interlaced" : "");
        EXPECT_EQ(r.frames[0].pixels(), pixels) << c.height;
        EXPECT_FALSE(r.runaway);
    }
}

TEST(RowOrder, NoRowLeftGivesMinusOneEveryTime) {
    OpenedSource s(fixture::oneFrameGif(2, 3, 4, fixture::rampPixels(6, 4)));
    ASSERT_TRUE(s.opened());
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    std::vector<uint8_t> row(1);
    for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(o->body.image.readRow(&o->body.image, row.data()), r);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(o->body.image.readRow(&o->body.image, row.data()), -1);
    host::releaseObject(s.services, o);
}

TEST(PadRows, FollowTheFrameAndFillTheLastByteColumns) {
    struct Case {
        uint16_t height;
        std::vector<int32_t> order;
    } cases[] = {
        {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9, 10, 11, 12, 13, 14, 15}},
        {1, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case &c : cases) {
        std::vector<gifw::Rgb> palette = {{0, 0, 0}, {255, 255, 255}};
        gifw::Frame f;
        f.width = 9;
        f.height = c.height;
        f.interlaced = true;
        f.pixels = Bytes(size_t(9) * c.height, 0); // all black: pad bits stand out
        OpenedSource s(GifBuilder().start(9, c.height, palette).frame(f).trailer().build(), {}, {}, 1);
        ASSERT_TRUE(s.opened());
        SrcObject *o = getGIFobject(s.header);
        ASSERT_NE(o, nullptr);
        SrcImageBody &b = o->body.image;
        ASSERT_EQ(b.rowBytes, 2);
        std::vector<int32_t> order;
        for (;;) {
            std::vector<uint8_t> row(2, 0x00);
            const int32_t r = b.readRow(&b, row.data());
            if (r < 0) break;
            ASSERT_LT(order.size(), 32u);
            order.push_back(r);
            EXPECT_EQ(row[1] & 0x7F, 0x7F) << "row " << r; // padFill 0xFF: pad columns set
            if (r >= c.height) {
                EXPECT_EQ(row[0], 0xFF) << "pad row " << r;
                EXPECT_EQ(row[1], 0xFF) << "pad row " << r;
            } else {
                EXPECT_EQ(row[0], 0x00) << "row " << r;
                EXPECT_EQ(row[1] & 0x80, 0x00) << "row " << r;
            }
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(b.readRow(&b, std::vector<uint8_t>(2).data()), -1);
        host::releaseObject(s.services, o);
    }
}

TEST(PadColumns, ClearedWhenPadFillIsZero) {
    std::vector<gifw::Rgb> palette = {{255, 255, 255}, {0, 0, 0}};
    gifw::Frame f;
    f.width = 3;
    f.height = 1;
    f.pixels = {1, 1, 1};
    OpenedSource s(GifBuilder().start(3, 1, palette).frame(f).trailer().build(), {}, {}, 1);
    ASSERT_TRUE(s.opened());
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    std::vector<uint8_t> row(1, 0xFF);
    ASSERT_EQ(o->body.image.readRow(&o->body.image, row.data()), 0);
    EXPECT_EQ(row[0], 0xE0);
    for (int32_t r = 1; r < 8; ++r) {
        row[0] = 0xAA;
        ASSERT_EQ(o->body.image.readRow(&o->body.image, row.data()), r);
        EXPECT_EQ(row[0], 0x00);
    }
    host::releaseObject(s.services, o);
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

TEST(Strings, PixelsBeyondTheRowWaitAndNoCodeIsReadForAWholeRow) {
    // A run of 10 pixels of value 3 in a frame 2 pixels wide: codes 3, 6, 7,
    // 8 give strings of 1, 2, 3 and 4 pixels.
    const Codes codes = {4, 3, 6, 7, 8, 5};
    OpenedSource s(codesGif(2, 5, 4, 2, codes));
    ASSERT_TRUE(s.opened());
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    qxgif::GIFsrc *src = s.source();
    std::vector<uint8_t> row(1);
    ASSERT_EQ(o->body.image.readRow(&o->body.image, row.data()), 0);
    EXPECT_EQ(row[0], 0x33);
    // Strings 1 and 2 made row 0 plus one pixel; the next row needs one code.
    ASSERT_EQ(o->body.image.readRow(&o->body.image, row.data()), 1);
    EXPECT_EQ(src->decoder.rowFill, 2u); // string 3 left two pixels
    const uint8_t *readPtr = src->readPtr;
    const uint32_t bitOffset = src->decoder.bitOffset;
    ASSERT_EQ(o->body.image.readRow(&o->body.image, row.data()), 2);
    EXPECT_EQ(row[0], 0x33);
    EXPECT_EQ(src->readPtr, readPtr);
    EXPECT_EQ(src->decoder.bitOffset, bitOffset);
    host::releaseObject(s.services, o);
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

TEST(Codes, CodeNotYetInTheTableBecomesThePreviousCode) {
    // Minimum code size 3: clear 8, first free entry 10. After the root 1,
    // code 12 (beyond the table) is "1" plus its first pixel and defines
    // entry 10; then code 11 walks from the previous code, 12 itself, whose
    // entry the frame never defined and reads as zero.
    const host::DriveResult r = host::drive(codesGif(6, 1, 16, 3, {8, 1, 12, 11, 9}));
    ASSERT_TRUE(r.opened);
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].pixels(), (Bytes{1, 1, 1, 0, 0, 1}));
}

// Codes next to clear codes, data without a leading clear, and codes between
// the clear code and the palette size.
TEST(Codes, ClearAndEndCodesAndRoots) {
    struct Case {
        const char *name;
        uint16_t width, height;
        int entries, minCodeSize;
        Codes codes;
        Bytes pixels;
    } cases[] = {
        // Row 1 meets clear then end: the end code, completing the row from
        // what the accumulator held (row 0's pixel).
        {"clear then end", 1, 2, 4, 2, {4, 2, 4, 5, 3, 3}, {2, 2}},
        {"two clears", 2, 1, 4, 2, {4, 4, 1, 2, 5}, {1, 2}},
        {"clear between strings", 4, 1, 4, 2, {4, 1, 2, 4, 3, 6, 5}, {1, 2, 3, 3}},
        {"no leading clear", 4, 1, 4, 2, {1, 2, 6, 5}, {1, 2, 1, 2}},
        {"no leading clear, then a clear", 3, 1, 4, 2, {1, 4, 2, 3, 5}, {1, 2, 3}},
        {"table codes below the palette size", 4, 1, 256, 4, {16, 3, 5, 18, 17}, {3, 5, 3, 5}},
        {"roots masked to the palette", 3, 1, 2, 3, {8, 5, 6, 7, 9}, {1, 0, 1}},
    };
    for (const Case &c : cases) {
        const host::DriveResult r = host::drive(codesGif(c.width, c.height, c.entries, c.minCodeSize, c.codes));
        ASSERT_TRUE(r.opened) << c.name;
        ASSERT_EQ(r.frames.size(), 1u) << c.name;
        EXPECT_EQ(r.frames[0].pixels(), c.pixels) << c.name;
        EXPECT_TRUE(r.servicesClean) << c.name;
    }
}

TEST(Codes, WalkCaughtInALoopIsDroppedAndStillDefinesAnEntry) {
    // After a clear, 258 is taken as a root (pixel 2). The next 258 is beyond
    // the table: it defines entry 258 with itself as prefix. The third 258
    // walks that loop until the limit: nothing is output, and entry 259 gets
    // the walk's last code, masked, as its suffix.
    const Bytes gif = codesGif(5, 1, 256, 8, {256, 258, 258, 258, 1, 257});
    const host::DriveResult r = host::drive(gif);
    ASSERT_TRUE(r.opened);
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].pixels(), (Bytes{2, 0, 0, 2, 1}));

    OpenedSource s(gif);
    ASSERT_TRUE(s.opened());
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    std::vector<uint8_t> row(5);
    ASSERT_EQ(o->body.image.readRow(&o->body.image, row.data()), 0);
    const qxgif::lzw::Blocks tables = qxgif::decoderBlocks(s.source());
    EXPECT_EQ(qxgif::lzw::classicSuffix(tables, 259), 2u);
    EXPECT_EQ(qxgif::lzw::classicPrefix(tables, 259), 258u);
    EXPECT_EQ(qxgif::lzw::classicPrefix(tables, 258), 258u);
    host::releaseObject(s.services, o);
}

TEST(Codes, FullTableDefinesNothingUntilTheNextClear) {
    // Noise keeps the encoder coding past 4096 entries without a clear.
    Bytes noise(300 * 200);
    uint32_t x = 12345;
    for (uint8_t &p : noise) {
        x = x * 1103515245u + 12345u;
        p = uint8_t(x >> 24);
    }
    gifw::LzwOptions deferred;
    deferred.clearWhenFull = false;
    const Codes codes = gifw::lzwCodes(noise, 8, deferred);
    const Bytes gif = codesGif(300, 200, 256, 8, codes);
    const host::DriveResult r = host::drive(gif);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.frames[0].pixels(), noise);

    OpenedSource s(gif);
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    std::vector<uint8_t> row(300);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(o->body.image.readRow(&o->body.image, row.data()), i);
    EXPECT_EQ(s.source()->decoder.nextFree, qxgif::lzw::TABLE_ENTRIES);
    EXPECT_EQ(s.source()->decoder.codeSize, 12u);
    host::releaseObject(s.services, o);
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
