// Object delivery: image geometry and pixel formats, the palette copy, pad
// mode, and an object palette the host refuses.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/reader_fixture.h"
#include "support/safe_run.h"

namespace {

using fixture::framesGif;
using fixture::OpenedSource;
using gifw::Bytes;
using gifw::GifBuilder;

// The corners are absolute screen positions with right and bottom exclusive: right is 3 + 7 = 10
// and bottom 5 + 4 = 9. cornerLeft and cornerBottom repeat the left and bottom edges, naming the
// lower left corner.
TEST(ObjectDelivery, ImageObjectCarriesGeometryAndSource) {
    gifw::Frame f;
    f.left = 3;
    f.top = 5;
    f.width = 7;
    f.height = 4;
    f.interlaced = true;
    // 28 pixels are 7 x 4, so the ramp must be resized whenever the frame is.
    f.pixels = fixture::rampPixels(28, 4);
    OpenedSource s(GifBuilder().start(20, 20, gifw::testPalette(4)).frame(f).trailer().build());
    ASSERT_TRUE(s.opened());
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    const SrcImageBody &b = o->body.image;
    EXPECT_EQ(b.left, 3);
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(b.right, 10);
    EXPECT_EQ(b.bottom, 9);
    EXPECT_EQ(b.cornerLeft, 3);
    EXPECT_EQ(b.cornerBottom, 9);
    EXPECT_EQ(b.width, 7);
    EXPECT_EQ(b.height, 4);
    // Layout 2 is what an interlaced frame reports; PixelFormats expects 1 for a frame stored top
    // to bottom.
    EXPECT_EQ(b.layout, 2);
    EXPECT_EQ(b.paletteKind, PALETTE_COLOR);
    EXPECT_EQ(b.source, s.header);
    EXPECT_NE(b.readRow, nullptr);
    // The host's own bytes are not touched.
    const auto *hostBytes = reinterpret_cast<const uint8_t *>(o);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(hostBytes[i], 0xA5) << i;
    host::releaseObject(s.services, o);
}

// One row of the depth table. A frame of 1 bit is delivered at 1 bit a pixel, 2 to 4 bits at 4,
// and 5 to 8 bits at 8. rowBytes is the width in bits rounded up to whole bytes, and
// paletteEntries is 1 << bitsPerPixel, not the size of the frame's own table.
struct FormatCase {
    int frameBits;
    uint16_t width;
    int32_t bitsPerPixel;
    int32_t rowBytes;
    int32_t paletteEntries;
    std::vector<uint8_t> row; // a row of pixels of value 1: the last byte shows its mask
};

// Test names and messages show the case, not its raw bytes.
void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.frameBits << " bits, width " << c.width; }

class PixelFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PixelFormats, FollowTheFrameDepth) {
    const FormatCase &c = GetParam();
    gifw::Frame f;
    f.width = c.width;
    f.height = 1;
    // The screen is given no colours, so this local table is the only one in the file and its size
    // sets the depth.
    f.localTable = gifw::testPalette(1 << c.frameBits);
    f.pixels = Bytes(c.width, 1);
    OpenedSource s(GifBuilder().start(c.width, 1, {}).frame(f).trailer().build());
    ASSERT_TRUE(s.opened());
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    const SrcImageBody &b = o->body.image;
    EXPECT_EQ(b.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(b.rowBytes, c.rowBytes);
    // One guard byte follows the row, so a readRow that writes past rowBytes changes the 0xEE
    // checked below. At width 0 the guard is the whole buffer, and the call must still return 0.
    std::vector<uint8_t> row(size_t(c.rowBytes) + 1, 0xEE);
    EXPECT_EQ(b.readRow(&o->body.image, row.data()), 0);
    EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.end() - 1), c.row);
    EXPECT_EQ(row.back(), 0xEE);
    EXPECT_EQ(b.layout, 1);
    ASSERT_NE(b.palette, nullptr);
    EXPECT_EQ(b.palette->count, c.paletteEntries);
    const std::vector<gifw::Rgb> want = gifw::testPalette(1 << c.frameBits);
    for (int i = 0; i < (1 << c.frameBits); ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        EXPECT_EQ(b.palette->entries[i][0], want[size_t(i)].r);
        EXPECT_EQ(b.palette->entries[i][1], want[size_t(i)].g);
        EXPECT_EQ(b.palette->entries[i][2], want[size_t(i)].b);
    }
    // Further entries stay as the host made them.
    for (int i = 1 << c.frameBits; i < c.paletteEntries; ++i) EXPECT_EQ(b.palette->entries[i][0], 0x5C) << i;
    host::releaseObject(s.services, o);
}

// The widths end rows both inside a byte and on its edge. Pixels fill a byte from the high bits
// down and the unused low bits are zero: 9 pixels of 1 bit give FF 80, and 5 pixels of 4 bits give
// 11 11 10.
INSTANTIATE_TEST_SUITE_P(Table, PixelFormats,
                         ::testing::Values(FormatCase{1, 9, 1, 2, 2, {0xFF, 0x80}},
                                           FormatCase{1, 16, 1, 2, 2, {0xFF, 0xFF}},
                                           FormatCase{1, 0, 1, 0, 2, {}},
                                           FormatCase{1, 3, 1, 1, 2, {0xE0}},
                                           FormatCase{1, 7, 1, 1, 2, {0xFE}},
                                           FormatCase{3, 5, 4, 3, 16, {0x11, 0x11, 0x10}},
                                           FormatCase{3, 6, 4, 3, 16, {0x11, 0x11, 0x11}},
                                           FormatCase{2, 7, 4, 4, 16, {0x11, 0x11, 0x11, 0x10}},
                                           FormatCase{4, 6, 4, 3, 16, {0x11, 0x11, 0x11}},
                                           FormatCase{5, 7, 8, 7, 256, {1, 1, 1, 1, 1, 1, 1}},
                                           FormatCase{8, 3, 8, 3, 256, {1, 1, 1}}),
                         [](const ::testing::TestParamInfo<FormatCase> &paramInfo) {
                             // GoogleTest needs unique names of letters, digits and underscores,
                             // so no two cases may share both depth and width.
                             return "bits" + std::to_string(paramInfo.param.frameBits) + "_width" +
                                    std::to_string(paramInfo.param.width);
                         });

// padColumns and padRows are the delivered size less the frame's own. padFill is a whole byte of
// pad pixels and is not looked at when both counts are 0.
struct PadCase {
    const char *name;
    int32_t padFlag;
    int entries;
    uint16_t width, height;
    bool blackFirst;
    int32_t deliveredWidth, deliveredHeight;
    uint32_t padColumns, padRows;
    uint8_t padFill;
};

void expectPadding(const PadCase &c) {
    std::vector<gifw::Rgb> palette = gifw::testPalette(c.entries);
    // Swapping black and white shows that the fill follows the colours, not a fixed index: white
    // is entry 1 in the first order, giving 0xFF, and entry 0 in the second, giving 0x00.
    palette[0] = c.blackFirst ? gifw::Rgb{0, 0, 0} : gifw::Rgb{255, 255, 255};
    palette[1] = c.blackFirst ? gifw::Rgb{255, 255, 255} : gifw::Rgb{0, 0, 0};
    gifw::Frame f;
    f.left = 1;
    f.top = 2;
    f.width = c.width;
    f.height = c.height;
    f.pixels = Bytes(size_t(c.width) * c.height, 1);
    OpenedSource s(GifBuilder().start(20, 20, palette).frame(f).trailer().build(), {}, {}, c.padFlag);
    ASSERT_TRUE(s.opened());
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    const SrcImageBody &b = o->body.image;
    // Only width and height grow with padding; right and bottom keep the frame's own size. A 9 x
    // 10 frame at (1, 2) is delivered as 16 x 16 but still ends at 10 and 12.
    EXPECT_EQ(b.width, c.deliveredWidth);
    EXPECT_EQ(b.height, c.deliveredHeight);
    EXPECT_EQ(b.right, 1 + c.width);
    EXPECT_EQ(b.bottom, 2 + c.height);
    EXPECT_EQ(b.cornerBottom, 2 + c.height);
    if (c.entries == 2) {
        // Padding to a multiple of 8 adds no bytes to a 1-bit row: 9 pixels already take 2 bytes,
        // which hold 16.
        EXPECT_EQ(b.rowBytes, (c.width + 7) / 8);
    }
    // Pad rows follow the frame's, wholly padFill; the low bits of every
    // row's last byte are the pad columns, padFill's too.
    const std::vector<fixture::PulledRow> rows = fixture::pullRows(o, 0xA5);
    EXPECT_EQ(rows.size(), size_t(c.height) + c.padRows);
    // For width 9 the mask is (1 << 7) - 1 = 0x7F, leaving out the top bit, which is the ninth
    // pixel.
    const auto columnBits = uint8_t((1u << c.padColumns) - 1);
    for (const fixture::PulledRow &r : rows) {
        SCOPED_TRACE(testing::Message() << "row " << r.number);
        if (r.number >= c.height) {
            EXPECT_EQ(r.bytes, std::vector<uint8_t>(r.bytes.size(), c.padFill));
        }
        // The width 0 case has no pad columns and rows of no bytes, so back() must not be reached
        // for it.
        if (c.padColumns > 0) {
            ASSERT_FALSE(r.bytes.empty());
            EXPECT_EQ(r.bytes.back() & columnBits, c.padFill & columnBits);
        }
    }
    host::releaseObject(s.services, o);
}

// Padding needs both flag 1 and a palette of two entries; flag 2 or a deeper frame leaves the size
// alone. Width 0 already counts as a multiple of 8, so it stays 0 while the height goes from 3 to
// 8.
TEST(ObjectDelivery, PadModeRaisesTwoColourFramesToMultiplesOfEight) {
    const PadCase cases[] = {
        {"black first", 1, 2, 9, 10, true, 16, 16, 7, 6, 0xFF},
        {"white first", 1, 2, 9, 10, false, 16, 16, 7, 6, 0x00},
        {"already 8 by 8", 1, 2, 8, 8, true, 8, 8, 0, 0, 0},
        {"width 0", 1, 2, 0, 3, true, 0, 8, 0, 5, 0xFF},
        {"4 bits", 1, 16, 9, 10, true, 9, 10, 0, 0, 0},
        {"8 bits", 1, 256, 9, 10, true, 9, 10, 0, 0, 0},
        {"flag 2", 2, 2, 9, 10, true, 9, 10, 0, 0, 0},
        {"flag 0", 0, 2, 9, 10, true, 9, 10, 0, 0, 0},
    };
    // A failed ASSERT inside expectPadding returns from that call only, so the remaining cases
    // still run.
    for (const PadCase &c : cases) {
        SCOPED_TRACE(c.name);
        expectPadding(c);
    }
}

TEST(ObjectDelivery, RefusedObjectPaletteReleasesTheObject) {
    OpenedSource s(framesGif(2));
    ASSERT_TRUE(s.opened());
    // The object palette is the allocation after the image object.
    s.services.faults.failAllocation = s.services.allocations + 2;
    // The refusal must reach the caller as a null object, with deleting the image object as the
    // last service call.
    EXPECT_EQ(getGIFobject(s.header), nullptr);
    ASSERT_GE(s.services.events.size(), 2u);
    EXPECT_EQ(s.services.events.back().op, host::ServiceOp::DeleteObject);
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    // The refused call has used up the first frame, so the next call goes on to frame 2 instead of
    // trying frame 1 again.
    EXPECT_EQ(o->body.frame.frameNumber, 2);
    host::releaseObject(s.services, o);
    // Checked after the last release, so it covers both the object dropped on refusal and the one
    // handed out.
    EXPECT_EQ(s.services.doubleReleases + s.services.unknownReleases + s.services.wrongKindReleases, 0);
}

} // namespace
