// Shutting a source down, and the releases of a refused start: the stream's
// finish first, then every block in one fixed order, the record last.
#include <gtest/gtest.h>

#include <vector>

#include "support/reader_fixture.h"

namespace {

using fixture::twoFrameGif;
using fixture::OpenedSource;
using gifw::Bytes;
using gifw::GifBuilder;

// The work blocks' sizes as the host is asked for them.
constexpr uint64_t IO_BUFFER_BYTES = 20992;
// The tests recognise the work blocks by exact allocation size. If a size here stops matching the
// request, the first test compares a null pointer and the second cannot reach six ranked releases.
constexpr uint64_t LZW_AREA_BYTES = 35856;

// The releases a source makes, in order.
std::vector<host::ServiceOp> releases(const host::HostServices &h, size_t fromEvent) {
    std::vector<host::ServiceOp> out;
    for (size_t i = fromEvent; i < h.events.size(); ++i) {
        const host::ServiceEvent &e = h.events[i];
        // Other events are skipped, so the result's length is also the number of releases, which
        // probeFinish relies on.
        if (e.op == host::ServiceOp::Free || e.op == host::ServiceOp::DeletePalette) out.push_back(e.op);
    }
    return out;
}

// The finish callback is handed just the stream pointer, so the probe wraps the stream and carries
// what the callback needs to inspect the source and the host's event log at that moment.
struct FinishProbe {
    host::HostStream host; // must stay first: the reader sees its SrcStream
    const GIFsrcHeader *source = nullptr;
    // Starts at -1 so that a finish that was not called cannot pass for the expected signature of
    // 0.
    int32_t signatureAtFinish = -1;
    size_t releasesBeforeFinish = 0;
    const host::HostServices *services = nullptr;
};

int32_t QXGIF_CALL probeFinish(SrcStream *stream) {
    auto *probe = reinterpret_cast<FinishProbe *>(stream);
    probe->signatureAtFinish = probe->source->signature;
    // Counting from event 0 takes in the start as well, so the expected zero also says that the
    // successful start gave nothing back.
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
    // Must be set before the shutdown, because probeFinish reads the signature through it.
    probe.source = header;
    // The blocks the start made, by the calls that made them.
    const void *record = nullptr, *ioBuffer = nullptr, *lzwArea = nullptr, *table = nullptr;
    std::vector<const void *> palettes;
    // Later matches overwrite earlier ones, so table ends as the block of the last Realloc, while
    // palettes keeps each one in order of creation.
    for (const host::ServiceEvent &e : services.events) {
        if (e.op == host::ServiceOp::AllocZeroed) record = e.block;
        if (e.op == host::ServiceOp::Alloc && e.size == IO_BUFFER_BYTES) ioBuffer = e.block;
        if (e.op == host::ServiceOp::Alloc && e.size == LZW_AREA_BYTES) lzwArea = e.block;
        if (e.op == host::ServiceOp::Realloc) table = e.block;
        if (e.op == host::ServiceOp::NewPalette) palettes.push_back(e.block);
    }
    EXPECT_EQ(record, header);
    ASSERT_EQ(palettes.size(), 2u); // the global palette, frame 1's
    const std::vector<const void *> expectedOrder = {ioBuffer, lzwArea, palettes[0], palettes[1], table, record};
    const size_t before = services.events.size();
    shutDownGIFsrc(header);

    EXPECT_EQ(probe.host.counters.finishCalls, 1);
    EXPECT_EQ(probe.signatureAtFinish, 0);
    EXPECT_EQ(probe.releasesBeforeFinish, 0u);
    std::vector<const void *> order;
    // Takes every event from here on, not just releases, so an allocation made during shutdown
    // would also break the comparison.
    for (size_t i = before; i < services.events.size(); ++i) order.push_back(services.events[i].block);
    EXPECT_EQ(order, expectedOrder);
    // Addresses alone do not show which service took a block back: palettes must go through
    // DeletePalette, the other four through Free.
    EXPECT_EQ(releases(services, before),
              (std::vector<host::ServiceOp>{host::ServiceOp::Free, host::ServiceOp::Free, host::ServiceOp::DeletePalette,
                                            host::ServiceOp::DeletePalette, host::ServiceOp::Free, host::ServiceOp::Free}));
    EXPECT_TRUE(host::clean(services));
    host::destroyServices(services);
}

// Whatever step of the start fails, the blocks go back in one order:
// ioBuffer, lzwArea, global palette, frame palette, offsets table, record.
TEST(ShutDown, FailedStartReleasesInTheSameOrder) {
    gifw::Frame f;
    f.width = 2;
    f.pixels = {0, 1};
    f.localTable = gifw::testPalette(4);
    const Bytes gif = GifBuilder().start(2, 1, gifw::testPalette(4)).frame(f).trailer().build();
    // Early cuts release few blocks and say little about the order. This flag demands at least one
    // cut late enough for all six to exist.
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
            if (e.op == host::ServiceOp::Alloc && e.size == IO_BUFFER_BYTES) made.push_back({e.block, 0});
            if (e.op == host::ServiceOp::Alloc && e.size == LZW_AREA_BYTES) made.push_back({e.block, 1});
            if ((e.op == host::ServiceOp::Alloc && e.size == 4) || e.op == host::ServiceOp::Realloc) made.push_back({e.block, 4});
            if (e.op == host::ServiceOp::NewPalette) made.push_back({e.block, 2 + palettes++});
            if (e.op == host::ServiceOp::Free || e.op == host::ServiceOp::DeletePalette) {
                // Searched from the newest entry back, because an allocator may hand out a freed
                // address again and the latest block made there is the one being released.
                for (auto it = made.rbegin(); it != made.rend(); ++it)
                    if (it->first == e.block) {
                        ranks.push_back(it->second);
                        break;
                    }
            }
        }
        // Strictly rising ranks allow gaps but no repeats: a start that stopped early may give 0,
        // 5, while 0, 2, 1 fails.
        for (size_t i = 1; i < ranks.size(); ++i) EXPECT_LT(ranks[i - 1], ranks[i]);
        if (ranks.size() == 6) sawAllSix = true;
        EXPECT_EQ(s.stream.counters.finishCalls, 0);
        EXPECT_TRUE(host::clean(s.services));
    }
    EXPECT_TRUE(sawAllSix);
}

} // namespace
