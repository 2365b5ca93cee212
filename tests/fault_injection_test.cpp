// Every allocation failed in turn, the stream cut at every length, seeks
// failed from every point: each run must release exactly what it took, never
// loop, and never write outside a row; a frame it does deliver whole must be
// the clean run's frame. The sanitizer build turns any stray access into a
// failure here.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host.h"
#include "gif_writer.h"
#include "support/safe_run.h"

namespace {

using gifw::Bytes;

constexpr uint8_t APPLICATION_LABEL = 0xFF;

struct FaultFixture {
    const char *name;
    Bytes file;
    std::vector<size_t> frameEnds; // offset just after each frame's block terminator
};

void PrintTo(const FaultFixture &f, std::ostream *os) { *os << f.name; }

gifw::Frame noiseFrame(uint16_t left, uint16_t top, uint16_t width, uint16_t height, int colours,
                       uint32_t seed) {
    gifw::Frame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.pixels.resize(size_t(width) * height);
    for (uint8_t &p : f.pixels) {
        seed = seed * 1103515245u + 12345u;
        p = uint8_t((seed >> 16) % uint32_t(colours));
    }
    return f;
}

// Appends the frame and notes where it ends.
void addFrame(gifw::GifBuilder &b, FaultFixture &fx, const gifw::Frame &f) {
    b.frame(f);
    fx.frameEnds.push_back(b.bytes().size());
}

// Three frames of distinct geometry: the global table, then two local ones;
// extensions before the first two; several sub-blocks in each frame, so cuts
// land in sizes, data, tables and descriptors alike.
FaultFixture threeFrames() {
    gifw::GifBuilder b;
    FaultFixture fx{"ThreeFramesWithExtensions", {}, {}};
    b.start(40, 30, gifw::testPalette(16));
    b.extension(APPLICATION_LABEL, {Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, Bytes{1, 0, 0}});
    b.graphicControl(10, 3).comment("three frames");

    gifw::Frame first = noiseFrame(0, 0, 40, 30, 16, 1);
    first.blockSize = 32;
    addFrame(b, fx, first);

    b.graphicControl(5);
    gifw::Frame second = noiseFrame(4, 3, 17, 11, 4, 2);
    second.interlaced = true;
    second.localTable = gifw::testPalette(4);
    second.blockSize = 16;
    addFrame(b, fx, second);

    gifw::Frame third = noiseFrame(10, 9, 25, 19, 256, 3);
    third.localTable = gifw::testPalette(256);
    addFrame(b, fx, third);

    fx.file = b.trailer().build();
    return fx;
}

// Two tiny frames under one 4-entry table, nothing else: few allocations
// and bytes, so every failure lands near the start or between the frames.
FaultFixture twoTinyFrames() {
    gifw::GifBuilder b;
    FaultFixture fx{"TwoTinyFrames", {}, {}};
    b.start(3, 2, gifw::testPalette(4));
    addFrame(b, fx, noiseFrame(0, 0, 2, 2, 4, 4));
    addFrame(b, fx, noiseFrame(1, 1, 2, 1, 4, 5));
    fx.file = b.trailer().build();
    return fx;
}

size_t allocationsMade(const host::DriveResult &r) {
    size_t n = 0;
    for (const host::ServiceEvent &e : r.events) n += host::isAllocation(e.op) ? 1 : 0;
    return n;
}

bool sameGeometry(const host::DrivenFrame &a, const host::DrivenFrame &b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

void expectSameFrame(const host::DrivenFrame &got, const host::DrivenFrame &clean) {
    EXPECT_EQ(got.bitsPerPixel, clean.bitsPerPixel);
    EXPECT_EQ(got.paletteKind, clean.paletteKind);
    EXPECT_EQ(got.palette, clean.palette);
    EXPECT_EQ(got.rowOrder, clean.rowOrder);
    EXPECT_EQ(got.packed, clean.packed);
}

// A delivered frame is known by its geometry (the fixture's frames all
// differ), not by the driver's frame number, which a lost frame-change
// object leaves behind.
const host::DrivenFrame *cleanFrameLike(const host::DrivenFrame &f, const host::DriveResult &clean) {
    for (const host::DrivenFrame &c : clean.frames)
        if (sameGeometry(f, c)) return &c;
    return nullptr;
}

// Frames whose data the faults could not touch equal the clean run's.
void expectDeliveredFramesClean(const host::DriveResult &r, const host::DriveResult &clean) {
    for (const host::DrivenFrame &f : r.frames) {
        const host::DrivenFrame *c = cleanFrameLike(f, clean);
        if (c == nullptr) {
            ADD_FAILURE() << "a frame the file does not hold";
            continue;
        }
        expectSameFrame(f, *c);
    }
}

void expectSameRun(const host::DriveResult &r, const host::DriveResult &clean) {
    EXPECT_EQ(r.opened, clean.opened);
    EXPECT_EQ(r.objectKinds, clean.objectKinds);
    ASSERT_EQ(r.frames.size(), clean.frames.size());
    for (size_t i = 0; i < r.frames.size(); ++i) {
        EXPECT_TRUE(sameGeometry(r.frames[i], clean.frames[i]));
        expectSameFrame(r.frames[i], clean.frames[i]);
    }
}

class FaultInjection : public ::testing::TestWithParam<FaultFixture> {
protected:
    void SetUp() override {
        clean_ = host::drive(file());
        // The baseline itself must be a complete, clean run.
        ASSERT_TRUE(clean_.opened);
        safety::expectSafeRun(clean_);
        ASSERT_EQ(clean_.frames.size(), GetParam().frameEnds.size());
    }

    const Bytes &file() const { return GetParam().file; }

    host::DriveResult clean_;
};

// Both without and with a selection by the host after the first image,
// which takes the selection's own failure paths.
const int32_t SELECTIONS[] = {0, 2};

TEST_P(FaultInjection, EachAllocationFailsInTurn) {
    for (int32_t select : SELECTIONS) {
        for (bool failAllFrom : {false, true}) {
            SCOPED_TRACE(testing::Message() << "select " << select << ", failAllFrom " << failAllFrom);
            host::DriveOptions options;
            options.selectFrame = select;
            const host::DriveResult baseline = host::drive(file(), options);
            safety::expectSafeRun(baseline);
            const int64_t cleanAllocations = int64_t(allocationsMade(baseline));
            EXPECT_GT(cleanAllocations, 0);
            // One past the last allocation: a run that never meets its failure.
            for (int64_t n = 1; n <= cleanAllocations + 1; ++n) {
                SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << cleanAllocations);
                options.serviceFaults.failAllocation = n;
                options.serviceFaults.failAllFrom = failAllFrom;
                const host::DriveResult r = host::drive(file(), options);
                safety::expectSafeRun(r);
                expectDeliveredFramesClean(r, baseline);
                if (n > cleanAllocations) expectSameRun(r, baseline);
            }
        }
    }
}

// A file that simply ends early: every length from empty to whole.
TEST_P(FaultInjection, FileTruncatedAtEveryLength) {
    const std::vector<size_t> &frameEnds = GetParam().frameEnds;
    for (size_t k = 0; k <= file().size(); ++k) {
        SCOPED_TRACE(testing::Message() << "first " << k << " of " << file().size() << " bytes");
        const host::DriveResult r = host::drive(file().data(), k);
        safety::expectSafeRun(r);
        for (const host::DrivenFrame &f : r.frames) {
            const host::DrivenFrame *c = cleanFrameLike(f, clean_);
            if (c == nullptr) {
                ADD_FAILURE() << "a frame the file does not hold";
                continue;
            }
            const size_t index = size_t(c - clean_.frames.data());
            if (k >= frameEnds[index]) expectSameFrame(f, *c);
        }
        // Past the last frame's terminator only the trailer is missing.
        if (k >= frameEnds.back()) expectSameRun(r, clean_);
    }
}

// A stream that stops delivering after so many bytes in all, wherever the
// reader stands then: in the frame index, in a selection's re-reads, or in
// the data of any frame.
TEST_P(FaultInjection, StreamCutAfterEveryByteCount) {
    const int64_t total = clean_.streamBytes;
    ASSERT_GE(total, int64_t(file().size()) / 2);
    for (int64_t k = 0; k <= total; ++k) {
        SCOPED_TRACE(testing::Message() << "cut after " << k << " of " << total << " bytes");
        host::DriveOptions options;
        options.streamFaults.cutAfter = k;
        const host::DriveResult r = host::drive(file(), options);
        safety::expectSafeRun(r);
        EXPECT_LE(r.streamBytes, k);
        if (k == total) expectSameRun(r, clean_);
    }
}

TEST_P(FaultInjection, SeeksFailFromEveryPoint) {
    for (int32_t select : SELECTIONS) {
        SCOPED_TRACE(testing::Message() << "select " << select);
        host::DriveOptions options;
        options.selectFrame = select;
        const host::DriveResult baseline = host::drive(file(), options);
        const int64_t cleanSeeks = baseline.streamCounters.seeksSucceeded;
        EXPECT_GT(cleanSeeks, 0);

        {
            SCOPED_TRACE("every seek fails");
            options.streamFaults.failSeeks = true;
            const host::DriveResult r = host::drive(file(), options);
            safety::expectSafeRun(r);
            expectDeliveredFramesClean(r, baseline);
            options.streamFaults.failSeeks = false;
        }
        for (int64_t n = 0; n <= cleanSeeks; ++n) {
            SCOPED_TRACE(testing::Message() << "seeks fail after " << n << " of " << cleanSeeks);
            options.streamFaults.failSeekAfter = n;
            const host::DriveResult r = host::drive(file(), options);
            safety::expectSafeRun(r);
            expectDeliveredFramesClean(r, baseline);
            if (n == cleanSeeks) expectSameRun(r, baseline);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FaultInjection, ::testing::Values(threeFrames(), twoTinyFrames()),
                         [](const ::testing::TestParamInfo<FaultFixture> &p) { return std::string(p.param.name); });

} // namespace
