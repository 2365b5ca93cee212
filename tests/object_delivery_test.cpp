// Object delivery: the sequence of objects, image geometry and pixel
// formats, pad mode, and what happens when the host refuses an object.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/reader_fixture.h"
#include "support/safe_run.h"

namespace {

using fixture::OpenedSource;
using gifw::Bytes;
using gifw::GifBuilder;

// Builds small GIFs in memory, opens them through a test host and checks what getGIFobject hands
// back. A test either lets host::drive run a whole file and reads the record it returns, or opens
// an OpenedSource and makes each call itself. In the second form it can switch on faults in the
// services or the stream between calls, and the services' event list and allocation counter show
// what the last call asked for. The order of calls within a test therefore matters, since the
// source keeps its place in the file.
Bytes framesGif(int frames) {
    GifBuilder b;
    b.start(6, 6, gifw::testPalette(4));
    for (int i = 0; i < frames; ++i) {
        gifw::Frame f;
        // The left edge doubles as a frame index, so a later check for left 1 proves that the
        // second frame was delivered.
        f.left = uint16_t(i);
        f.width = 2;
        f.height = 2;
        f.pixels = {0, 1, 2, 3};
        b.frame(f);
    }
    return b.trailer().build();
}

// The objects of a file of `frames` frames, frame i at left i.
void expectObjectSequence(int frames, const std::vector<int32_t> &kinds) {
    const host::DriveResult r = host::drive(framesGif(frames));
    safety::expectSafeRun(r);
    // A fatal assertion leaves only this helper; the loop in the calling test goes on to its next
    // case.
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.objectKinds, kinds);
    ASSERT_EQ(r.frames.size(), size_t(frames));
    for (size_t i = 0; i < r.frames.size(); ++i) {
        // Frame numbers count from 1, vector index and left edge from 0: frames[0] has number 1
        // and left 0.
        EXPECT_EQ(r.frames[i].frameNumber, int32_t(i + 1));
        EXPECT_EQ(r.frames[i].left, int32_t(i));
    }
}

// Each frame after the first adds a frame change and an image, and one end object closes the run.
// Three frames thus give 3 images, 2 changes and 1 end, 6 objects.
TEST(ObjectDelivery, SequenceOfImagesFrameChangesAndEnds) {
    const struct {
        int frames;
        std::vector<int32_t> kinds;
    } cases[] = {
        {1, {OBJ_IMAGE, OBJ_END}},
        {3, {OBJ_IMAGE, OBJ_FRAME, OBJ_IMAGE, OBJ_FRAME, OBJ_IMAGE, OBJ_END}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames");
        expectObjectSequence(c.frames, c.kinds);
    }
    // End objects keep coming for as long as the host asks.
    OpenedSource s(framesGif(1));
    ASSERT_TRUE(s.opened());
    for (int i = 0; i < 4; ++i) {
        // Index of the first event the coming call will log. The object request has to be read
        // from there, because an image also asks for a palette afterwards and so is not the last
        // event.
        const size_t before = s.services.events.size();
        SrcObject *o = getGIFobject(s.header);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(s.services.events[before].op, host::ServiceOp::NewObject);
        // For a NewObject event the size field carries the object kind. The file has one frame, so
        // request 0 is the image and requests 1 to 3 are ends.
        EXPECT_EQ(s.services.events[before].size, uint64_t(i == 0 ? OBJ_IMAGE : OBJ_END));
        host::releaseObject(s.services, o);
    }
}

TEST(ObjectDelivery, ImageObjectCarriesGeometryAndSource) {
    gifw::Frame f;
    f.left = 3;
    f.top = 5;
    f.width = 7;
    f.height = 4;
    f.interlaced = true;
    f.pixels = fixture::rampPixels(28, 4);
    OpenedSource s(GifBuilder().start(20, 20, gifw::testPalette(4)).frame(f).trailer().build());
    ASSERT_TRUE(s.opened());
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    const SrcImageBody &b = o->body.image;
    EXPECT_EQ(b.left, 3);
    EXPECT_EQ(b.top, 5);
    // The right and bottom edges are exclusive: 3 + 7 = 10 and 5 + 4 = 9. The corner fields below
    // repeat the left and bottom edges.
    EXPECT_EQ(b.right, 10);
    EXPECT_EQ(b.bottom, 9);
    EXPECT_EQ(b.cornerLeft, 3);
    EXPECT_EQ(b.cornerBottom, 9);
    EXPECT_EQ(b.width, 7);
    EXPECT_EQ(b.height, 4);
    // Interlaced frames have layout 2; the plain frames in PixelFormats have layout 1.
    EXPECT_EQ(b.layout, 2);
    EXPECT_EQ(s.source()->pass, 1);
    EXPECT_EQ(b.paletteKind, PALETTE_COLOR);
    EXPECT_EQ(b.source, s.header);
    EXPECT_NE(b.readRow, nullptr);
    // The host's own bytes are not touched.
    const auto *hostBytes = reinterpret_cast<const uint8_t *>(o);
    // The head of the object must still hold its 0xA5 fill; a stray write is reported with the
    // index of the changed byte.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(hostBytes[i], 0xA5) << i;
    host::releaseObject(s.services, o);
}

// A frame depth with the pixel format expected for it. In the table depth 1 stays at 1 bit, 2 to 4
// become 4 bits, 5 and 8 become 8 bits. Row bytes round up: 5 pixels at 4 bits are 20 bits, so 3
// bytes.
struct FormatCase {
    int frameBits;
    uint16_t width;
    int32_t bitsPerPixel;
    int32_t rowBytes;
    // Selects the bits of a row's last byte that hold pixels, the leftmost pixel in the highest
    // bits. At 1 bit, 9 pixels leave one in the second byte, hence 0x80, and 3 pixels give 0xE0. A
    // full last byte and a width of 0 both give 0xFF.
    uint8_t lastByteMask;
    // Counts the colours of the delivered depth, not of the frame: a 3-bit frame has 8 colours but
    // gets 16 entries.
    int32_t paletteEntries;
};

// Test names and messages show the case, not its raw bytes.
void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.frameBits << " bits, width " << c.width; }

class PixelFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PixelFormats, FollowTheFrameDepth) {
    const FormatCase &c = GetParam();
    gifw::Frame f;
    f.width = c.width;
    f.height = 1;
    f.localTable = gifw::testPalette(1 << c.frameBits);
    f.pixels = Bytes(c.width, 1);
    // The global table is empty, so the format can only follow the frame's local table.
    OpenedSource s(GifBuilder().start(c.width, 1, {}).frame(f).trailer().build());
    ASSERT_TRUE(s.opened());
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    const SrcImageBody &b = o->body.image;
    EXPECT_EQ(b.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(b.rowBytes, c.rowBytes);
    EXPECT_EQ(s.source()->lastByteMask, c.lastByteMask);
    EXPECT_EQ(b.layout, 1);
    ASSERT_NE(b.palette, nullptr);
    EXPECT_EQ(b.palette->count, c.paletteEntries);
    const std::vector<gifw::Rgb> want = gifw::testPalette(1 << c.frameBits);
    // Only the front of the palette comes from the frame: at 3 bits, entries 0 to 7 are compared
    // here and 8 to 15 are left to the loop below.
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

INSTANTIATE_TEST_SUITE_P(Table, PixelFormats,
                         ::testing::Values(FormatCase{1, 9, 1, 2, 0x80, 2}, FormatCase{1, 16, 1, 2, 0xFF, 2},
                                           FormatCase{1, 0, 1, 0, 0xFF, 2}, FormatCase{1, 3, 1, 1, 0xE0, 2},
                                           FormatCase{3, 5, 4, 3, 0xF0, 16}, FormatCase{3, 6, 4, 3, 0xFF, 16},
                                           FormatCase{2, 7, 4, 4, 0xF0, 16}, FormatCase{4, 6, 4, 3, 0xFF, 16},
                                           FormatCase{5, 7, 8, 7, 0xFF, 256}, FormatCase{8, 3, 8, 3, 0xFF, 256}),
                         [](const ::testing::TestParamInfo<FormatCase> &paramInfo) {
                             // GoogleTest wants unique names of letters, digits and underscores;
                             // depth and width together tell all the cases apart.
                             return "bits" + std::to_string(paramInfo.param.frameBits) + "_width" +
                                    std::to_string(paramInfo.param.width);
                         });

// A frame, a pad flag and the size expected from them. Flag 1 with a two-colour palette rounds
// both sides up to a multiple of 8: 9 by 10 becomes 16 by 16, with 7 pad columns and 6 pad rows.
struct PadCase {
    const char *name;
    int32_t padFlag;
    int entries;
    uint16_t width, height;
    bool blackFirst;
    int32_t deliveredWidth, deliveredHeight;
    uint32_t padColumns, padRows;
    // The pad comes out white in either palette order: 0xFF selects entry 1 when black is first,
    // 0x00 selects entry 0 when white is first.
    uint8_t padFill;
};

void expectPadding(const PadCase &c) {
    std::vector<gifw::Rgb> palette = gifw::testPalette(c.entries);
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
    EXPECT_EQ(b.width, c.deliveredWidth);
    EXPECT_EQ(b.height, c.deliveredHeight);
    // Padding raises only the delivered width and height. The edges keep the frame's own size, so
    // a width of 9 at left 1 ends at 10 even when 16 columns are delivered.
    EXPECT_EQ(b.right, 1 + c.width);
    EXPECT_EQ(b.bottom, 2 + c.height);
    EXPECT_EQ(b.cornerBottom, 2 + c.height);
    EXPECT_EQ(s.source()->padColumns, c.padColumns);
    EXPECT_EQ(s.source()->padRows, c.padRows);
    if (c.padColumns + c.padRows > 0) {
        EXPECT_EQ(s.source()->padFill, c.padFill);
    }
    if (c.entries == 2) {
        // The frame's own width gives the right count with or without padding: 9 pixels need (9 +
        // 7) / 8 = 2 bytes, as do 16.
        EXPECT_EQ(b.rowBytes, (c.width + 7) / 8);
    }
    host::releaseObject(s.services, o);
}

TEST(ObjectDelivery, PadModeRaisesTwoColourFramesToMultiplesOfEight) {
    // Width 0 already is a multiple of 8, so only its 3 rows grow, to 8. Flag 2 shows that a
    // non-zero flag alone does not switch padding on.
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
    for (const PadCase &c : cases) {
        SCOPED_TRACE(c.name);
        expectPadding(c);
    }
}

TEST(ObjectDelivery, LostImageObjectMovesOnToTheNextFrame) {
    OpenedSource s(framesGif(2));
    ASSERT_TRUE(s.opened());
    // The first allocation after the start is the image object.
    s.services.faults.failAllocation = s.services.allocations + 1;
    EXPECT_EQ(getGIFobject(s.header), nullptr);
    EXPECT_EQ(s.source()->nextRow, 0);
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    // The lost image is not offered again: the next object already announces frame 2.
    EXPECT_EQ(o->body.frame.frameNumber, 2);
    EXPECT_EQ(s.services.events.back().size, uint64_t(OBJ_FRAME));
    host::releaseObject(s.services, o);
}

TEST(ObjectDelivery, LostFrameChangeObjectLeavesTheNextFrameSelected) {
    OpenedSource s(framesGif(2));
    ASSERT_TRUE(s.opened());
    SrcObject *image = getGIFobject(s.header);
    ASSERT_NE(image, nullptr);
    host::releaseObject(s.services, image);
    // The frame change's selection allocates frame 2's palette first.
    s.services.faults.failAllocation = s.services.allocations + 2;
    EXPECT_EQ(getGIFobject(s.header), nullptr);
    // The refused allocation was the object itself, after the palette, so the selection has taken
    // effect although the caller got null.
    EXPECT_EQ(s.source()->frameNumber, 2);
    SrcObject *next = getGIFobject(s.header);
    ASSERT_NE(next, nullptr);
    // The next call goes straight to frame 2's image without repeating the frame change. Its
    // palette is requested after the object, which makes NewPalette the last event.
    EXPECT_EQ(s.services.events.back().op, host::ServiceOp::NewPalette);
    EXPECT_EQ(next->body.image.left, 1);
    host::releaseObject(s.services, next);
}

TEST(ObjectDelivery, RefusedObjectPaletteReleasesTheObject) {
    OpenedSource s(framesGif(2));
    ASSERT_TRUE(s.opened());
    // The object palette is the allocation after the image object.
    s.services.faults.failAllocation = s.services.allocations + 2;
    EXPECT_EQ(getGIFobject(s.header), nullptr);
    ASSERT_GE(s.services.events.size(), 2u);
    // The reader gives the half-made object back within the same call, so a caller that gets null
    // has nothing to release.
    EXPECT_EQ(s.services.events.back().op, host::ServiceOp::DeleteObject);
    EXPECT_EQ(s.source()->nextRow, 0);
    EXPECT_EQ(s.source()->rowBytes, 1u); // 2 pixels at 4 bits
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->body.frame.frameNumber, 2);
    host::releaseObject(s.services, o);
    EXPECT_EQ(s.services.doubleReleases + s.services.unknownReleases + s.services.wrongKindReleases, 0);
}

TEST(ObjectDelivery, AfterAFailedSelectionOnlyEndObjectsUntilASelectionSucceeds) {
    const Bytes gif = framesGif(3);
    OpenedSource s(gif);
    ASSERT_TRUE(s.opened());
    SrcObject *image = getGIFobject(s.header);
    ASSERT_NE(image, nullptr);
    std::vector<uint8_t> row(4, 0xEE);
    // Frame 2 cannot be read: the move to it hands out an end object.
    s.stream.faults.failSeeks = true;
    SrcObject *end = getGIFobject(s.header);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(s.services.events.back().size, uint64_t(OBJ_END));
    host::releaseObject(s.services, end);
    // While the selection stays failed, further calls return neither null nor an image.
    for (int i = 0; i < 3; ++i) {
        SrcObject *o = getGIFobject(s.header);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(s.services.events.back().size, uint64_t(OBJ_END)) << i;
        host::releaseObject(s.services, o);
    }
    // The image taken before the failure has lost its service too: the callback returns -1 and
    // leaves the buffer alone.
    EXPECT_EQ(image->body.image.readRow(&image->body.image, row.data()), -1);
    EXPECT_EQ(row, std::vector<uint8_t>(4, 0xEE));
    host::releaseObject(s.services, image);

    s.stream.faults.failSeeks = false;
    // Seeking has to work again before this call; a successful selection, reported as 1, is what
    // ends the run of end objects.
    ASSERT_EQ(s.header->selectFrame(s.header, 2), 1);
    // An undisturbed run over the same bytes supplies the reference row; frames[1] is frame 2.
    const host::DriveResult whole = host::drive(gif);
    SrcObject *again = getGIFobject(s.header);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->body.image.left, 1);
    ASSERT_EQ(again->body.image.readRow(&again->body.image, row.data()), 0);
    EXPECT_EQ(row[0], whole.frames[1].packed[0]);
    host::releaseObject(s.services, again);
}

TEST(ObjectDelivery, RowCallbackServesOnlyTheLatestImageObject) {
    const Bytes gif = framesGif(2);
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
        // Frame 1 is already the current one, yet selecting it again still cuts off the image
        // object.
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
        // The copy has the same contents, callback and source included, so only its address can
        // give it away.
        SrcImageBody copy = image->body.image;
        EXPECT_EQ(copy.readRow(&copy, row.data()), -1);
        image->body.image.rowBytes = 0;
        EXPECT_EQ(image->body.image.readRow(&image->body.image, row.data()), -1);
        EXPECT_EQ(row, untouched);
        image->body.image.rowBytes = 1;
        // With the true row size of 1 byte restored, the answer is row 0: the refused calls used
        // up no row.
        EXPECT_EQ(image->body.image.readRow(&image->body.image, row.data()), 0);
        host::releaseObject(s.services, image);
    }
}

} // namespace
