// Tests of the host stand-in itself: streams, services (tracking, fault
// injection, wrong releases) and the driver on small hand-made GIFs.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "byte_source.h"
#include "host.h"
#include "gif_writer.h"
#include "support/safe_run.h"

namespace {

using gifw::Bytes;

// One w x h frame at (0, 0) for each pixel set, under a 4-entry global table.
Bytes framesGif(uint16_t w, uint16_t h, const std::vector<Bytes> &frames) {
    gifw::GifBuilder b;
    // The frames get no palette of their own here, so their pixels index these 4 global entries
    // and stay within 0 to 3.
    b.start(w, h, gifw::testPalette(4));
    for (const Bytes &pixels : frames) {
        // A fresh Frame on each pass, so the fields not set here keep the writer's defaults and
        // nothing carries over from the frame before.
        gifw::Frame f;
        f.width = w;
        f.height = h;
        f.pixels = pixels;
        b.frame(f);
    }
    return b.trailer().build();
}

// --------------------------------------------------------------------------
// Streams

TEST(HostStream, ReadSeekTellAndCounters) {
    const Bytes bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<std::string> log;
    host::HostStream s;
    // Set before the stream is initialised and still in force afterwards: the log entries checked
    // at the end begin with the very first call.
    s.log = &log;
    host::initMemoryStream(s, bytes.data(), bytes.size());
    SrcStream *st = &s.stream;
    ASSERT_NE(st->prepare, nullptr);
    ASSERT_NE(st->finish, nullptr);
    EXPECT_EQ(st->prepare(st), 1);

    uint8_t buf[16] = {};
    EXPECT_EQ(st->read(st, buf, 3), 3);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[2], 3);
    EXPECT_EQ(st->tell(st), 3);
    // The position was 3, so 4 forward makes it 7, and the next read starts at the byte of value 8
    // and finds 3 bytes left of the 16 asked for.
    EXPECT_EQ(st->seek(st, 4, SRC_SEEK_FORWARD), 1);
    EXPECT_EQ(st->read(st, buf, 16), 3); // bytes 8..10 only
    EXPECT_EQ(buf[0], 8);
    EXPECT_EQ(st->seek(st, 1, SRC_SEEK_SET), 1);
    EXPECT_EQ(st->read(st, buf, 1), 1);
    EXPECT_EQ(buf[0], 2);
    // The one-byte read left the position at 2, hence 102 below. The seek itself succeeds; the end
    // shows only when the next read returns 0.
    EXPECT_EQ(st->seek(st, 100, SRC_SEEK_FORWARD), 1); // past the end, as with fseek
    EXPECT_EQ(st->tell(st), 102);
    EXPECT_EQ(st->read(st, buf, 4), 0);
    EXPECT_EQ(st->seek(st, 0, 2), 0);  // unknown origin
    EXPECT_EQ(st->seek(st, -1, SRC_SEEK_SET), 0);
    EXPECT_EQ(st->finish(st), 1);

    // Bytes handed over, not bytes asked for: 3 + 3 + 1 + 0 from the four reads.
    EXPECT_EQ(s.counters.bytesDelivered, 7);
    EXPECT_EQ(s.counters.reads, 4);
    // Refused seeks count as calls too: five were made, and the unknown origin and the negative
    // offset are the two missing from seeksSucceeded.
    EXPECT_EQ(s.counters.seeks, 5);
    EXPECT_EQ(s.counters.seeksSucceeded, 3);
    EXPECT_EQ(s.counters.tells, 2);
    EXPECT_EQ(s.counters.prepareCalls, 1);
    EXPECT_EQ(s.counters.finishCalls, 1);
    EXPECT_EQ(s.counters.firstReadPosition, 0);
    EXPECT_EQ(s.counters.seeksBeforeFirstRead, 0);
    // Fatal on failure, since the entries are indexed right after. The log may hold more; only its
    // first four are checked.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "prepare");
    EXPECT_EQ(log[1], "read 3");
    EXPECT_EQ(log[2], "tell");
    // A seek is logged as offset, then origin, so SRC_SEEK_FORWARD appears as 1.
    EXPECT_EQ(log[3], "seek 4,1");
}

// One block per fault, each with a fresh stream over the same 100 bytes, so counters and positions
// start anew. The byte values are all equal because only return values, positions and counters
// matter here.
TEST(HostStream, FaultsCutSeeksPrepareAndNullPointers) {
    const Bytes bytes(100, 0x42);
    uint8_t buf[64];
    {
        host::StreamFaults f;
        // A budget of 10 bytes over the stream's life: the first read spends 6, the seek to 50
        // restores nothing, and the next read of 6 gets the remaining 4.
        f.cutAfter = 10;
        host::HostStream s;
        host::initMemoryStream(s, bytes.data(), bytes.size(), f);
        EXPECT_EQ(s.stream.read(&s.stream, buf, 6), 6);
        EXPECT_EQ(s.stream.seek(&s.stream, 50, SRC_SEEK_SET), 1);
        EXPECT_EQ(s.stream.read(&s.stream, buf, 6), 4); // the cut counts bytes delivered, wherever
        EXPECT_EQ(s.stream.read(&s.stream, buf, 6), 0);
        EXPECT_EQ(s.counters.bytesDelivered, 10);
    }
    {
        host::StreamFaults f;
        // The first two seeks work and later ones fail, even one back to the start. A failed seek
        // leaves the position alone, so tell still gives 1 + 1 = 2.
        f.failSeekAfter = 2;
        host::HostStream s;
        host::initMemoryStream(s, bytes.data(), bytes.size(), f);
        EXPECT_EQ(s.stream.seek(&s.stream, 1, SRC_SEEK_FORWARD), 1);
        EXPECT_EQ(s.stream.seek(&s.stream, 1, SRC_SEEK_FORWARD), 1);
        EXPECT_EQ(s.stream.seek(&s.stream, 1, SRC_SEEK_FORWARD), 0);
        EXPECT_EQ(s.stream.seek(&s.stream, 0, SRC_SEEK_SET), 0);
        EXPECT_EQ(s.stream.tell(&s.stream), 2);
    }
    {
        host::StreamFaults f;
        // Unlike failSeekAfter, this refuses from the first seek on. The failing prepare is still
        // counted as a call.
        f.failSeeks = true;
        f.prepareFails = true;
        host::HostStream s;
        host::initMemoryStream(s, bytes.data(), bytes.size(), f);
        EXPECT_EQ(s.stream.seek(&s.stream, 0, SRC_SEEK_SET), 0);
        EXPECT_EQ(s.stream.prepare(&s.stream), 0);
        EXPECT_EQ(s.counters.prepareCalls, 1);
    }
    {
        host::StreamFaults f;
        // Null pointers stand for a host that supplies neither function; seek and read must work
        // without a prepare call before them.
        f.noPrepare = f.noFinish = true;
        host::HostStream s;
        host::initMemoryStream(s, bytes.data(), bytes.size(), f);
        EXPECT_EQ(s.stream.prepare, nullptr);
        EXPECT_EQ(s.stream.finish, nullptr);
        EXPECT_EQ(s.stream.seek(&s.stream, 7, SRC_SEEK_SET), 1);
        EXPECT_EQ(s.stream.read(&s.stream, buf, 1), 1);
        EXPECT_EQ(s.counters.firstReadPosition, 7); // a reader that seeks first shows
        EXPECT_EQ(s.counters.seeksBeforeFirstRead, 1);
    }
}

// Runs the cut and seek rules again over a file on disk, then checks what a path that does not
// exist gives.
TEST(HostStream, FileStreamMatchesMemoryStream) {
    Bytes bytes(300);
    // 7 is odd, so 256 neighbouring bytes all differ and a read from a slightly wrong offset
    // cannot match.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    // Named for the process: test runs of other builds share the directory.
    const std::string path = ::testing::TempDir() + "qxgif_host_test_stream_" + std::to_string(getpid()) + ".bin";
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    EXPECT_EQ(host::readFile(path), bytes);

    host::StreamFaults faults;
    // Chosen to fall inside the second read: 150 bytes from offset 100 leave 100 of the budget, so
    // the read of 200 from offset 10 stops at 110, well before the file's end at 300.
    faults.cutAfter = 250;
    host::HostStream s;
    ASSERT_TRUE(host::initFileStream(s, path.c_str(), faults));
    EXPECT_EQ(s.size, bytes.size());
    uint8_t buf[200];
    EXPECT_EQ(s.stream.seek(&s.stream, 100, SRC_SEEK_SET), 1);
    EXPECT_EQ(s.stream.read(&s.stream, buf, 150), 150);
    EXPECT_EQ(0, std::memcmp(buf, bytes.data() + 100, 150));
    EXPECT_EQ(s.stream.seek(&s.stream, 10, SRC_SEEK_SET), 1);
    EXPECT_EQ(s.stream.read(&s.stream, buf, 200), 100); // the cut
    EXPECT_EQ(0, std::memcmp(buf, bytes.data() + 10, 100));
    EXPECT_EQ(s.stream.tell(&s.stream), 110);
    // Closed before the path is removed, because Windows does not let go of an open file's name.
    host::closeFileStream(s);
    std::remove(path.c_str());

    // A missing file is a false return for a stream but an empty vector for readFile, which
    // therefore cannot tell it from an empty file.
    host::HostStream missing;
    EXPECT_FALSE(host::initFileStream(missing, (path + ".none").c_str()));
    EXPECT_TRUE(host::readFile(path + ".none").empty());
}

// Streams opened the same read one open file, each at its own position,
// across chunk edges and in reads larger than a chunk, and keep it open
// when its path is gone.
TEST(HostStream, PlainStreamsOpenedTheSameShareTheFile) {
    Bytes bytes(200000);
    // i * 7 alone repeats every 256 bytes, so data taken from a chunk too far along would look
    // right. Adding i / 251 changes the value from one stretch to the next: 65536 bytes further on
    // it is 5 or 6 higher.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    const std::string path = ::testing::TempDir() + "qxgif_host_test_same_" + std::to_string(getpid()) + ".bin";
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    host::PlainStream first, second;
    ASSERT_TRUE(first.openFile(path)) << first.openError();
    // Takes no path, only the first stream; the size checked next must come from the file that
    // stream already has open.
    second.openSame(first);
    EXPECT_EQ(second.size(), int64_t(bytes.size()));
    struct Read {
        host::PlainStream *stream;
        int64_t offset;
        size_t count;
    };
    // The two streams take turns, so a position or buffer shared by mistake would give wrong
    // bytes. Offsets 65530 and 65535 straddle 65536, the read of 150000 spans several chunks, and
    // the last one runs past the end.
    const Read reads[] = {{&first, 65530, 12}, {&second, 3, 100}, {&first, 70000, 1}, {&second, 65535, 2},
                          {&second, 1000, 150000}, {&first, 199990, 50}};
    for (const Read &r : reads) {
        SCOPED_TRACE(r.offset);
        Bytes got(r.count);
        // What the file still holds from this offset: at 199990 only 10 of the 50 bytes exist, and
        // a short count is the right answer there, not an error.
        const size_t expected = std::min(r.count, bytes.size() - size_t(r.offset));
        ASSERT_EQ(r.stream->readAt(r.offset, got.data(), r.count), expected);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + std::ptrdiff_t(expected), bytes.begin() + std::ptrdiff_t(r.offset)));
    }
    // Windows keeps an open file's name: it is removed once all are closed.
#ifndef _WIN32
    ASSERT_EQ(std::remove(path.c_str()), 0);
#endif
    // Opened from the second stream, itself opened from the first, and where the path has just
    // been removed: the open file has to be passed along, since it can no longer be found by name.
    host::PlainStream third;
    third.openSame(second);
    uint8_t byte = 0;
    EXPECT_EQ(third.readAt(123456, &byte, 1), 1u);
    EXPECT_EQ(byte, bytes[123456]);
    EXPECT_TRUE(third.readError().empty()) << third.readError();
#ifdef _WIN32
    // Pointing a stream at empty memory makes it drop the file. All three must do so before the
    // name can be removed.
    first.openMemory(nullptr, 0);
    second.openMemory(nullptr, 0);
    third.openMemory(nullptr, 0);
    std::remove(path.c_str());
#endif
}

// A host program's own source: read in chunks as a file is, shared by the
// streams opened the same, its errors kept in its words, and refused when
// larger than the reader's offsets.
class CountingSource : public host::ByteSource {
public:
    // A negative failFrom means the source never breaks, and a negative size means the real number
    // of bytes. Any other size is merely claimed, which lets a test present a huge source without
    // holding its data.
    CountingSource(Bytes bytes, int64_t failFrom = -1, int64_t size = -1)
        : bytes_(std::move(bytes)), failFrom_(failFrom), size_(size < 0 ? int64_t(bytes_.size()) : size) {}
    int64_t size() const override { return size_; }
    // Copies what lies before the end or the breaking point and returns that count. With failFrom
    // 70000, a call for 20 bytes at 69990 copies 10 and gives a reason; without a breaking point a
    // short count is just the end of the data and the reason stays empty.
    size_t readAt(int64_t offset, uint8_t *destination, size_t count, std::string &why) const override {
        // Counted before anything else, so a call that delivers nothing counts as well.
        ++reads;
        const int64_t end = failFrom_ >= 0 ? std::min<int64_t>(failFrom_, int64_t(bytes_.size())) : int64_t(bytes_.size());
        // An offset at or past the end is caught first; end - offset would otherwise be negative
        // and turn into a huge size_t.
        const size_t got = offset >= end ? 0 : size_t(std::min<int64_t>(int64_t(count), end - offset));
        std::copy_n(bytes_.begin() + std::ptrdiff_t(offset), got, destination);
        // A reason already in the string is kept, so the first one wins.
        if (got < count && failFrom_ >= 0 && why.empty()) why = "the source broke";
        return got;
    }
    // Mutable because readAt is const in the interface it overrides.
    mutable int reads = 0;

private:
    // Must stay declared before size_: members are initialised in this order, and size_ takes its
    // default from bytes_.size() once the argument has been moved in.
    Bytes bytes_;
    int64_t failFrom_, size_;
};

TEST(HostStream, PlainStreamsOverAHostsOwnSource) {
    Bytes bytes(150000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 5 + i / 253);
    // The test keeps its own pointer to the source, so it can look at the read counter while the
    // streams use it.
    const auto source = std::make_shared<CountingSource>(bytes);
    host::PlainStream first, second;
    ASSERT_TRUE(first.openSource(source)) << first.openError();
    EXPECT_EQ(first.size(), int64_t(bytes.size()));
    EXPECT_EQ(first.memory(), nullptr);
    second.openSame(first);
    // Small reads of one chunk cost one read of the source.
    uint8_t small[16];
    // 57 reads, the last from 996 to 1011, all near the start of the data and so within one chunk.
    for (int64_t at = 100; at < 1000; at += 16) ASSERT_EQ(first.readAt(at, small, sizeof small), sizeof small);
    // Checked before the second stream reads, because both streams count on this one source.
    EXPECT_EQ(source->reads, 1);
    Bytes got(100000);
    // Covers 40000 to 139999, larger than a chunk, through the stream that was opened from the
    // first.
    ASSERT_EQ(second.readAt(40000, got.data(), got.size()), got.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 40000));
    ASSERT_EQ(second.read(small, 4), 4); // its own position: at the start, whatever first read
    EXPECT_EQ(0, std::memcmp(small, bytes.data(), 4));

    host::PlainStream broken;
    ASSERT_TRUE(broken.openSource(std::make_shared<CountingSource>(bytes, 70000)));
    // The 10 bytes before the breaking point still arrive; the failure shows in the short count
    // and in readError, which repeats the source's text.
    EXPECT_EQ(broken.readAt(69990, got.data(), 20), 10u);
    EXPECT_EQ(broken.readError(), "the source broke");

    host::PlainStream huge, none;
    // 2^31 is one more than a signed 32-bit offset can hold. The size is only claimed, the bytes
    // are still 150000, so the refusal has to come from size().
    EXPECT_FALSE(huge.openSource(std::make_shared<CountingSource>(bytes, -1, int64_t(1) << 31)));
    EXPECT_NE(huge.openError().find("too large"), std::string::npos) << huge.openError();
    EXPECT_FALSE(none.openSource(nullptr));
    EXPECT_FALSE(none.openError().empty());
}

// --------------------------------------------------------------------------
// Services

struct Services {
    // The pointer s leads into this object's own h, so h is declared first and an instance has to
    // stay where it was built. The destructor ends the services when the test leaves its scope,
    // also after a fatal assertion.
    host::HostServices h;
    SrcServices *s = &h.services;
    explicit Services(host::ServiceFaults f = {}) { host::initServices(h, f); }
    ~Services() { host::destroyServices(h); }
};

// Follows one block of each kind from creation to release, with totals, kinds and the event list
// checked on the way.
TEST(HostServices, TracksBlocksObjectsAndPalettes) {
    Services sv;
    SrcServices *s = sv.s;
    void *a = s->alloc(s, 100);
    auto *z = static_cast<uint8_t *>(s->allocZeroed(s, 3, 10));
    SrcObject *o = s->newObject(s, OBJ_FRAME);
    SrcPalette *p = s->newPalette(s, 16);
    ASSERT_TRUE(a && z && o && p);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(z[i], 0);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(o)[79], 0xA5); // unwritten fields show
    // The fill byte repeated four times, so a frame number the reader forgot to set cannot pass
    // for a plausible one.
    EXPECT_EQ(o->body.frame.frameNumber, int32_t(0xA5A5A5A5));
    EXPECT_EQ(p->count, 16);
    EXPECT_EQ(host::liveBlocks(sv.h), 4u);
    // The requested sizes add up: 100, 3 * 10 for the zeroed block, one object and a palette of 16
    // entries.
    EXPECT_EQ(host::liveBytes(sv.h), 100 + 30 + sizeof(SrcObject) + SRC_PALETTE_BYTES(16));
    EXPECT_EQ(host::objectKind(sv.h, o), OBJ_FRAME);
    EXPECT_FALSE(host::clean(sv.h)); // live blocks

    // Marks the last byte of the old block, so finding it at index 99 after the realloc shows that
    // the copy reached the old block's end.
    static_cast<uint8_t *>(a)[99] = 0x11;
    void *b = s->realloc(s, a, 200);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a); // always moves
    EXPECT_EQ(static_cast<uint8_t *>(b)[99], 0x11);
    EXPECT_EQ(host::blockSize(sv.h, b), 200u);
    // The old address is only looked up, not read: its block ended with the move.
    EXPECT_FALSE(host::isLive(sv.h, a, host::BlockKind::Block));

    EXPECT_EQ(s->free(s, b), 1);
    EXPECT_EQ(s->free(s, z), 1);
    EXPECT_EQ(s->deleteObject(s, o), 1);
    EXPECT_EQ(s->deletePalette(s, p), 1);
    EXPECT_EQ(host::liveBlocks(sv.h), 0u);
    EXPECT_TRUE(host::clean(sv.h));
    // Four creations at 0 to 3, the realloc at 4, four releases at 5 to 8. The liveness and size
    // queries in between leave no event.
    ASSERT_EQ(sv.h.events.size(), 9u);
    EXPECT_EQ(sv.h.events[0].op, host::ServiceOp::Alloc);
    EXPECT_EQ(sv.h.events[0].size, 100u);
    EXPECT_EQ(sv.h.events[1].size, 30u);
    EXPECT_EQ(sv.h.events[2].op, host::ServiceOp::NewObject);
    // For an object the size field holds its kind, and for a palette its entry count, not bytes.
    EXPECT_EQ(sv.h.events[2].size, uint64_t(OBJ_FRAME));
    EXPECT_EQ(sv.h.events[3].size, 16u);
    EXPECT_EQ(sv.h.events[4].op, host::ServiceOp::Realloc);
    EXPECT_EQ(sv.h.events[4].oldBlock, a);
    EXPECT_EQ(sv.h.events[4].block, b);
    EXPECT_EQ(sv.h.events[8].op, host::ServiceOp::DeletePalette);
    EXPECT_EQ(sv.h.events[8].block, p);
}

// Each kind of wrong release has its own counter and is refused with 0 or null instead of stopping
// the test, so several mistakes can be made in a row and counted.
TEST(HostServices, DetectsDoubleUnknownNullAndWrongKindReleasesAndLeaks) {
    Services sv;
    SrcServices *s = sv.s;
    void *a = s->alloc(s, 8);
    SrcPalette *p = s->newPalette(s, 2);
    SrcObject *o = s->newObject(s, OBJ_END);
    int local = 0;

    EXPECT_EQ(s->free(s, a), 1);
    EXPECT_EQ(s->free(s, a), 0); // double
    EXPECT_EQ(sv.h.doubleReleases, 1);
    EXPECT_EQ(s->free(s, &local), 0); // unknown
    EXPECT_EQ(sv.h.unknownReleases, 1);
    // Null goes to a counter of its own and does not add to the unknown releases.
    EXPECT_EQ(s->free(s, nullptr), 0);
    EXPECT_EQ(s->deletePalette(s, nullptr), 0);
    EXPECT_EQ(sv.h.nullReleases, 2);
    // Four mismatches follow, one for each release function and one for realloc. Both blocks must
    // still be live for this: a block already released would count as a double release.
    EXPECT_EQ(s->free(s, p), 0);                                  // palette through free
    EXPECT_EQ(s->deletePalette(s, reinterpret_cast<SrcPalette *>(o)), 0); // object through deletePalette
    EXPECT_EQ(s->deleteObject(s, reinterpret_cast<SrcObject *>(p)), 0);  // palette through deleteObject
    EXPECT_EQ(s->realloc(s, p, 40), nullptr);                      // palette through realloc
    EXPECT_EQ(sv.h.wrongKindReleases, 4);
    // The last call was the realloc of a palette, so a refused call is recorded as well, marked as
    // failed.
    EXPECT_TRUE(sv.h.events.back().failed);
    // Refused releases leave the blocks live: both are leaks now.
    EXPECT_EQ(host::liveBlocks(sv.h), 2u);
    EXPECT_TRUE(host::isLive(sv.h, p, host::BlockKind::Palette));
    EXPECT_EQ(s->deletePalette(s, p), 1);
    EXPECT_EQ(s->deleteObject(s, o), 1);
    EXPECT_EQ(host::liveBlocks(sv.h), 0u);
    // Being clean takes both no live blocks and no errors. Here nothing is live any more, yet the
    // refused releases still count; below, a single leak is enough without any error.
    EXPECT_FALSE(host::clean(sv.h)); // errors were seen

    Services leaky;
    leaky.s->alloc(leaky.s, 5);
    EXPECT_FALSE(host::clean(leaky.h)); // no error, one leak; destroyServices frees it
    EXPECT_EQ(leaky.h.doubleReleases + leaky.h.unknownReleases + leaky.h.wrongKindReleases, 0);
}

TEST(HostServices, FailsTheNthAllocationOfAnyKind) {
    host::ServiceFaults f;
    // One count runs over alloc, allocZeroed, newObject and newPalette together, starting at 1.
    // The third call fails whatever its kind, and the fourth works again.
    f.failAllocation = 3;
    Services sv(f);
    SrcServices *s = sv.s;
    void *a = s->alloc(s, 4);                // 1
    SrcObject *o = s->newObject(s, OBJ_IMAGE); // 2
    EXPECT_EQ(s->newPalette(s, 2), nullptr); // 3 fails
    SrcPalette *p = s->newPalette(s, 2);     // 4
    void *z = s->allocZeroed(s, 1, 4);       // 5
    ASSERT_TRUE(a && o && p && z);
    // The failed call is part of the count: five calls, four blocks.
    EXPECT_EQ(sv.h.allocations, 5);
    EXPECT_TRUE(sv.h.events[2].failed);
    // From here the image owns the palette, and the test must not delete it separately, or it
    // would be released twice.
    o->body.image.palette = p;
    EXPECT_TRUE(host::releaseObject(sv.h, o)); // takes its palette along
    s->free(s, a);
    s->free(s, z);
    EXPECT_TRUE(host::clean(sv.h));
    // Counting from the end, the frees of z and a come last, so the palette's release stands two
    // places before them, ahead of the object's own.
    EXPECT_EQ(sv.h.events[sv.h.events.size() - 4].op, host::ServiceOp::ReleasePalette);

    host::ServiceFaults all;
    all.failAllocation = 2;
    // Turns the single failure into a lasting one: the first allocation works, and every kind
    // fails from the second on.
    all.failAllFrom = true;
    Services sv2(all);
    // The same pointer now leads to the second set of services, so the calls below must be checked
    // against sv2.
    s = sv2.s;
    void *first = s->alloc(s, 4);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(s->allocZeroed(s, 1, 4), nullptr);
    EXPECT_EQ(s->newObject(s, OBJ_END), nullptr);
    EXPECT_EQ(s->newPalette(s, 256), nullptr);
    EXPECT_EQ(s->alloc(s, 1), nullptr);
    // A failed realloc releases the old block itself (host.h).
    EXPECT_EQ(s->realloc(s, first, 8), nullptr);
    EXPECT_EQ(sv2.h.events.back().oldBlock, first);
    EXPECT_TRUE(sv2.h.events.back().failed);
    EXPECT_EQ(host::liveBlocks(sv2.h), 0u);
    // Injected failures are not errors of the caller, so the services stay clean until the double
    // release that follows.
    EXPECT_TRUE(host::clean(sv2.h));
    EXPECT_EQ(s->free(s, first), 0); // it is gone: a double release
    EXPECT_EQ(sv2.h.doubleReleases, 1);
}

// Covers what happens when an object and its palette disagree about being alive, and when the
// host's own bytes in an object change.
TEST(HostServices, ReleaseObjectChecksOwnershipAndHostBytes) {
    Services sv;
    SrcServices *s = sv.s;
    SrcObject *image = s->newObject(s, OBJ_IMAGE);
    SrcPalette *p = s->newPalette(s, 2);
    image->body.image.palette = p;
    EXPECT_EQ(s->deletePalette(s, p), 1);         // palette gone before the object
    // False reports the dead palette, but the object is released all the same. That is why the
    // repeat call below raises the double count from 1 to 2.
    EXPECT_FALSE(host::releaseObject(sv.h, image)); // its palette is no longer live
    EXPECT_EQ(sv.h.doubleReleases, 1);
    EXPECT_FALSE(host::releaseObject(sv.h, image)); // the object is gone too
    EXPECT_EQ(sv.h.doubleReleases, 2);

    SrcObject *frame = s->newObject(s, OBJ_FRAME);
    frame->hostReserved[0] = nullptr; // the reader must not touch bytes 0-15
    // The release itself succeeds; the changed host bytes show only in objectHeaderDamaged and in
    // clean, so a test that looks at the return value alone would miss them.
    EXPECT_TRUE(host::releaseObject(sv.h, frame));
    EXPECT_EQ(sv.h.objectHeaderDamaged, 1);
    EXPECT_EQ(host::liveBlocks(sv.h), 0u);
    EXPECT_FALSE(host::clean(sv.h));
}

// --------------------------------------------------------------------------
// Driver

TEST(HostDriver, TakesATwoByTwoFrame) {
    // Rows 0 1 and 1 0: swapped rows or swapped pixels would both change the picture.
    const Bytes gif = framesGif(2, 2, {{0, 1, 1, 0}});
    const host::DriveResult r = host::drive(gif);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.info.screenWidth, 2);
    EXPECT_EQ(r.info.screenHeight, 2);
    EXPECT_EQ(r.info.frameCount, 1);
    // The first image arrives without an OBJ_FRAME before it; that object appears only between
    // images, as the two-frame test shows.
    EXPECT_EQ(r.objectKinds, (std::vector<int32_t>{OBJ_IMAGE, OBJ_END}));
    ASSERT_EQ(r.frames.size(), 1u);
    const host::DrivenFrame &f = r.frames[0];
    EXPECT_EQ(f.frameNumber, 1);
    EXPECT_EQ(f.left, 0);
    EXPECT_EQ(f.top, 0);
    EXPECT_EQ(f.right, 2);
    EXPECT_EQ(f.bottom, 2);
    EXPECT_EQ(f.width, 2);
    EXPECT_EQ(f.height, 2);
    // Four colours come out at 4 bits per pixel, so a row of 2 pixels fills exactly 1 byte and the
    // palette has 16 entries, of 3 bytes each in the 48 collected.
    EXPECT_EQ(f.bitsPerPixel, 4);
    EXPECT_EQ(f.rowBytes, 1);
    EXPECT_EQ(f.layout, 1);
    EXPECT_EQ(f.paletteKind, PALETTE_COLOR);
    EXPECT_EQ(f.paletteEntries, 16);
    ASSERT_EQ(f.palette.size(), 48u);
    const gifw::Rgb second = gifw::testPalette(4)[1];
    // Entry 1 occupies bytes 3 to 5, in the order red, green, blue.
    EXPECT_EQ(Bytes(f.palette.begin() + 3, f.palette.begin() + 6), (Bytes{second.r, second.g, second.b}));
    EXPECT_EQ(f.rowOrder, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(f.pixels(), (Bytes{0, 1, 1, 0}));
    safety::expectSafeRun(r);
    EXPECT_EQ(r.streamCounters.firstReadPosition, 0);
    EXPECT_EQ(r.streamCounters.prepareCalls, 1);
    EXPECT_EQ(r.streamCounters.finishCalls, 1);
    // The GIF header (6 bytes) and the logical screen descriptor (7) make 13, so more than that
    // means the reader went on into the data behind them.
    EXPECT_GT(r.streamBytes, 13);
    EXPECT_FALSE(r.events.empty());
}

// Four runs of the driver: straight through, with a selection, with a broken signature and with a
// prepare that fails. Each has to pass the safe-run checks, the refused ones too.
TEST(HostDriver, TwoFramesSelectionAndRefusal) {
    const Bytes gif = framesGif(2, 2, {{0, 1, 1, 0}, {3, 2, 2, 3}});
    host::DriveResult r = host::drive(gif);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.objectKinds, (std::vector<int32_t>{OBJ_IMAGE, OBJ_FRAME, OBJ_IMAGE, OBJ_END}));
    ASSERT_EQ(r.frames.size(), 2u);
    EXPECT_EQ(r.frames[1].frameNumber, 2);
    EXPECT_EQ(r.frames[1].pixels(), (Bytes{3, 2, 2, 3}));
    safety::expectSafeRun(r);

    host::DriveOptions again;
    // Image 1 comes twice, then the frame object and image 2 follow as usual, which makes three
    // frames numbered 1, 1 and 2. No OBJ_FRAME precedes the repeated image.
    again.selectFrame = 1; // after image 1, back to frame 1
    r = host::drive(gif, again);
    EXPECT_EQ(r.selectResult, 1);
    EXPECT_EQ(r.objectKinds, (std::vector<int32_t>{OBJ_IMAGE, OBJ_IMAGE, OBJ_FRAME, OBJ_IMAGE, OBJ_END}));
    ASSERT_EQ(r.frames.size(), 3u);
    EXPECT_EQ(r.frames[1].frameNumber, 1);
    EXPECT_EQ(r.frames[1].pixels(), (Bytes{0, 1, 1, 0}));
    safety::expectSafeRun(r);

    // The third letter spoils the signature; after it come a 2 x 2 screen descriptor without a
    // palette and the trailer byte 0x3B.
    const Bytes notGif{'G', 'I', 'X', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0, 0x3B};
    r = host::drive(notGif);
    EXPECT_FALSE(r.opened);
    EXPECT_TRUE(r.objectKinds.empty());
    safety::expectSafeRun(r);

    host::DriveOptions noPrepare;
    // The GIF is the good one from above, so the refusal comes from prepare alone. Nothing may be
    // read after it, and finish is not called for a prepare that failed.
    noPrepare.streamFaults.prepareFails = true;
    r = host::drive(gif, noPrepare);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.streamCounters.reads, 0);
    EXPECT_EQ(r.streamCounters.finishCalls, 0);
    safety::expectSafeRun(r);
}

// Fills a DrivenFrame by hand, without any GIF, so the unpacking in pixels() is tested apart from
// the reader.
TEST(HostDriver, UnpacksOneFourAndEightBitRows) {
    host::DrivenFrame f;
    f.width = 10;
    f.height = 1;
    f.bitsPerPixel = 1;
    f.rowBytes = 2;
    // The highest bit is the leftmost pixel: 0xA5 is 10100101, and 0x40 adds 0 and 1. The row's
    // last 6 bits are padding and must not come out as pixels.
    f.packed = {0xA5, 0x40};
    EXPECT_EQ(f.pixels(), (Bytes{1, 0, 1, 0, 0, 1, 0, 1, 0, 1}));
    f.width = 3;
    f.bitsPerPixel = 4;
    // The high half comes first: 0x1F gives 1 and 15, 0x70 gives 7, and its low half is padding.
    // rowBytes is still 2 from the case before, which is what 3 pixels of 4 bits need.
    f.packed = {0x1F, 0x70};
    EXPECT_EQ(f.pixels(), (Bytes{1, 15, 7}));
    f.width = 2;
    f.height = 2;
    f.bitsPerPixel = 8;
    f.rowBytes = 3;
    // Two rows of 3 bytes for a width of 2: the third byte of each is padding, so the second row
    // must start at rowBytes, not at the width.
    f.packed = {9, 8, host::UNWRITTEN_ROW_BYTE, 7, 6, host::UNWRITTEN_ROW_BYTE};
    EXPECT_EQ(f.pixels(), (Bytes{9, 8, 7, 6}));
}

} // namespace
