// The comparison with giflib that the corpus test and the differential fuzzer
// share: it reports a pixel that differs, and follows its differences by
// design no further than they reach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "giflib/giflib_comparison.h"
#include "giflib/reference_decoder.h"
#include "host.h"
#include "gif_writer.h"

namespace {

using gifw::Bytes;
using gifw::GifBuilder;

constexpr int CODE_SIZE = 2;
constexpr uint32_t CLEAR = 4, END = 5;
constexpr uint8_t FLIP = 0x01;

struct Decoded {
    host::DriveResult ours;
    reference::Result theirs;
};

Decoded decodeBoth(const Bytes &gif) {
    Decoded d{host::drive(gif), reference::decodeWithGiflib(gif)};
    EXPECT_TRUE(d.ours.opened);
    EXPECT_TRUE(d.theirs.ok) << d.theirs.error;
    return d;
}

// A 4x4 frame of the given codes at code size 2 behind a 256-colour table,
// so the reader delivers one byte per pixel.
Bytes frameOfCodes(const std::vector<uint32_t> &codes, uint8_t flags = 0) {
    return GifBuilder()
        .start(4, 4, gifw::testPalette(256))
        .descriptor(0, 0, 4, 4, flags)
        .imageData(CODE_SIZE, gifw::packCodes(codes, CODE_SIZE))
        .trailer()
        .build();
}

uint8_t &ourPixel(host::DriveResult &ours, int row, int column) {
    host::DrivenFrame &f = ours.frames[0];
    return f.packed[size_t(row) * size_t(f.rowBytes) + size_t(column)];
}

TEST(GiflibComparison, ReportsAPixelThatDiffers) {
    GifBuilder animation;
    animation.start(8, 6, gifw::testPalette(256));
    for (int k = 0; k < 2; ++k) {
        gifw::Frame f;
        f.width = 8;
        f.height = 6;
        for (int p = 0; p < 48; ++p) f.pixels.push_back(uint8_t(p * 5 + k));
        animation.frame(f);
    }
    Decoded d = decodeBoth(animation.trailer().build());
    EXPECT_TRUE(reference::compareWithGiflib(d.ours, d.theirs).mismatches.empty());
    d.ours.frames[1].packed[13] ^= FLIP;
    EXPECT_EQ(reference::compareWithGiflib(d.ours, d.theirs).mismatches,
              std::vector<std::string>{"frame 2: 1 pixels differ"});
}

// Five roots, then code 15 while entry 10 is the next free one: giflib ends
// its string with 0xFF, the reader with the previous string's first pixel.
// Stored interlaced: rows 0, 2, 1, 3, so the code's string starts at row 2,
// column 1.
TEST(GiflibComparison, ComparesAFrameUpToACodeAboveTheNextEntry) {
    std::vector<uint32_t> codes = {CLEAR, 1, 2, 3, 0, 1, 15};
    codes.insert(codes.end(), 9, 2);
    codes.push_back(END);
    Decoded d = decodeBoth(frameOfCodes(codes, gifw::INTERLACE_FLAG));
    ASSERT_EQ(d.theirs.frames.size(), 1u);
    ASSERT_NE(ourPixel(d.ours, 2, 2), d.theirs.frames[0].pixels[2 * 4 + 2]);

    reference::Comparison c = reference::compareWithGiflib(d.ours, d.theirs);
    EXPECT_TRUE(c.mismatches.empty());
    EXPECT_EQ(c.partlyComparedFrames, std::set<int>{1});

    ourPixel(d.ours, 2, 1) ^= FLIP; // the code's first pixel: not compared
    EXPECT_TRUE(reference::compareWithGiflib(d.ours, d.theirs).mismatches.empty());
    ourPixel(d.ours, 2, 0) ^= FLIP; // the last pixel before it
    EXPECT_EQ(reference::compareWithGiflib(d.ours, d.theirs).mismatches,
              std::vector<std::string>{"frame 1: 1 pixels differ"});
}

TEST(GiflibComparison, ComparesAWholeFrameWhoseCodesAreAllDefined) {
    // Codes 6 and 7 from the table, and 9 right when it is the next entry.
    const std::vector<uint32_t> codes = {CLEAR, 1, 2, 6, 7, 9, 3, 0, 1, 2, 3, 0, 1, END};
    Decoded d = decodeBoth(frameOfCodes(codes));
    reference::Comparison c = reference::compareWithGiflib(d.ours, d.theirs);
    EXPECT_TRUE(c.mismatches.empty());
    EXPECT_TRUE(c.partlyComparedFrames.empty());
    ourPixel(d.ours, 3, 3) ^= FLIP;
    EXPECT_EQ(reference::compareWithGiflib(d.ours, d.theirs).mismatches,
              std::vector<std::string>{"frame 1: 1 pixels differ"});
}

// Values 2 and 3 with two colours: giflib keeps them, the reader masks them,
// to the file's table or, without any, to the grey ramp the screen's size
// field gives.
TEST(GiflibComparison, ComparesValuesBeyondThePaletteMasked) {
    gifw::Frame f;
    f.width = 4;
    f.height = 2;
    f.minCodeSize = CODE_SIZE;
    f.pixels = {0, 1, 2, 3, 3, 2, 1, 0};
    const Bytes withTable = GifBuilder().start(4, 2, gifw::testPalette(2)).frame(f).trailer().build();
    const Bytes withoutTable = GifBuilder().header().screen(4, 2, 0x00).frame(f).trailer().build();
    for (const Bytes *gif : {&withTable, &withoutTable}) {
        SCOPED_TRACE(gif == &withTable ? "with a table" : "without any table");
        Decoded d = decodeBoth(*gif);
        const reference::Comparison c = reference::compareWithGiflib(d.ours, d.theirs);
        EXPECT_TRUE(c.mismatches.empty());
        EXPECT_EQ(c.maskedFrames, std::set<int>{1});
    }
}

// Codes at code size 1 packed as giflib reads them: clear and the first
// root at 2 bits, then 3 bits. Giflib gives 1, 0, 1, 0; the reader reads the
// second code at 2 bits.
TEST(GiflibComparison, ComparesAFrameOfCodeSizeOneUpToItsSecondCode) {
    struct Code {
        uint32_t value;
        int bits;
    };
    const Code codes[] = {{2, 2}, {1, 2}, {0, 3}, {4, 3}, {3, 3}};
    Bytes data;
    int used = 0;
    for (const Code &c : codes) {
        for (int k = 0; k < c.bits; ++k, ++used) {
            if (used % 8 == 0) data.push_back(0);
            data.back() = uint8_t(data.back() | (((c.value >> k) & 1) << (used % 8)));
        }
    }
    Decoded d = decodeBoth(
        GifBuilder().start(4, 1, gifw::testPalette(2)).descriptor(0, 0, 4, 1, 0).imageData(1, data).trailer().build());
    ASSERT_EQ(d.theirs.frames.size(), 1u);
    EXPECT_EQ(d.theirs.frames[0].pixels, (Bytes{1, 0, 1, 0}));
    const reference::Comparison c = reference::compareWithGiflib(d.ours, d.theirs);
    EXPECT_TRUE(c.mismatches.empty());
    EXPECT_EQ(c.partlyComparedFrames, std::set<int>{1});

    constexpr uint8_t FIRST_PIXEL = 0x80, LAST_PIXEL = 0x10; // 1 bit per pixel, leftmost highest
    d.ours.frames[0].packed[0] ^= LAST_PIXEL;
    EXPECT_TRUE(reference::compareWithGiflib(d.ours, d.theirs).mismatches.empty());
    d.ours.frames[0].packed[0] ^= FIRST_PIXEL;
    EXPECT_EQ(reference::compareWithGiflib(d.ours, d.theirs).mismatches,
              std::vector<std::string>{"frame 1: 1 pixels differ"});
}

// Found by the differential fuzzer: data that does not begin with a clear
// code. Giflib reads the second code at 3 bits: a clear at 2 bits (the
// reader's) is no safe point, their positions part there for good.
TEST(GiflibComparison, ComparesAFrameOfCodeSizeOneUpToItsSecondCodeWithoutALeadingClear) {
    const Bytes data = {0xA9, 0x28, 0x04, 0x15};
    Decoded d = decodeBoth(
        GifBuilder().start(2, 2, gifw::testPalette(2)).descriptor(0, 0, 2, 2, 0).imageData(1, data).trailer().build());
    ASSERT_EQ(d.theirs.frames.size(), 1u);
    const reference::Comparison c = reference::compareWithGiflib(d.ours, d.theirs);
    EXPECT_TRUE(c.mismatches.empty());
    EXPECT_EQ(c.partlyComparedFrames, std::set<int>{1});
}

// Found by the differential fuzzer: at code size 1 the two part after the
// first root, in its row, and whether the reader delivers that row is
// decided by codes giflib reads otherwise. Two 2x1 frames, one byte a pixel:
// - four clears, a root and three clears at 2 bits, where the data ends
//   with the row a pixel short, so the reader leaves it unwritten; giflib
//   reads the code after the root at 3 bits (a clear), then a root: 0, 1.
//   (The fuzzer's file ends its data as the reader reads it by dropping
//   too many strings.)
// - a root, a root and the end code: the reader writes the row.
// Their first pixel is compared where the reader wrote it, against a drive
// with another fill.
TEST(GiflibComparison, ComparesThePartingRowOnlyWhereTheReaderWroteIt) {
    constexpr uint32_t CLEAR1 = 2, END1 = 3;
    struct Case {
        const char *name;
        std::vector<uint32_t> codes;
        bool written;
    };
    const Case cases[] = {
        {"data ends first", {CLEAR1, CLEAR1, CLEAR1, CLEAR1, 0, CLEAR1, CLEAR1, CLEAR1}, false},
        {"row written", {CLEAR1, 1, 0, END1}, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const Bytes gif = GifBuilder()
                              .start(2, 1, gifw::testPalette(256))
                              .descriptor(0, 0, 2, 1, 0)
                              .imageData(1, gifw::packCodes(k.codes, 1))
                              .trailer()
                              .build();
        Decoded d = decodeBoth(gif);
        ASSERT_EQ(d.theirs.frames.size(), 1u);
        host::DriveOptions otherFill;
        otherFill.unwrittenByte = uint8_t(~host::UNWRITTEN_ROW_BYTE);
        host::DriveResult refilled = host::drive(gif, otherFill);
        ASSERT_EQ(refilled.frames.size(), 1u);
        EXPECT_EQ(d.ours.frames[0].packed == refilled.frames[0].packed, k.written);
        // Without the other fill an unwritten row is taken for the reader's.
        EXPECT_EQ(reference::compareWithGiflib(d.ours, d.theirs).mismatches.empty(), k.written);

        const reference::Comparison c = reference::compareWithGiflib(d.ours, d.theirs, &refilled);
        EXPECT_TRUE(c.mismatches.empty());
        EXPECT_EQ(c.partlyComparedFrames, std::set<int>{1});
        // A first pixel the reader got wrong, the same in both drives.
        ourPixel(d.ours, 0, 0) ^= FLIP;
        ourPixel(refilled, 0, 0) ^= FLIP;
        EXPECT_EQ(reference::compareWithGiflib(d.ours, d.theirs, &refilled).mismatches,
                  k.written ? std::vector<std::string>{"frame 1: 1 pixels differ"} : std::vector<std::string>{});
    }
}

} // namespace
