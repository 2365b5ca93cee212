// Frame selection and the data buffer: descriptor, palettes, decoder
// starting state, and how sub-blocks are gathered.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/reader_fixture.h"
#include "support/safe_run.h"

namespace {

using fixture::OpenedSource;
using gifw::Bytes;
using gifw::GifBuilder;
using qxgif::GIFsrc;

// The cast to size_t keeps the product out of int arithmetic, where two large uint16_t sides could
// overflow. The pixel count must equal width times height, so callers change the size through the
// arguments, not on the returned frame.
gifw::Frame smallFrame(uint16_t width = 3, uint16_t height = 2) {
    gifw::Frame f;
    f.width = width;
    f.height = height;
    f.pixels = fixture::rampPixels(size_t(width) * height, 2);
    return f;
}

// Frame 2 differs from its neighbours in size, position, palette and row order, so a test can tell
// from the record whose descriptor was read: width 5 means frame 2, width 3 means frame 1 or 3.
// Frames 1 and 3 have no local table and use the global one with 4 entries.
Bytes threeFrameGif() {
    gifw::Frame a = smallFrame();
    gifw::Frame b = smallFrame(5, 1);
    b.left = 2;
    b.top = 3;
    b.localTable = gifw::testPalette(8);
    b.interlaced = true;
    return GifBuilder().start(8, 8, gifw::testPalette(4)).frame(a).frame(b).frame(a).trailer().build();
}

// Copies the whole record, padding and pointer values included, so comparing two copies shows a
// change to any field without naming it. What the pointers lead to is not compared.
std::vector<uint8_t> recordBytes(const GIFsrc *s) {
    const auto *p = reinterpret_cast<const uint8_t *>(s);
    return std::vector<uint8_t>(p, p + sizeof(GIFsrc));
}

TEST(SelectFrame, OutOfRangeNumbersChangeNothing) {
    OpenedSource s(threeFrameGif());
    ASSERT_TRUE(s.opened());
    const std::vector<uint8_t> before = recordBytes(s.source());
    // The record alone would not show a palette that was freed and asked for again, so the number
    // of host service calls must stay the same too.
    const size_t events = s.services.events.size();
    // Frame numbers start at 1, so 0 and 4 are the nearest misses on either side of three frames.
    // INT32_MIN would overflow if the number were made zero-based before the range check.
    for (int32_t n : {0, -1, 4, INT32_MIN}) {
        SCOPED_TRACE(testing::Message() << "frame " << n);
        EXPECT_EQ(s.header->selectFrame(s.header, n), 0);
        EXPECT_EQ(recordBytes(s.source()), before);
    }
    EXPECT_EQ(s.services.events.size(), events);
}

TEST(SelectFrame, ReadsTheDescriptorAndPrimesTheBuffer) {
    OpenedSource s(threeFrameGif());
    ASSERT_TRUE(s.opened());
    ASSERT_EQ(s.header->selectFrame(s.header, 2), 1);
    const GIFsrc *src = s.source();
    EXPECT_EQ(src->frameNumber, 2);
    // No row has been delivered yet, so -1 stands before row 0.
    EXPECT_EQ(src->nextRow, -1);
    EXPECT_EQ(src->frameLeft, 2u);
    EXPECT_EQ(src->frameTop, 3u);
    EXPECT_EQ(src->frameWidth, 5u);
    EXPECT_EQ(src->frameHeight, 1u);
    EXPECT_TRUE(src->interlaced);
    // The local table has 8 entries, so 3 bits; the global table would have given 2.
    EXPECT_EQ(src->frameBits, 3);
    EXPECT_EQ(src->paletteKind, PALETTE_COLOR);
    EXPECT_FALSE(src->dataEnded);
    // Selecting has already done the first buffer fill, so decoding can begin at the front of the
    // buffer with bytes to read.
    EXPECT_EQ(src->readPtr, src->ioBuffer);
    EXPECT_GT(src->endPtr, src->readPtr);
}

TEST(SelectFrame, SelectingAgainStartsTheFrameAfresh) {
    const Bytes gif = threeFrameGif();
    const host::DriveResult plain = host::drive(gif);
    OpenedSource s(gif);
    ASSERT_TRUE(s.opened());
    SrcObject *image = getGIFobject(s.header);
    ASSERT_NE(image, nullptr);
    std::vector<uint8_t> row(8);
    // Take one row, then start frame 1 again and take all rows.
    ASSERT_EQ(image->body.image.readRow(&image->body.image, row.data()), 0);
    // The first image object is still alive here. Selecting must reset the row count and the
    // decoder under it, and the source must again hold a palette of its own for the next image
    // object.
    ASSERT_EQ(s.header->selectFrame(s.header, 1), 1);
    EXPECT_NE(s.source()->framePalette, nullptr);
    host::releaseObject(s.services, image);
    image = getGIFobject(s.header);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->body.image.rowBytes, plain.frames[0].rowBytes);
    for (int r = 0; r < 2; ++r) {
        // readRow returns the number of the row it wrote. Had the earlier row still counted, the
        // first call here would return 1 instead of 0.
        ASSERT_EQ(image->body.image.readRow(&image->body.image, row.data()), r);
        EXPECT_TRUE(std::equal(row.begin(), row.begin() + plain.frames[0].rowBytes,
                               plain.frames[0].packed.begin() + r * plain.frames[0].rowBytes));
    }
    host::releaseObject(s.services, image);
}

struct PaletteCase {
    const char *name;
    int globalEntries;   // 0: no global table
    uint8_t sizeField;   // screen size field when there is no global table
    int localEntries;    // 0: no local table
    int expectedBits;
    int expectedKind;
};

// Builds a one-frame file for the case and checks the record, the info block and the palette
// entries. The order of precedence is local table, then global table, then a grey ramp sized by
// the screen field.
void expectFramePalette(const PaletteCase &c) {
    GifBuilder b;
    if (c.globalEntries > 0) {
        b.start(2, 1, gifw::testPalette(c.globalEntries));
    } else {
        // Without a global table the size field still sets the ramp length, 2 << sizeField: field
        // 2 gives 8 entries, or 3 bits.
        b.header().screen(2, 1, c.sizeField);
    }
    gifw::Frame f = smallFrame(2, 1);
    if (c.localEntries > 0) f.localTable = gifw::testPalette(c.localEntries);
    if (c.globalEntries == 0 && c.localEntries == 0) f.minCodeSize = 2;
    b.frame(f).trailer();
    OpenedSource s(b.build());
    ASSERT_TRUE(s.opened());
    const GIFsrc *src = s.source();
    EXPECT_EQ(src->frameBits, c.expectedBits);
    EXPECT_EQ(src->paletteKind, c.expectedKind);
    EXPECT_EQ(s.info.paletteKind, c.expectedKind);
    const int entries = 1 << c.expectedBits;
    ASSERT_EQ(src->framePalette->count, entries);
    const int source = c.localEntries > 0 ? c.localEntries : c.globalEntries;
    const std::vector<gifw::Rgb> want = source > 0 ? gifw::testPalette(source) : std::vector<gifw::Rgb>{};
    for (int i = 0; i < entries; ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        const unsigned char *e = src->framePalette->entries[i];
        if (source > 0) {
            EXPECT_EQ(e[0], want[size_t(i)].r);
            EXPECT_EQ(e[1], want[size_t(i)].g);
            EXPECT_EQ(e[2], want[size_t(i)].b);
        } else {
            // Grey ramp: truncated j * (256 / (entries - 1)), ends at 0 and 255.
            const int grey = i == entries - 1 ? 255 : int(i * (256.0 / (entries - 1)));
            // With 8 entries the step is 256 / 7, about 36.57: entry 2 is 73.14, cut to 73, and
            // entry 3 is 109.71, cut to 109. Entry 7 would come to 256, which does not fit a byte,
            // so the last entry is set to 255 apart from the formula.
            EXPECT_EQ(e[0], grey);
            EXPECT_EQ(e[1], grey);
            EXPECT_EQ(e[2], grey);
        }
    }
}

TEST(SelectFrame, PaletteComesFromLocalGlobalOrRamp) {
    // Two entries make a bilevel palette whatever their source. Above that, a table gives colour
    // and a ramp gives grey. The two "local wins" cases have a global table once larger and once
    // smaller, so picking by size would fail one of them.
    const PaletteCase cases[] = {
        {"local 2 is bilevel", 256, 0, 2, 1, PALETTE_BILEVEL},
        {"global 2 is bilevel", 2, 0, 0, 1, PALETTE_BILEVEL},
        {"ramp 2 is bilevel", 0, 0, 0, 1, PALETTE_BILEVEL},
        {"local wins over a larger global", 256, 0, 4, 2, PALETTE_COLOR},
        {"local wins over a smaller global", 2, 0, 64, 6, PALETTE_COLOR},
        {"global 16", 16, 0, 0, 4, PALETTE_COLOR},
        {"ramp 8", 0, 2, 0, 3, PALETTE_GRAY},
        {"ramp 256", 0, 7, 0, 8, PALETTE_GRAY},
    };
    for (const PaletteCase &c : cases) {
        SCOPED_TRACE(c.name);
        expectFramePalette(c);
    }
}

// The grey ramp of a file without colour tables whose screen size field is
// `sizeField`: its leading entries are `values`, its last is white.
void expectGreyRamp(uint8_t sizeField, const std::vector<int> &values) {
    GifBuilder b;
    b.header().screen(1, 1, sizeField);
    gifw::Frame f;
    f.pixels = {0};
    f.minCodeSize = 2;
    b.frame(f).trailer();
    OpenedSource s(b.build());
    ASSERT_TRUE(s.opened());
    const SrcPalette *p = s.source()->framePalette;
    // The list may be shorter than the ramp but not longer, since its length drives the index:
    // size field 4 makes 32 entries and 8 are listed. Only the first channel is compared here.
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(p->entries[i][0], values[i]) << "entry " << i;
    EXPECT_EQ(p->entries[p->count - 1][0], 255);
}

TEST(SelectFrame, GreyRampsMatchTheKnownValues) {
    const struct {
        uint8_t sizeField;
        std::vector<int> values; // leading entries
    } ramps[] = {
        {0, {0, 255}},
        {1, {0, 85, 170, 255}},
        {2, {0, 36, 73, 109, 146, 182, 219, 255}},
        {4, {0, 8, 16, 24, 33, 41, 49, 57}},
        {5, {0, 4, 8, 12, 16, 20, 24, 28}},
        {6, {0, 2, 4, 6, 8, 10, 12, 14}},
    };
    for (const auto &r : ramps) {
        SCOPED_TRACE(testing::Message() << "size field " << int(r.sizeField));
        expectGreyRamp(r.sizeField, r.values);
    }
    // 16 entries: 17 j; 32 entries end ... 231, 239, 247, 255.
    GifBuilder b;
    b.header().screen(1, 1, 3);
    gifw::Frame f;
    f.pixels = {0};
    b.frame(f).trailer();
    OpenedSource s(b.build());
    ASSERT_TRUE(s.opened());
    // The step is 256 / 15, about 17.07, and the surplus never reaches a whole unit before the
    // last entry: entry 14 is 238.93, cut to 238, which is 17 * 14. Entry 15 is the fixed 255.
    for (int j = 0; j < 16; ++j) EXPECT_EQ(s.source()->framePalette->entries[j][1], 17 * j);
}

void expectInterlacedFor(uint8_t flags) {
    GifBuilder b;
    b.start(1, 1, gifw::testPalette(2)).descriptor(0, 0, 1, 1, flags);
    // At minimum code size 2 the codes are 4 for clear, 1 for the single pixel and 5 for end of
    // information.
    b.imageData(2, gifw::packCodes({4, 1, 5}, 2)).trailer();
    OpenedSource s(b.build());
    ASSERT_TRUE(s.opened());
    EXPECT_EQ(s.source()->interlaced, (flags & gifw::INTERLACE_FLAG) != 0);
    EXPECT_EQ(s.source()->frameBits, 1);
}

TEST(SelectFrame, InterlaceFlagAloneSetsInterlaced) {
    // 0x20 is the sort flag and 0x18 the reserved bits, which must not be taken for interlacing.
    // None of the values has 0x80 set: that bit announces a local table, and the builder writes
    // none here.
    for (uint8_t flags : {uint8_t(0x40), uint8_t(0x20), uint8_t(0x18), uint8_t(0x60)}) {
        SCOPED_TRACE(testing::Message() << "descriptor flags 0x" << std::hex << int(flags));
        expectInterlacedFor(flags);
    }
}

// Each way a selection can fail, and what the source then holds. The
// stream gives out after the start, so the frame index is whole.
TEST(SelectFrame, FailuresLeaveTheDocumentedState) {
    struct Case {
        const char *name;
        // Frame 2 has 9 descriptor bytes, then 8 * 3 = 24 table bytes, then the code size byte. So
        // 4 cuts the descriptor, 9 + 10 cuts the table, and 9 + 24 ends just before the code size.
        int64_t bytesAllowed; // after the start; -1: seeks fail instead
        bool paletteHeld;     // framePalette afterwards
        bool descriptorRead;  // frame 2's geometry in the record
    } cases[] = {
        {"seek fails", -1, false, false},
        {"descriptor short", 4, false, false},
        {"local table short", 9 + 10, true, true},
        {"no code size byte", 9 + 24, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenedSource s(threeFrameGif());
        // A fatal assertion would leave the whole test, so a failed start is recorded and the loop
        // goes on to the next case.
        if (!s.opened()) {
            ADD_FAILURE() << "the start failed";
            continue;
        }
        if (c.bytesAllowed < 0) {
            s.stream.faults.failSeeks = true;
        } else {
            // The cut is measured against the total delivered since the stream was opened, so what
            // the start consumed is added first.
            s.stream.faults.cutAfter = s.stream.counters.bytesDelivered + c.bytesAllowed;
        }
        EXPECT_EQ(s.header->selectFrame(s.header, 2), 0);
        const GIFsrc *src = s.source();
        // The new frame number and the row reset hold even when the selection fails at its first
        // seek, so the record no longer claims to be at frame 1.
        EXPECT_EQ(src->frameNumber, 2);
        EXPECT_EQ(src->nextRow, -1);
        // Frame 1's palette is gone in every case. Once the descriptor is complete a new palette
        // is held, even if its table or the code size byte is cut short.
        EXPECT_EQ(src->framePalette != nullptr, c.paletteHeld);
        // A short descriptor must not be stored in part: the width stays at frame 1's 3 until all
        // 9 bytes have arrived.
        EXPECT_EQ(src->frameWidth, c.descriptorRead ? 5u : 3u);
        if (c.paletteHeld) {
            EXPECT_EQ(src->paletteKind, PALETTE_COLOR);
        }
    }
}

TEST(SelectFrame, PaletteRefusedByTheHost) {
    OpenedSource s(threeFrameGif());
    ASSERT_TRUE(s.opened());
    // Frame 2's palette is the selection's first allocation.
    s.services.faults.failAllocation = s.services.allocations + 1;
    EXPECT_EQ(s.header->selectFrame(s.header, 2), 0);
    EXPECT_EQ(s.source()->framePalette, nullptr);
    // The descriptor is read before the palette is asked for, so the record already has frame 2's
    // geometry.
    EXPECT_EQ(s.source()->frameWidth, 5u);
    // Only the one numbered allocation fails. The count has moved past it, so the same selection
    // now succeeds, which shows that the failed one left the source usable.
    EXPECT_EQ(s.header->selectFrame(s.header, 2), 1);
}

TEST(SelectFrame, FrameWithoutDataIsSelectedWithDataEnded) {
    GifBuilder b;
    b.start(2, 2, gifw::testPalette(2)).descriptor(0, 0, 2, 2, 0).raw({2, 0x00}).trailer();
    {   // The code size byte is followed at once by the terminator.
        OpenedSource s(b.build());
        ASSERT_TRUE(s.opened());
        EXPECT_TRUE(s.source()->dataEnded);
        EXPECT_FALSE(s.source()->moreBlocks);
        EXPECT_EQ(s.source()->endPtr, s.source()->readPtr);
        // Its rows come back by number, unwritten.
        const host::DriveResult r = host::drive(b.build());
        ASSERT_EQ(r.frames.size(), 1u);
        EXPECT_EQ(r.frames[0].rowOrder, (std::vector<int32_t>{0, 1}));
        // Each row of two 1-bit pixels packs into one byte, so two rows give two bytes still
        // holding the fill value.
        EXPECT_EQ(r.frames[0].packed, std::vector<uint8_t>(2, 0xCD));
    }
    {   // The stream gives out right after the code size byte when the frame
        // is selected again.
        OpenedSource s(b.build());
        ASSERT_TRUE(s.opened());
        // The frame has no local table, so 9 descriptor bytes and 1 code size byte are all that
        // arrives. A missing code size byte fails the selection, but a missing first sub-block
        // only leaves the frame without data.
        s.stream.faults.cutAfter = s.stream.counters.bytesDelivered + 9 + 1;
        ASSERT_EQ(s.header->selectFrame(s.header, 1), 1);
        EXPECT_TRUE(s.source()->dataEnded);
        EXPECT_EQ(s.source()->frameReady, 1);
    }
}

// A frame of minimum code size m, then a well-formed one.
void expectCodeSizeEndsOnlyItsFrame(uint8_t m) {
    gifw::Frame ok = smallFrame(2, 2);
    GifBuilder b;
    b.start(4, 4, gifw::testPalette(2)).descriptor(0, 0, 2, 2, 0);
    // The data still lies in ordinary sub-blocks, so the frame index can step over it without
    // using the code size. That is why the second frame must be found and decode correctly.
    b.imageData(m, Bytes(40, 0xFF)).frame(ok).trailer();
    const host::DriveResult r = host::drive(b.build());
    safety::expectSafeRun(r);
    ASSERT_TRUE(r.opened);
    ASSERT_EQ(r.frames.size(), 2u);
    EXPECT_EQ(r.frames[0].rowOrder, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(r.frames[0].packed, std::vector<uint8_t>(2, 0xCD));
    EXPECT_EQ(r.frames[1].pixels(), ok.pixels);
}

TEST(SelectFrame, CodeSizeAboveElevenEndsTheFrameButNotTheFile) {
    // The first code is one bit wider than the minimum code size, and GIF codes have at most 12
    // bits. 11 is therefore the largest value that can work, 12 is the first beyond it, and 255 is
    // the largest the byte can hold.
    for (int m : {12, 13, 31, 255}) {
        SCOPED_TRACE(testing::Message() << "minimum code size " << m);
        expectCodeSizeEndsOnlyItsFrame(uint8_t(m));
    }
}

// --- the data buffer ---------------------------------------------------

// A source whose frame 1 data is `blocks` sub-blocks of `size` bytes each.
Bytes frameWithBlocks(int blocks, int size, bool terminator = true) {
    GifBuilder b;
    // The descriptor and code size are written by hand because the blocks hold counting bytes, not
    // valid LZW data. Tests using this file look at the buffer and do not decode rows.
    b.start(1, 1, gifw::testPalette(2)).descriptor(0, 0, 1, 1, 0).raw({2});
    Bytes data;
    for (int i = 0; i < blocks; ++i) {
        // The size must be 1 to 255: it is stored in one byte, and 0 would read as the terminator.
        // Byte k of block i is i + k modulo 256, so the first byte of a block names the block.
        data.push_back(uint8_t(size));
        for (int k = 0; k < size; ++k) data.push_back(uint8_t(i + k));
    }
    if (terminator) data.push_back(0);
    b.raw(data).trailer();
    return b.build();
}

// Sub-blocks of `size` bytes a fill takes from `from` buffered bytes to the target.
uint32_t blocksToTarget(uint32_t from, uint32_t size = qxgif::MAX_SUB_BLOCK_BYTES) {
    // Rounds up, because a fill takes whole blocks until it reaches the target. For a target of
    // 1000, 2 buffered bytes and blocks of 60, (998 + 59) / 60 gives 17, ending at 1022. The
    // arithmetic is unsigned, so from must not exceed the target.
    return (qxgif::FILL_TARGET_BYTES - from + size - 1) / size;
}

TEST(DataBuffer, FirstFillStopsOnceTheTargetIsReached) {
    constexpr uint32_t SIZE = 60; // several blocks a fill
    const uint32_t left = blocksToTarget(2, SIZE) / 2; // fewer than a fill would take
    // The file holds exactly one full fill plus the left blocks, so the first fill stops at the
    // target and the second at the terminator.
    OpenedSource s(frameWithBlocks(int(blocksToTarget(0, SIZE) + left), int(SIZE)));
    ASSERT_TRUE(s.opened());
    GIFsrc *src = s.source();
    EXPECT_EQ(src->bufferCount, blocksToTarget(0, SIZE) * SIZE);
    EXPECT_TRUE(src->moreBlocks);
    EXPECT_EQ(src->ioBuffer[SIZE], 1); // block 1 follows block 0 without its size byte
    // Two unread bytes, then the blocks that are left.
    src->readPtr = src->endPtr - 2;
    // Saved before the call, because the fill moves the unread bytes to the front and overwrites
    // the old contents.
    const uint8_t tail0 = src->readPtr[0], tail1 = src->readPtr[1];
    EXPECT_EQ(qxgif::fillGIFbuffer(src), qxgif::Status::Ok);
    EXPECT_EQ(src->bufferCount, 2u + left * SIZE);
    EXPECT_EQ(src->ioBuffer[0], tail0);
    EXPECT_EQ(src->ioBuffer[1], tail1);
    EXPECT_FALSE(src->moreBlocks);
}

TEST(DataBuffer, FullBlocksFromTwoUnreadBytes) {
    // Three fills' worth of blocks guarantees that the second fill stops because of the target and
    // not because the data ran out.
    OpenedSource s(frameWithBlocks(int(3 * blocksToTarget(0)), 255));
    ASSERT_TRUE(s.opened());
    GIFsrc *src = s.source();
    src->readPtr = src->endPtr - 2;
    EXPECT_EQ(qxgif::fillGIFbuffer(src), qxgif::Status::Ok);
    EXPECT_EQ(src->bufferCount, 2u + blocksToTarget(2) * 255u);
    EXPECT_EQ(src->endPtr - src->readPtr, ptrdiff_t(2 + blocksToTarget(2) * 255));
    // Already at the target: no read at all.
    const int64_t reads = s.stream.counters.reads;
    EXPECT_EQ(qxgif::fillGIFbuffer(src), qxgif::Status::Ok);
    EXPECT_EQ(s.stream.counters.reads, reads);
}

TEST(DataBuffer, AfterTheLastBlockOnlyUnreadBytesRemain) {
    OpenedSource s(frameWithBlocks(1, 5));
    ASSERT_TRUE(s.opened());
    GIFsrc *src = s.source();
    // One small block stays below the target, so the first fill went on to read the terminator as
    // well.
    EXPECT_FALSE(src->moreBlocks);
    src->readPtr = src->endPtr - 2;
    const int64_t reads = s.stream.counters.reads;
    EXPECT_EQ(qxgif::fillGIFbuffer(src), qxgif::Status::Ok);
    EXPECT_EQ(src->bufferCount, 2u);
    src->readPtr = src->endPtr;
    // Ok with two unread bytes and NoData with none: the status tells whether anything is left to
    // decode, not whether new bytes were read. Neither call may touch the stream once the
    // terminator has been seen.
    EXPECT_EQ(qxgif::fillGIFbuffer(src), qxgif::Status::NoData);
    EXPECT_EQ(s.stream.counters.reads, reads);
    // A read position past the end counts as the end.
    src->readPtr = src->endPtr + 2;
    // The unread count would be -2 here, which must not be used as a length to move.
    EXPECT_EQ(qxgif::fillGIFbuffer(src), qxgif::Status::NoData);
    EXPECT_EQ(src->readPtr, src->ioBuffer);
}

TEST(DataBuffer, StreamCutInsideABlockKeepsWhatArrived) {
    Bytes gif = frameWithBlocks(2, 10, false);
    gif.pop_back();                    // trailer
    gif.resize(gif.size() - 4);        // 6 of the second block's 10 bytes
    OpenedSource s(gif);
    ASSERT_TRUE(s.opened());
    // 10 bytes of the first block and the 6 that arrived of the second. A short block ends the
    // blocks, but the frame still has data to decode, so dataEnded stays false.
    EXPECT_EQ(s.source()->bufferCount, 16u);
    EXPECT_FALSE(s.source()->moreBlocks);
    EXPECT_FALSE(s.source()->dataEnded);
    // Bytes past the data read as zero.
    EXPECT_EQ(s.source()->endPtr[0], 0);
    EXPECT_EQ(s.source()->endPtr[1], 0);
    EXPECT_EQ(s.source()->endPtr[2], 0);
}

TEST(DataBuffer, StreamCutBeforeASizeByte) {
    Bytes gif = frameWithBlocks(2, 10, false);
    gif.pop_back(); // trailer: the stream ends where the next size byte is due
    OpenedSource s(gif);
    ASSERT_TRUE(s.opened());
    // Both blocks are complete and kept. The missing size byte acts like a terminator, and the
    // start still succeeds.
    EXPECT_EQ(s.source()->bufferCount, 20u);
    EXPECT_FALSE(s.source()->moreBlocks);
}

} // namespace
