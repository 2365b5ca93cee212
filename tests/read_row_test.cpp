// The row callback: row order (plain, interlaced), pad rows and columns,
// -1 when no row is left, and which image bodies it serves.
#include <gtest/gtest.h>

#include <vector>

#include "support/reader_fixture.h"

namespace {

using fixture::framesGif;
using fixture::OpenedSource;
using gifw::Bytes;
using gifw::GifBuilder;

// Pulls rows through the readRow callback of image bodies and checks the row numbers, the packed
// bytes and the point where -1 begins. Whole files go through host::drive, whose record holds row
// order and pixels; the other tests open a source, take an image object and read it into their own
// buffers. The source remembers the position between calls, so successive calls give successive
// rows. A last argument of 1 when opening turns on pad mode.
TEST(RowOrder, PlainAndInterlacedFrames) {
    struct Case {
        uint16_t height;
        bool interlaced;
        // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from
        // 2, every 2nd from 1. Height 10 gives 0 8, 4, 2 6, then 1 3 5 7 9. A pass that would
        // start past the last row is skipped, so height 3 gives 0, 2, 1.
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
        // Pixels are compared from top to bottom whatever order the rows came in, so a row
        // delivered under a wrong number shows up here.
        EXPECT_EQ(r.frames[0].pixels(), pixels) << c.height;
        EXPECT_FALSE(r.runaway);
    }
}

TEST(RowOrder, NoRowLeftGivesMinusOneEveryTime) {
    OpenedSource s(fixture::oneFrameGif(2, 3, 4, fixture::rampPixels(6, 4)));
    ASSERT_TRUE(s.opened());
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    // Two pixels at 4 bits fill exactly one byte.
    std::vector<uint8_t> row(1);
    for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(o->body.image.readRow(&o->body.image, row.data()), r);
    // Once the frame is used up, the callback must not wrap round to row 0.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(o->body.image.readRow(&o->body.image, row.data()), -1);
    host::releaseObject(s.services, o);
}

TEST(PadRows, FollowTheFrameAndFillTheLastByteColumns) {
    struct Case {
        uint16_t height;
        // The frame's own rows come first, interlaced, and the pad rows follow in plain order:
        // height 10 is raised to 16, so 10 to 15 come last.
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
            // The buffer starts at zero, so any pad bit found set was written by the callback.
            std::vector<uint8_t> row(2, 0x00);
            const int32_t r = b.readRow(&b, row.data());
            if (r < 0) break;
            // Keeps the loop finite if -1 never comes; the longest expected order has 16 rows.
            ASSERT_LT(order.size(), 32u);
            order.push_back(r);
            // Nine pixels leave one in the second byte, in its top bit; the 7 bits below it are
            // pad columns.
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
    // The buffer started as 0xFF, so the callback must clear the pad: three pixels of value 1 stay
    // as the top bits and five pad columns become 0, giving 0xE0.
    EXPECT_EQ(row[0], 0xE0);
    for (int32_t r = 1; r < 8; ++r) {
        // A fresh pattern before each pad row proves that the zero is written by this very call.
        row[0] = 0xAA;
        ASSERT_EQ(o->body.image.readRow(&o->body.image, row.data()), r);
        EXPECT_EQ(row[0], 0x00);
    }
    host::releaseObject(s.services, o);
}

// Each image object starts at pass 1, also after a frame whose rows ran
// through all four passes.
TEST(RowOrder, EveryInterlacedImageStartsAtTheFirstPass) {
    const Bytes pixels = fixture::rampPixels(size_t(3) * 10, 4);
    OpenedSource s(fixture::oneFrameGif(3, 10, 4, pixels, true));
    ASSERT_TRUE(s.opened());
    const std::vector<int32_t> order = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "image object " << round + 1);
        if (round > 0) {
            // In a one-frame file the object after the image would be an end object; selecting the
            // frame again makes the next one an image.
            ASSERT_EQ(s.header->selectFrame(s.header, 1), 1);
        }
        SrcObject *o = getGIFobject(s.header);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(fixture::rowNumbers(fixture::pullRows(o)), order);
        host::releaseObject(s.services, o);
    }
}

TEST(RowCallback, ServesOnlyTheLatestImageObject) {
    const Bytes gif = framesGif(2);
    // A row here takes 1 byte; the spare bytes reveal a write past it.
    std::vector<uint8_t> row(4, 0xEE);
    const std::vector<uint8_t> untouched(4, 0xEE);

    {   // Asking for another object ends the service, whatever comes back.
        OpenedSource s(gif);
        SrcObject *image = getGIFobject(s.header);
        ASSERT_NE(image, nullptr);
        SrcObject *frame = getGIFobject(s.header);
        EXPECT_EQ(image->body.image.readRow(&image->body.image, row.data()), -1);
        EXPECT_EQ(row, untouched);
        host::releaseObject(s.services, frame);
        host::releaseObject(s.services, image);
    }
    {   // So does a selection by the host.
        OpenedSource s(gif);
        SrcObject *image = getGIFobject(s.header);
        ASSERT_NE(image, nullptr);
        // Selecting the frame that is already current is enough to end the service.
        ASSERT_EQ(s.header->selectFrame(s.header, 1), 1);
        EXPECT_EQ(image->body.image.readRow(&image->body.image, row.data()), -1);
        EXPECT_EQ(row, untouched);
        host::releaseObject(s.services, image);
    }
    {   // A copy of the body is another object; a body that claims shorter
        // rows is not served either.
        OpenedSource s(gif);
        SrcObject *image = getGIFobject(s.header);
        ASSERT_NE(image, nullptr);
        // The copy differs from the served body only in its address.
        SrcImageBody copy = image->body.image;
        EXPECT_EQ(copy.readRow(&copy, row.data()), -1);
        image->body.image.rowBytes = 0;
        EXPECT_EQ(image->body.image.readRow(&image->body.image, row.data()), -1);
        EXPECT_EQ(row, untouched);
        image->body.image.rowBytes = 1;
        // Row 0 is still the next one, so the refused calls did not advance the source.
        EXPECT_EQ(image->body.image.readRow(&image->body.image, row.data()), 0);
        host::releaseObject(s.services, image);
    }
}

} // namespace
