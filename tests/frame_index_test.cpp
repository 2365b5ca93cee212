// The frame index: where each frame lies, what ends the walk, and which
// failures refuse the stream or keep the frames seen so far.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/reader_fixture.h"

namespace {

using fixture::twoFrameGif;
using fixture::OpenedSource;
using gifw::Bytes;
using gifw::GifBuilder;

// The position after each separator is what a selection seeks to.
TEST(FrameIndex, RecordsThePositionAfterEachSeparator) {
    // 13 + 768 bytes come before the first separator, at byte 781.
    GifBuilder b;
    b.start(3, 1, gifw::testPalette(256));
    gifw::Frame f;
    f.width = 3;
    f.pixels = {1, 2, 3};
    b.frame(f).comment("x");
    const size_t second = b.bytes().size();
    b.frame(f).trailer();
    std::vector<std::string> log;
    OpenedSource s(b.build(), {}, {}, 0, &log);
    ASSERT_TRUE(s.opened());
    ASSERT_EQ(s.info.frameCount, 2);
    EXPECT_EQ(s.bytes[781], 0x2C);
    EXPECT_EQ(s.bytes[second], 0x2C);
    EXPECT_EQ(std::count(log.begin(), log.end(), "seek 782,0"), 1); // frame 1, selected by the start
    ASSERT_EQ(s.header->selectFrame(s.header, 2), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "seek " + std::to_string(second + 1) + ",0"), 1);
}

// Where the stream ends, or what stands where an introducer is due, decides
// how many frames are kept.
TEST(FrameIndex, EndOfStreamAndStrayBytes) {
    const Bytes image = [] {
        GifBuilder b;
        gifw::Frame f;
        f.width = 2;
        f.pixels = {0, 1};
        f.blockSize = 1; // several sub-blocks to cut inside
        b.frame(f);
        return b.build();
    }();
    const Bytes extension = GifBuilder().comment("hello").build();
    const Bytes head = GifBuilder().start(2, 1, gifw::testPalette(2)).build();
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    auto cut = [](Bytes b, size_t drop) { b.resize(b.size() - drop); return b; };
    struct Case {
        const char *name;
        Bytes bytes;
        int frames; // 0: refused
    } cases[] = {
        {"no trailer", join({head, image, image}), 2},
        {"cut inside second image's data", join({head, image, cut(image, 3)}), 2},
        {"cut right after second image's code size", join({head, image, cut(image, image.size() - 12)}), 2},
        {"cut inside an extension", join({head, image, cut(extension, 2)}), 0},
        {"cut after an extension's terminator", join({head, image, extension}), 0},
        {"zero byte as introducer", join({head, image, image, Bytes{0x00}, image, Bytes{0x3B}}), 2},
        {"trailer first", join({head, Bytes{0x3B}, image}), 0},
        {"cut inside a descriptor", join({head, image, Bytes{0x2C, 0, 0}}), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenedSource s(c.bytes);
        if (c.frames == 0) {
            EXPECT_FALSE(s.opened());
            EXPECT_TRUE(host::clean(s.services));
        } else {
            EXPECT_TRUE(s.opened());
            EXPECT_EQ(s.info.frameCount, c.frames);
        }
    }
}

TEST(FrameIndex, StopsReadingAtAStrayByte) {
    Bytes gif = twoFrameGif();
    gif.pop_back(); // the trailer
    const size_t stray = gif.size();
    gif.push_back(0x00);
    gif.resize(gif.size() + 1000, 0x21);
    // The scan stops at the stray byte: the start delivers as many bytes as
    // for the file cut right after it.
    OpenedSource whole(gif);
    ASSERT_TRUE(whole.opened());
    EXPECT_EQ(whole.info.frameCount, 2);
    OpenedSource cut(Bytes(gif.begin(), gif.begin() + long(stray + 1)));
    ASSERT_TRUE(cut.opened());
    EXPECT_EQ(whole.stream.counters.bytesDelivered, cut.stream.counters.bytesDelivered);
}

TEST(FrameIndex, ExtensionsChangeNothing) {
    gifw::Frame f;
    f.width = 3;
    f.height = 2;
    f.pixels = {0, 1, 2, 3, 0, 1};
    const Bytes plain = GifBuilder().start(3, 2, gifw::testPalette(4)).frame(f).trailer().build();
    const Bytes withExtensions = GifBuilder()
                                     .start(3, 2, gifw::testPalette(4))
                                     .extension(0xFF, {Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, Bytes{1, 0, 0}})
                                     .graphicControl(5, 1)
                                     .comment("comment")
                                     .extension(0x01, {Bytes(12, 0), Bytes{'t', 'e', 'x', 't'}})
                                     .frame(f)
                                     .trailer()
                                     .build();
    const host::DriveResult a = host::drive(plain);
    const host::DriveResult b = host::drive(withExtensions);
    ASSERT_TRUE(a.opened && b.opened);
    ASSERT_EQ(a.frames.size(), 1u);
    ASSERT_EQ(b.frames.size(), 1u);
    EXPECT_EQ(a.frames[0].packed, b.frames[0].packed);
    EXPECT_EQ(a.frames[0].pixels(), f.pixels);
}

// A stream whose seek number `failing` (from 0) fails, and only that one.
struct OneSeekFails {
    host::HostStream host; // must stay first: the reader sees its SrcStream
    int64_t failing = -1;
    int64_t seeks = 0;
    int32_t(QXGIF_CALL *seek)(SrcStream *, int32_t, int32_t) = nullptr;
};

int32_t QXGIF_CALL seekUnlessFailing(SrcStream *stream, int32_t offset, int32_t origin) {
    auto *s = reinterpret_cast<OneSeekFails *>(stream);
    if (s->seeks++ == s->failing) return 0;
    return s->seek(stream, offset, origin);
}

// The frames a start keeps (0: refused) when one seek or one allocation fails.
int32_t framesKept(const Bytes &gif, int64_t failingSeek, int64_t failingAllocation) {
    OneSeekFails stream;
    host::initMemoryStream(stream.host, gif.data(), gif.size());
    stream.failing = failingSeek;
    stream.seek = stream.host.stream.seek;
    stream.host.stream.seek = seekUnlessFailing;
    host::HostServices services;
    host::ServiceFaults faults;
    faults.failAllocation = failingAllocation;
    host::initServices(services, faults);
    SrcInfo info{};
    info.services = &services.services;
    GIFsrcHeader *header = startSrcGIF(&stream.host.stream, &info);
    const int32_t frames = header != nullptr ? info.frameCount : 0;
    if (header != nullptr) shutDownGIFsrc(header);
    EXPECT_TRUE(host::clean(services));
    host::destroyServices(services);
    return frames;
}

TEST(FrameIndex, FailuresRefuseOrKeepTheFramesSoFar) {
    gifw::Frame local;
    local.width = 2;
    local.pixels = {0, 1};
    local.localTable = gifw::testPalette(2);
    const Bytes gif = GifBuilder().start(2, 1, gifw::testPalette(2)).comment("c").frame(local).frame(local).trailer().build();
    // Seeks of the scan in order: comment block, frame 1 table, frame 1 data,
    // frame 2 table, frame 2 data; then frame 1's selection. Allocations:
    // the record, the two work blocks, the global palette, then the frame
    // table and one realloc per frame.
    struct Case {
        const char *name;
        int64_t failingSeek;
        int64_t failingAllocation;
        int32_t frames; // 0: refused
    } cases[] = {
        {"clean", -1, -1, 2},
        {"extension skip fails", 0, -1, 0},
        {"local table skip fails", 1, -1, 0},
        {"first frame's data skip fails", 2, -1, 1},
        {"second frame's table skip fails", 3, -1, 0},
        {"second frame's data skip fails", 4, -1, 2},
        {"frame 1's selection seek fails", 5, -1, 0},
        {"table alloc fails", -1, 5, 0},
        {"first realloc fails", -1, 6, 0},
        {"second realloc fails", -1, 7, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(framesKept(gif, c.failingSeek, c.failingAllocation), c.frames);
    }
}

} // namespace
