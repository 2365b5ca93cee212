// The entry points as the host calls them: the header words, the sequence of
// objects, what a lost object or a failed selection does to it, and every
// allocation and release of a whole picture, in order and at its size.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "support/reader_fixture.h"
#include "support/safe_run.h"

namespace {

using fixture::framesGif;
using fixture::OpenedSource;
using gifw::Bytes;
using gifw::GifBuilder;

TEST(EntryPoints, TheHeaderWordsAreTheEntryPoints) {
    OpenedSource s(framesGif(2));
    ASSERT_TRUE(s.opened());
    EXPECT_EQ(s.header->signature, GIFSRC_SIGNATURE);
    EXPECT_EQ(s.header->stream, &s.stream.stream);
    EXPECT_EQ(s.header->info, &s.info);
    EXPECT_EQ(s.header->getObject, &getGIFobject);
    EXPECT_EQ(s.header->shutDown, &shutDownGIFsrc);
    EXPECT_EQ(s.header->reserved24, 0);
    EXPECT_EQ(s.header->reserved28, 0);
    ASSERT_NE(s.header->selectFrame, nullptr);
    EXPECT_EQ(s.header->selectFrame(s.header, 2), 1);
    EXPECT_EQ(s.header->selectFrame(s.header, 3), 0);
    // The words do what the exports do: frame 2's image object, then the end.
    SrcObject *image = s.header->getObject(s.header);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(host::objectKind(s.services, image), OBJ_IMAGE);
    EXPECT_EQ(image->body.image.left, 1);
    EXPECT_EQ(image->body.image.source, s.header);
    SrcObject *end = s.header->getObject(s.header);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(host::objectKind(s.services, end), OBJ_END);
    host::releaseObject(s.services, end);
    host::releaseObject(s.services, image);
    s.header->shutDown(s.header);
    s.header = nullptr;
    EXPECT_EQ(s.stream.counters.finishCalls, 1);
    EXPECT_TRUE(host::clean(s.services));
}

// The objects of a file of `frames` frames, frame i at left i.
void expectObjectSequence(int frames, const std::vector<int32_t> &kinds) {
    const host::DriveResult r = host::drive(framesGif(frames));
    safety::expectSafeRun(r);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.objectKinds, kinds);
    ASSERT_EQ(r.frames.size(), size_t(frames));
    for (size_t i = 0; i < r.frames.size(); ++i) {
        EXPECT_EQ(r.frames[i].frameNumber, int32_t(i + 1));
        EXPECT_EQ(r.frames[i].left, int32_t(i));
    }
}

TEST(ObjectSequence, ImagesFrameChangesAndEnds) {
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
        const size_t before = s.services.events.size();
        SrcObject *o = getGIFobject(s.header);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(s.services.events[before].op, host::ServiceOp::NewObject);
        EXPECT_EQ(s.services.events[before].size, uint64_t(i == 0 ? OBJ_IMAGE : OBJ_END));
        host::releaseObject(s.services, o);
    }
}

TEST(ObjectSequence, LostImageObjectMovesOnToTheNextFrame) {
    OpenedSource s(framesGif(2));
    ASSERT_TRUE(s.opened());
    // The first allocation after the start is the image object.
    s.services.faults.failAllocation = s.services.allocations + 1;
    EXPECT_EQ(getGIFobject(s.header), nullptr);
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->body.frame.frameNumber, 2);
    EXPECT_EQ(s.services.events.back().size, uint64_t(OBJ_FRAME));
    host::releaseObject(s.services, o);
}

TEST(ObjectSequence, LostFrameChangeObjectLeavesTheNextFrameSelected) {
    OpenedSource s(framesGif(2));
    ASSERT_TRUE(s.opened());
    SrcObject *image = getGIFobject(s.header);
    ASSERT_NE(image, nullptr);
    host::releaseObject(s.services, image);
    // The frame change's selection allocates frame 2's palette first.
    s.services.faults.failAllocation = s.services.allocations + 2;
    EXPECT_EQ(getGIFobject(s.header), nullptr);
    SrcObject *next = getGIFobject(s.header);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(s.services.events.back().op, host::ServiceOp::NewPalette);
    EXPECT_EQ(next->body.image.left, 1);
    host::releaseObject(s.services, next);
}

TEST(ObjectSequence, AfterAFailedSelectionOnlyEndObjectsUntilASelectionSucceeds) {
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
    for (int i = 0; i < 3; ++i) {
        SrcObject *o = getGIFobject(s.header);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(s.services.events.back().size, uint64_t(OBJ_END)) << i;
        host::releaseObject(s.services, o);
    }
    EXPECT_EQ(image->body.image.readRow(&image->body.image, row.data()), -1);
    EXPECT_EQ(row, std::vector<uint8_t>(4, 0xEE));
    host::releaseObject(s.services, image);

    s.stream.faults.failSeeks = false;
    ASSERT_EQ(s.header->selectFrame(s.header, 2), 1);
    const host::DriveResult whole = host::drive(gif);
    SrcObject *again = getGIFobject(s.header);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->body.image.left, 1);
    ASSERT_EQ(again->body.image.readRow(&again->body.image, row.data()), 0);
    EXPECT_EQ(row[0], whole.frames[1].packed[0]);
    host::releaseObject(s.services, again);
}


struct Call {
    host::ServiceOp op;
    uint64_t size; // as the log gives it: bytes, the object kind, palette entries (of the block released too)
    bool operator==(const Call &o) const { return op == o.op && size == o.size; }
};

std::ostream &operator<<(std::ostream &out, const Call &c) { return out << c.op << "(" << c.size << ")"; }

// Every call the reader makes on the services through a whole picture, in
// order and at its size: the work blocks, the frame table growing by one
// entry per frame with room for one more, each frame's palette of
// 1 << bits entries, each object of its kind with its palette of 2, 16 or
// 256 entries, and the releases in their fixed order.
TEST(Allocations, ExactSizesAndOrderThroughAWholePicture) {
    gifw::Frame a;
    a.width = 2;
    a.height = 2;
    a.pixels = {0, 1, 2, 3};
    gifw::Frame b = a;
    b.localTable = gifw::testPalette(8);
    gifw::Frame c = a;
    c.localTable = gifw::testPalette(2);
    const Bytes gif = GifBuilder().start(4, 4, gifw::testPalette(4)).frame(a).frame(b).frame(c).trailer().build();
    const host::DriveResult r = host::drive(gif);
    safety::expectSafeRun(r);
    ASSERT_EQ(r.frames.size(), 3u);

    std::vector<Call> calls;
    std::vector<const void *> blocks;
    for (const host::ServiceEvent &e : r.events) {
        if (e.op == host::ServiceOp::ReleaseObject || e.op == host::ServiceOp::ReleasePalette) continue; // the host's own
        calls.push_back({e.op, e.size});
        blocks.push_back(e.block);
    }
    using Op = host::ServiceOp;
    ASSERT_FALSE(calls.empty());
    ASSERT_EQ(calls[0].op, Op::AllocZeroed);
    EXPECT_GE(calls[0].size, sizeof(GIFsrcHeader)); // the record: its size is the reader's own
    const std::vector<Call> expected = {
        {Op::AllocZeroed, calls[0].size},
        {Op::Alloc, 20992}, {Op::Alloc, 35856},             // the work blocks
        {Op::NewPalette, 4},                                // the global table
        {Op::Alloc, 4}, {Op::Realloc, 8}, {Op::Realloc, 12}, {Op::Realloc, 16}, // the frame table
        {Op::NewPalette, 4},                                // frame 1's palette
        {Op::NewObject, OBJ_IMAGE}, {Op::NewPalette, 16},
        {Op::DeletePalette, 4}, {Op::NewPalette, 8}, {Op::NewObject, OBJ_FRAME},
        {Op::NewObject, OBJ_IMAGE}, {Op::NewPalette, 16},
        {Op::DeletePalette, 8}, {Op::NewPalette, 2}, {Op::NewObject, OBJ_FRAME},
        {Op::NewObject, OBJ_IMAGE}, {Op::NewPalette, 2},
        {Op::NewObject, OBJ_END},
        {Op::Free, 20992}, {Op::Free, 35856}, {Op::DeletePalette, 4}, {Op::DeletePalette, 2}, {Op::Free, 16},
        {Op::Free, calls[0].size},
    };
    EXPECT_EQ(calls, expected);
    if (calls.size() != expected.size()) return;
    // Each release gives back the block it should: frame palettes at the
    // next selection, then the work blocks, the global and last frame
    // palettes, the table (as the last realloc left it) and the record.
    EXPECT_EQ(blocks[11], blocks[8]);
    EXPECT_EQ(blocks[16], blocks[12]);
    const std::vector<const void *> released(blocks.end() - 6, blocks.end());
    EXPECT_EQ(released, (std::vector<const void *>{blocks[1], blocks[2], blocks[3], blocks[17], blocks[7], blocks[0]}));
}

// The frame table grows by 4 bytes a frame, always one entry ahead.
TEST(Allocations, TheFrameTableGrowsOneEntryAFrame) {
    constexpr int FRAMES = 40;
    const host::DriveResult r = host::drive(framesGif(FRAMES));
    ASSERT_EQ(r.frames.size(), size_t(FRAMES));
    std::vector<uint64_t> sizes;
    for (const host::ServiceEvent &e : r.events)
        if (e.op == host::ServiceOp::Realloc) sizes.push_back(e.size);
    std::vector<uint64_t> expected;
    for (uint64_t n = 1; n <= FRAMES; ++n) expected.push_back(4 * n + 4);
    EXPECT_EQ(sizes, expected);
}

} // namespace
