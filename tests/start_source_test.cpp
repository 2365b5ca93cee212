// Opening a source: signature, screen size, global table, frame index, and
// what a refused or shut-down source leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/reader_fixture.h"

namespace {

using fixture::OpenedSource;
using gifw::Bytes;
using gifw::GifBuilder;

Bytes twoFrameGif() {
    GifBuilder b;
    b.start(4, 2, gifw::testPalette(4));
    gifw::Frame f;
    f.width = 4;
    f.height = 2;
    f.pixels = fixture::rampPixels(8, 4);
    b.frame(f).graphicControl(10).frame(f).trailer();
    return b.build();
}

bool infoBytesUntouched(const SrcInfo &info, size_t from, size_t to) {
    const auto *p = reinterpret_cast<const uint8_t *>(&info);
    for (size_t i = from; i < to; ++i)
        if (p[i] != fixture::INFO_PATTERN) return false;
    return true;
}

TEST(StartSource, AnyVersionAfterTheSignatureIsAccepted) {
    GifBuilder b;
    b.header("GIFxyz").screen(1, 1);
    gifw::Frame f;
    f.localTable = gifw::testPalette(2);
    f.pixels = {1};
    b.frame(f).trailer();
    OpenedSource s(b.build());
    ASSERT_TRUE(s.opened());
    EXPECT_EQ(s.header->signature, GIFSRC_SIGNATURE);
}

TEST(StartSource, RefusedStreamsLeaveNothingAllocatedAndInfoUntouched) {
    const Bytes good = twoFrameGif();
    struct Case {
        const char *name;
        Bytes bytes;
    } cases[] = {
        {"short header", Bytes(good.begin(), good.begin() + 12)},
        {"not GIF", [&] { Bytes b = good; b[2] = 'X'; return b; }()},
        {"empty", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenedSource s(c.bytes);
        EXPECT_FALSE(s.opened());
        EXPECT_TRUE(infoBytesUntouched(s.info, 0, offsetof(SrcInfo, padFlag)));
        EXPECT_TRUE(infoBytesUntouched(s.info, offsetof(SrcInfo, infoMode), offsetof(SrcInfo, services)));
        EXPECT_TRUE(host::clean(s.services));
    }
}

// A screen `size` pixels wide and as high (96 high for width 0).
void expectScreenSize(uint16_t size, double inches) {
    GifBuilder b;
    b.start(size, uint16_t(size == 0 ? 96 : size), gifw::testPalette(2));
    gifw::Frame f;
    f.pixels = {0};
    b.frame(f).trailer();
    OpenedSource s(b.build());
    ASSERT_TRUE(s.opened());
    EXPECT_EQ(s.info.screenWidth, size);
    EXPECT_EQ(s.info.widthInches, inches); // exact: the product, not a quotient
    EXPECT_EQ(s.info.heightInches, size == 0 ? 1.0 : inches);
}

TEST(StartSource, ReportsScreenSizeInPixelsAndInchesAsProducts) {
    const struct {
        uint16_t size;
        double inches;
    } cases[] = {{96, 1.0}, {100, 1.0416666666666665}, {640, 6.666666666666666}, {0, 0.0}, {65535, 65535 * (1.0 / 96.0)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.size);
        expectScreenSize(c.size, c.inches);
    }
}

TEST(StartSource, WritesEveryInfoResultOnSuccess) {
    OpenedSource s(twoFrameGif());
    ASSERT_TRUE(s.opened());
    EXPECT_EQ(s.info.infoKind, 8);
    EXPECT_EQ(s.info.infoMode, 2);
    EXPECT_EQ(s.info.zeroWordA, 0);
    EXPECT_EQ(s.info.zeroWordB, 0);
    EXPECT_EQ(s.info.screenWidth, 4);
    EXPECT_EQ(s.info.screenHeight, 2);
    EXPECT_EQ(s.info.frameCount, 2);
    EXPECT_EQ(s.info.paletteKind, PALETTE_COLOR);
    // Bytes the reader does not own stay as the host left them.
    EXPECT_TRUE(infoBytesUntouched(s.info, 0, 8));
    EXPECT_TRUE(infoBytesUntouched(s.info, 20, 24));
    EXPECT_TRUE(infoBytesUntouched(s.info, 40, 56));
    EXPECT_TRUE(infoBytesUntouched(s.info, 72, 88));
    EXPECT_TRUE(infoBytesUntouched(s.info, 92, 96));
    EXPECT_TRUE(infoBytesUntouched(s.info, 100, 116));

    EXPECT_EQ(s.source()->hostContext, 0x1234ABCDu);
    EXPECT_EQ(s.header->stream, &s.stream.stream);
    EXPECT_EQ(s.header->info, &s.info);
    EXPECT_EQ(s.header->getObject, &getGIFobject);
    EXPECT_EQ(s.header->shutDown, &shutDownGIFsrc);
    EXPECT_NE(s.header->selectFrame, nullptr);
    EXPECT_EQ(s.header->reserved24, 0);
    EXPECT_EQ(s.header->reserved28, 0);
    EXPECT_EQ(s.stream.counters.firstReadPosition, 0);
}

TEST(StartSource, NoFrameRefusesAfterWritingScreenAndMode) {
    GifBuilder b;
    b.start(5, 7, gifw::testPalette(4)).trailer();
    OpenedSource s(b.build());
    EXPECT_FALSE(s.opened());
    EXPECT_EQ(s.info.screenWidth, 5);
    EXPECT_EQ(s.info.infoKind, 8);
    EXPECT_EQ(s.info.infoMode, 2);
    EXPECT_TRUE(infoBytesUntouched(s.info, 88, 92));
    EXPECT_TRUE(infoBytesUntouched(s.info, 96, 100));
    EXPECT_TRUE(host::clean(s.services));
}

TEST(StartSource, ShortGlobalTableRefusesAfterScreenSize) {
    Bytes gif = twoFrameGif();
    gif.resize(13 + 5);
    OpenedSource s(gif);
    EXPECT_FALSE(s.opened());
    EXPECT_EQ(s.info.screenWidth, 4);
    EXPECT_TRUE(infoBytesUntouched(s.info, 8, 12));
    EXPECT_TRUE(host::clean(s.services));
}

TEST(StartSource, SizeFieldCountsWithoutGlobalTable) {
    GifBuilder b;
    b.header().screen(2, 2, 0x07); // size field 7, no table flag
    gifw::Frame f;
    f.width = 2;
    f.height = 2;
    f.pixels = {0, 1, 2, 3};
    b.frame(f).trailer();
    OpenedSource s(b.build());
    ASSERT_TRUE(s.opened());
    EXPECT_EQ(s.source()->globalBits, 8);
    EXPECT_EQ(s.source()->globalPalette, nullptr);
    EXPECT_EQ(s.info.paletteKind, PALETTE_GRAY);
}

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
    OpenedSource s(b.build());
    ASSERT_TRUE(s.opened());
    ASSERT_EQ(s.source()->frameCount, 2);
    EXPECT_EQ(s.bytes[781], 0x2C);
    EXPECT_EQ(s.source()->frameOffsets[0], 782u);
    EXPECT_EQ(s.source()->frameOffsets[1], second + 1);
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

TEST(StartSource, PrepareRefusalAndMissingServices) {
    host::StreamFaults refuse;
    refuse.prepareFails = true;
    OpenedSource s(twoFrameGif(), refuse);
    EXPECT_FALSE(s.opened());
    EXPECT_EQ(s.stream.counters.prepareCalls, 1);
    EXPECT_EQ(s.stream.counters.reads, 0);
    EXPECT_EQ(s.stream.counters.finishCalls, 0);
    EXPECT_TRUE(host::clean(s.services));

    host::StreamFaults noPrepare;
    noPrepare.noPrepare = true;
    OpenedSource t(twoFrameGif(), noPrepare);
    EXPECT_TRUE(t.opened());

    host::HostStream stream;
    const Bytes gif = twoFrameGif();
    host::initMemoryStream(stream, gif.data(), gif.size());
    SrcInfo info{};
    info.services = nullptr;
    EXPECT_EQ(startSrcGIF(&stream.stream, &info), nullptr);
    EXPECT_EQ(stream.counters.reads, 0);
}

// The releases a source makes, in order.
std::vector<host::ServiceOp> releases(const host::HostServices &h, size_t fromEvent) {
    std::vector<host::ServiceOp> out;
    for (size_t i = fromEvent; i < h.events.size(); ++i) {
        const host::ServiceEvent &e = h.events[i];
        if (e.op == host::ServiceOp::Free || e.op == host::ServiceOp::DeletePalette) out.push_back(e.op);
    }
    return out;
}

struct FinishProbe {
    host::HostStream host; // must stay first: the reader sees its SrcStream
    const GIFsrcHeader *source = nullptr;
    int32_t signatureAtFinish = -1;
    size_t releasesBeforeFinish = 0;
    const host::HostServices *services = nullptr;
};

int32_t QXGIF_CALL probeFinish(SrcStream *stream) {
    auto *probe = reinterpret_cast<FinishProbe *>(stream);
    probe->signatureAtFinish = probe->source->signature;
    probe->releasesBeforeFinish = releases(*probe->services, 0).size();
    probe->host.counters.finishCalls += 1;
    return 1;
}

TEST(ShutDown, FinishesTheStreamThenReleasesInOrderRecordLast) {
    const Bytes gif = twoFrameGif();
    FinishProbe probe;
    host::initMemoryStream(probe.host, gif.data(), gif.size());
    probe.host.stream.finish = probeFinish;
    host::HostServices services;
    host::initServices(services);
    probe.services = &services;
    SrcInfo info{};
    info.services = &services.services;
    GIFsrcHeader *header = startSrcGIF(&probe.host.stream, &info);
    ASSERT_NE(header, nullptr);
    probe.source = header;
    const qxgif::GIFsrc *source = qxgif::asSource(header);
    const std::vector<const void *> expectedOrder = {source->ioBuffer, source->lzwArea, source->globalPalette,
                                                     source->framePalette, source->frameOffsets, source};
    const size_t before = services.events.size();
    shutDownGIFsrc(header);

    EXPECT_EQ(probe.host.counters.finishCalls, 1);
    EXPECT_EQ(probe.signatureAtFinish, 0);
    EXPECT_EQ(probe.releasesBeforeFinish, 0u);
    std::vector<const void *> order;
    for (size_t i = before; i < services.events.size(); ++i) order.push_back(services.events[i].block);
    EXPECT_EQ(order, expectedOrder);
    EXPECT_EQ(releases(services, before),
              (std::vector<host::ServiceOp>{host::ServiceOp::Free, host::ServiceOp::Free, host::ServiceOp::DeletePalette,
                                            host::ServiceOp::DeletePalette, host::ServiceOp::Free, host::ServiceOp::Free}));
    EXPECT_TRUE(host::clean(services));
    host::destroyServices(services);
}

// Whatever step of the start fails, the blocks go back in one order:
// ioBuffer, lzwArea, global palette, frame palette, offsets table, record.
TEST(StartSource, FailedStartReleasesInTheFixedOrder) {
    gifw::Frame f;
    f.width = 2;
    f.pixels = {0, 1};
    f.localTable = gifw::testPalette(4);
    const Bytes gif = GifBuilder().start(2, 1, gifw::testPalette(4)).frame(f).trailer().build();
    bool sawAllSix = false;
    for (size_t cut = 0; cut <= gif.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut after " << cut << " bytes");
        host::StreamFaults faults;
        faults.cutAfter = int64_t(cut);
        OpenedSource s(gif, faults);
        if (s.opened()) continue;
        // Rank each release by the allocation that made the block.
        std::vector<int> ranks;
        int palettes = 0;
        std::vector<std::pair<const void *, int>> made;
        for (const host::ServiceEvent &e : s.services.events) {
            if (e.failed) continue;
            if (e.op == host::ServiceOp::AllocZeroed) made.push_back({e.block, 5});
            if (e.op == host::ServiceOp::Alloc && e.size == qxgif::IO_BUFFER_BYTES) made.push_back({e.block, 0});
            if (e.op == host::ServiceOp::Alloc && e.size == qxgif::LZW_AREA_BYTES) made.push_back({e.block, 1});
            if ((e.op == host::ServiceOp::Alloc && e.size == 4) || e.op == host::ServiceOp::Realloc) made.push_back({e.block, 4});
            if (e.op == host::ServiceOp::NewPalette) made.push_back({e.block, 2 + palettes++});
            if (e.op == host::ServiceOp::Free || e.op == host::ServiceOp::DeletePalette) {
                for (auto it = made.rbegin(); it != made.rend(); ++it)
                    if (it->first == e.block) {
                        ranks.push_back(it->second);
                        break;
                    }
            }
        }
        for (size_t i = 1; i < ranks.size(); ++i) EXPECT_LT(ranks[i - 1], ranks[i]);
        if (ranks.size() == 6) sawAllSix = true;
        EXPECT_EQ(s.stream.counters.finishCalls, 0);
        EXPECT_TRUE(host::clean(s.services));
    }
    EXPECT_TRUE(sawAllSix);
}

// Allocation and seek failures during the frame index, on the scan alone.
struct ScanOutcome {
    int32_t frameCount;
    bool tableHeld;
};

ScanOutcome scanWith(const Bytes &gif, size_t scanFrom, host::StreamFaults streamFaults,
                     host::ServiceFaults serviceFaults) {
    host::HostStream stream;
    host::initMemoryStream(stream, gif.data(), gif.size(), streamFaults);
    stream.position = int64_t(scanFrom);
    host::HostServices services;
    host::initServices(services, serviceFaults);
    std::vector<uint8_t> io(qxgif::IO_BUFFER_BYTES);
    qxgif::GIFsrc source{};
    source.services = &services.services;
    source.header.stream = &stream.stream;
    source.ioBuffer = io.data();
    qxgif::scanGIFframes(&source);
    const ScanOutcome outcome{source.frameCount, source.frameOffsets != nullptr};
    if (source.frameOffsets != nullptr) services.services.free(&services.services, source.frameOffsets);
    EXPECT_TRUE(host::clean(services));
    host::destroyServices(services);
    return outcome;
}

TEST(FrameIndex, FailuresRefuseOrKeepTheFramesSoFar) {
    gifw::Frame local;
    local.width = 2;
    local.pixels = {0, 1};
    local.localTable = gifw::testPalette(2);
    const Bytes gif = GifBuilder().start(2, 1, gifw::testPalette(2)).comment("c").frame(local).frame(local).trailer().build();
    const size_t scanFrom = 13 + 6;
    // Seeks of the scan in order: comment block, frame 1 table, frame 1 data,
    // frame 2 table, frame 2 data. Allocations: the table, then one realloc
    // per frame.
    struct Case {
        const char *name;
        int64_t failSeekAfter;
        int64_t failAllocation;
        ScanOutcome expected;
    } cases[] = {
        {"clean", -1, -1, {2, true}},
        {"extension skip fails", 0, -1, {0, true}},
        {"local table skip fails", 1, -1, {0, true}},
        {"first frame's data skip fails", 2, -1, {1, true}},
        {"second frame's table skip fails", 3, -1, {0, true}},
        {"second frame's data skip fails", 4, -1, {2, true}},
        {"table alloc fails", -1, 1, {0, false}},
        {"second realloc fails", -1, 3, {0, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host::StreamFaults streamFaults;
        streamFaults.failSeekAfter = c.failSeekAfter;
        host::ServiceFaults serviceFaults;
        serviceFaults.failAllocation = c.failAllocation;
        const ScanOutcome got = scanWith(gif, scanFrom, streamFaults, serviceFaults);
        EXPECT_EQ(got.frameCount, c.expected.frameCount);
        EXPECT_EQ(got.tableHeld, c.expected.tableHeld);
    }
}

} // namespace
