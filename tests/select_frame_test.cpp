// Frame selection: the range test, the descriptor as the image object shows
// it, selecting again, and what each failure leaves the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/reader_fixture.h"
#include "support/safe_run.h"

namespace {

using fixture::OpenedSource;
using gifw::Bytes;
using gifw::GifBuilder;

gifw::Frame smallFrame(uint16_t width = 3, uint16_t height = 2) {
    gifw::Frame f;
    f.width = width;
    f.height = height;
    f.pixels = fixture::rampPixels(size_t(width) * height, 2);
    return f;
}

// Frame 2 stands at (2, 3), 5 x 1, interlaced, with a local table of 8.
Bytes threeFrameGif() {
    gifw::Frame a = smallFrame();
    gifw::Frame b = smallFrame(5, 1);
    b.left = 2;
    b.top = 3;
    b.localTable = gifw::testPalette(8);
    b.interlaced = true;
    return GifBuilder().start(8, 8, gifw::testPalette(4)).frame(a).frame(b).frame(a).trailer().build();
}

TEST(SelectFrame, OutOfRangeNumbersChangeNothing) {
    const Bytes gif = threeFrameGif();
    const host::DriveResult plain = host::drive(gif);
    OpenedSource s(gif);
    ASSERT_TRUE(s.opened());
    SrcObject *image = getGIFobject(s.header);
    ASSERT_NE(image, nullptr);
    const int32_t rowBytes = image->body.image.rowBytes;
    ASSERT_EQ(rowBytes, plain.frames[0].rowBytes);
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    ASSERT_EQ(image->body.image.readRow(&image->body.image, row.data()), 0);
    const size_t events = s.services.events.size();
    const host::StreamCounters before = s.stream.counters;
    for (int32_t n : {0, -1, 4, INT32_MIN}) {
        SCOPED_TRACE(testing::Message() << "frame " << n);
        EXPECT_EQ(s.header->selectFrame(s.header, n), 0);
    }
    EXPECT_EQ(s.services.events.size(), events);
    EXPECT_EQ(s.stream.counters.reads, before.reads);
    EXPECT_EQ(s.stream.counters.seeks, before.seeks);
    // The image object is still served, and the sequence goes on as before.
    ASSERT_EQ(image->body.image.readRow(&image->body.image, row.data()), 1);
    EXPECT_EQ(row, std::vector<uint8_t>(plain.frames[0].packed.begin() + rowBytes, plain.frames[0].packed.end()));
    host::releaseObject(s.services, image);
    SrcObject *next = getGIFobject(s.header);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(host::objectKind(s.services, next), OBJ_FRAME);
    EXPECT_EQ(next->body.frame.frameNumber, 2);
    host::releaseObject(s.services, next);
}

TEST(SelectFrame, TheNextObjectIsTheSelectedFramesImage) {
    const Bytes gif = threeFrameGif();
    const host::DriveResult plain = host::drive(gif);
    ASSERT_EQ(plain.frames.size(), 3u);
    std::vector<std::string> log;
    OpenedSource s(gif, {}, {}, 0, &log);
    ASSERT_TRUE(s.opened());
    const size_t startLines = log.size();
    ASSERT_EQ(s.header->selectFrame(s.header, 2), 1);
    // The selection reads the descriptor, the local table, the code size and
    // primes the buffer with the first sub-block.
    const std::vector<std::string> selection(log.begin() + long(startLines), log.end());
    ASSERT_GE(selection.size(), 6u);
    EXPECT_EQ(selection[1], "read 9");
    EXPECT_EQ(selection[2], "read 24");
    EXPECT_EQ(selection[3], "read 1");
    EXPECT_EQ(selection[4], "read 1"); // the first sub-block's size
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(host::objectKind(s.services, o), OBJ_IMAGE);
    const SrcImageBody &b = o->body.image;
    EXPECT_EQ(b.left, 2);
    EXPECT_EQ(b.top, 3);
    EXPECT_EQ(b.right, 7);
    EXPECT_EQ(b.bottom, 4);
    EXPECT_EQ(b.layout, 2);
    EXPECT_EQ(b.bitsPerPixel, 4); // a table of 8: 3 bits
    EXPECT_EQ(b.paletteKind, PALETTE_COLOR);
    const std::vector<fixture::PulledRow> rows = fixture::pullRows(o);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].bytes, plain.frames[1].packed);
    host::releaseObject(s.services, o);
    // Frame 2 is the selected one: the sequence moves on to frame 3.
    SrcObject *next = getGIFobject(s.header);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->body.frame.frameNumber, 3);
    host::releaseObject(s.services, next);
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
    ASSERT_EQ(s.header->selectFrame(s.header, 1), 1);
    host::releaseObject(s.services, image);
    image = getGIFobject(s.header);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->body.image.rowBytes, plain.frames[0].rowBytes);
    for (int r = 0; r < 2; ++r) {
        ASSERT_EQ(image->body.image.readRow(&image->body.image, row.data()), r);
        EXPECT_TRUE(std::equal(row.begin(), row.begin() + plain.frames[0].rowBytes,
                               plain.frames[0].packed.begin() + r * plain.frames[0].rowBytes));
    }
    host::releaseObject(s.services, image);
}

// Each way a selection can fail after the range test: 0, end objects until a
// selection succeeds, and a frame palette made on the way kept until then.
// The stream gives out after the start, so the frame index is whole.
TEST(SelectFrame, FailuresLeaveNoFrameReady) {
    struct Case {
        const char *name;
        int64_t bytesAllowed; // after the start; -1: seeks fail instead
        bool paletteHeld;     // frame 2's palette made
    } cases[] = {
        {"seek fails", -1, false},
        {"descriptor short", 4, false},
        {"local table short", 9 + 10, true},
        {"no code size byte", 9 + 24, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenedSource s(threeFrameGif());
        if (!s.opened()) {
            ADD_FAILURE() << "the start failed";
            continue;
        }
        if (c.bytesAllowed < 0) {
            s.stream.faults.failSeeks = true;
        } else {
            s.stream.faults.cutAfter = s.stream.counters.bytesDelivered + c.bytesAllowed;
        }
        const size_t events = s.services.events.size();
        EXPECT_EQ(s.header->selectFrame(s.header, 2), 0);
        // Frame 1's palette went; frame 2's came only past the descriptor.
        ASSERT_GT(s.services.events.size(), events);
        EXPECT_EQ(s.services.events[events].op, host::ServiceOp::DeletePalette);
        EXPECT_EQ(s.services.events.size() - events, c.paletteHeld ? 2u : 1u);
        EXPECT_EQ(host::liveBlocks(s.services), c.paletteHeld ? 6u : 5u);
        for (int i = 0; i < 2; ++i) {
            SrcObject *o = getGIFobject(s.header);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(host::objectKind(s.services, o), OBJ_END);
            host::releaseObject(s.services, o);
        }
        // The palette held goes at the next selection.
        s.stream.faults = {};
        const size_t beforeAgain = s.services.events.size();
        ASSERT_EQ(s.header->selectFrame(s.header, 2), 1);
        EXPECT_EQ(s.services.events[beforeAgain].op,
                  c.paletteHeld ? host::ServiceOp::DeletePalette : host::ServiceOp::NewPalette);
    }
}

TEST(SelectFrame, PaletteRefusedByTheHost) {
    OpenedSource s(threeFrameGif());
    ASSERT_TRUE(s.opened());
    // Frame 2's palette is the selection's first allocation.
    s.services.faults.failAllocation = s.services.allocations + 1;
    EXPECT_EQ(s.header->selectFrame(s.header, 2), 0);
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(host::objectKind(s.services, o), OBJ_END);
    host::releaseObject(s.services, o);
    EXPECT_EQ(s.header->selectFrame(s.header, 2), 1);
    s.shutDown();
    EXPECT_TRUE(host::clean(s.services)); // no palette released twice, none left
}

TEST(SelectFrame, FrameWithoutDataIsSelectedWithItsRowsUnwritten) {
    GifBuilder b;
    b.start(2, 2, gifw::testPalette(2)).descriptor(0, 0, 2, 2, 0).raw({2, 0x00}).trailer();
    {   // The code size byte is followed at once by the terminator.
        const host::DriveResult r = host::drive(b.build());
        ASSERT_EQ(r.frames.size(), 1u);
        EXPECT_EQ(r.frames[0].rowOrder, (std::vector<int32_t>{0, 1}));
        EXPECT_EQ(r.frames[0].packed, std::vector<uint8_t>(2, host::UNWRITTEN_ROW_BYTE));
    }
    {   // The stream gives out right after the code size byte when the frame
        // is selected again: still selected, its rows by number, unwritten.
        OpenedSource s(b.build());
        ASSERT_TRUE(s.opened());
        s.stream.faults.cutAfter = s.stream.counters.bytesDelivered + 9 + 1;
        ASSERT_EQ(s.header->selectFrame(s.header, 1), 1);
        SrcObject *o = getGIFobject(s.header);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(host::objectKind(s.services, o), OBJ_IMAGE);
        const std::vector<fixture::PulledRow> rows = fixture::pullRows(o);
        EXPECT_EQ(fixture::rowNumbers(rows), (std::vector<int32_t>{0, 1}));
        for (const fixture::PulledRow &r : rows) EXPECT_EQ(r.bytes, std::vector<uint8_t>(1, host::UNWRITTEN_ROW_BYTE));
        host::releaseObject(s.services, o);
    }
}

void expectInterlacedFor(uint8_t flags) {
    GifBuilder b;
    b.start(1, 1, gifw::testPalette(2)).descriptor(0, 0, 1, 1, flags);
    b.imageData(2, gifw::packCodes({4, 1, 5}, 2)).trailer();
    const host::DriveResult r = host::drive(b.build());
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].layout, (flags & gifw::INTERLACE_FLAG) != 0 ? 2 : 1);
    EXPECT_EQ(r.frames[0].bitsPerPixel, 1);
    EXPECT_EQ(r.frames[0].paletteEntries, 2);
}

TEST(SelectFrame, InterlaceFlagAloneSetsInterlaced) {
    for (uint8_t flags : {uint8_t(0x40), uint8_t(0x20), uint8_t(0x18), uint8_t(0x60)}) {
        SCOPED_TRACE(testing::Message() << "descriptor flags 0x" << std::hex << int(flags));
        expectInterlacedFor(flags);
    }
}

// A frame of minimum code size m, then a well-formed one.
void expectCodeSizeEndsOnlyItsFrame(uint8_t m) {
    gifw::Frame ok = smallFrame(2, 2);
    GifBuilder b;
    b.start(4, 4, gifw::testPalette(2)).descriptor(0, 0, 2, 2, 0);
    b.imageData(m, Bytes(40, 0xFF)).frame(ok).trailer();
    const host::DriveResult r = host::drive(b.build());
    safety::expectSafeRun(r);
    ASSERT_TRUE(r.opened);
    ASSERT_EQ(r.frames.size(), 2u);
    EXPECT_EQ(r.frames[0].rowOrder, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(r.frames[0].packed, std::vector<uint8_t>(2, host::UNWRITTEN_ROW_BYTE));
    EXPECT_EQ(r.frames[1].pixels(), ok.pixels);
}

TEST(SelectFrame, CodeSizeAboveElevenEndsTheFrameButNotTheFile) {
    for (int m : {12, 13, 31, 255}) {
        SCOPED_TRACE(testing::Message() << "minimum code size " << m);
        expectCodeSizeEndsOnlyItsFrame(uint8_t(m));
    }
}

// A frame's rows are the same whatever frames were decoded before it: on
// every corpus file, each frame selected on one source from the last to
// the first gives the rows it gives in the plain sequence. A malformed
// frame's strings may reach entries no code of its own defined, which
// must not hold an earlier frame's.
TEST(SelectFrame, RowsDoNotDependOnTheFramesDecodedBefore) {
    namespace fs = std::filesystem;
    size_t files = 0;
    for (const char *folder : {"/good", "/bad"}) {
        const std::string dir = QXGIF_CORPUS_DIR + std::string(folder);
        if (!fs::is_directory(dir)) continue;
        for (const auto &entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() != ".gif") continue;
            SCOPED_TRACE(entry.path().string());
            const Bytes gif = host::readFile(entry.path().string());
            const host::DriveResult plain = host::drive(gif);
            if (!plain.opened || plain.frames.size() < 2) continue;
            ++files;
            OpenedSource s(gif);
            ASSERT_TRUE(s.opened());
            for (size_t k = plain.frames.size(); k-- > 0;) {
                const host::DrivenFrame &want = plain.frames[k];
                if (!want.stored) continue;
                SCOPED_TRACE(testing::Message() << "frame " << k + 1);
                ASSERT_EQ(s.header->selectFrame(s.header, int32_t(k + 1)), 1);
                SrcObject *image = getGIFobject(s.header);
                ASSERT_NE(image, nullptr);
                ASSERT_EQ(image->body.image.rowBytes, want.rowBytes);
                std::vector<uint8_t> got(want.packed.size(), host::UNWRITTEN_ROW_BYTE);
                std::vector<uint8_t> row(size_t(want.rowBytes));
                for (int32_t calls = 0; calls <= want.height; ++calls) {
                    std::fill(row.begin(), row.end(), host::UNWRITTEN_ROW_BYTE);
                    const int32_t r = image->body.image.readRow(&image->body.image, row.data());
                    if (r < 0 || r >= want.height) break;
                    std::copy(row.begin(), row.end(), got.begin() + std::ptrdiff_t(size_t(r) * row.size()));
                }
                EXPECT_TRUE(got == want.packed);
                host::releaseObject(s.services, image);
            }
        }
    }
    if (files == 0) GTEST_SKIP() << "no animated corpus file at " << QXGIF_CORPUS_DIR;
}

} // namespace
