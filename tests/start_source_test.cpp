// Opening a source: signature, screen size and the other results in
// SrcInfo, the global table, and what a refused start leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/reader_fixture.h"

namespace {

using fixture::twoFrameGif;
using fixture::OpenedSource;
using gifw::Bytes;
using gifw::GifBuilder;

// Compares raw bytes, padding included, from `from` up to but not including `to`. A result written
// with the same byte as the pattern would go unnoticed.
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

// The short header has 12 bytes, one less than the 6 of signature and version plus the 7 of the
// screen descriptor. The second case spoils the third signature letter.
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
        // The two ranges leave out the bytes from padFlag up to infoMode, and services itself, so
        // the test makes no claim about those.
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
    // With 1.0 / 96.0 rounded first, 100 gives 1.0416666666666665, where 100 / 96.0 would give
    // 1.0416666666666667. The last digit tells the two calculations apart.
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
    // Range ends are exclusive. The gaps between the ranges, such as bytes 8 to 19 and 24 to 39,
    // are where the reader may write.
    EXPECT_TRUE(infoBytesUntouched(s.info, 20, 24));
    EXPECT_TRUE(infoBytesUntouched(s.info, 40, 56));
    EXPECT_TRUE(infoBytesUntouched(s.info, 72, 88));
    EXPECT_TRUE(infoBytesUntouched(s.info, 92, 96));
    EXPECT_TRUE(infoBytesUntouched(s.info, 100, 116));
    // The first read is at position 0 with no seek before it, so the start relies on the host
    // handing over the stream at its beginning.
    EXPECT_EQ(s.stream.counters.firstReadPosition, 0);
    EXPECT_EQ(s.stream.counters.seeksBeforeFirstRead, 0);
}

// The trailer follows the global table directly. The refusal comes after the screen results are
// stored, so filled fields in SrcInfo are no sign of success.
TEST(StartSource, NoFrameRefusesAfterWritingScreenAndMode) {
    GifBuilder b;
    b.start(5, 7, gifw::testPalette(4)).trailer();
    OpenedSource s(b.build());
    EXPECT_FALSE(s.opened());
    EXPECT_EQ(s.info.screenWidth, 5);
    EXPECT_EQ(s.info.infoKind, 8);
    EXPECT_EQ(s.info.infoMode, 2);
    // WritesEveryInfoResultOnSuccess leaves these two places out of its untouched ranges; without
    // a frame they must still hold the pattern.
    EXPECT_TRUE(infoBytesUntouched(s.info, 88, 92));
    EXPECT_TRUE(infoBytesUntouched(s.info, 96, 100));
    EXPECT_TRUE(host::clean(s.services));
}

TEST(StartSource, ShortGlobalTableRefusesAfterScreenSize) {
    Bytes gif = twoFrameGif();
    // Keeps the 13 bytes of header and screen descriptor and 5 of the table. Even the smallest
    // table, 2 entries of 3 bytes, needs 6.
    gif.resize(13 + 5);
    OpenedSource s(gif);
    EXPECT_FALSE(s.opened());
    EXPECT_EQ(s.info.screenWidth, 4);
    EXPECT_TRUE(infoBytesUntouched(s.info, 8, 12));
    EXPECT_TRUE(host::clean(s.services));
}

// Without the table flag the size field still gives the depth: frame 1 gets
// a 256-entry grey ramp, and the start makes no palette for a global table.
TEST(StartSource, SizeFieldCountsWithoutGlobalTable) {
    GifBuilder b;
    // A size field of 7 stands for 2 to the power 7 + 1, so 256 entries and 8 bits per pixel,
    // although the pixels below stop at 3.
    b.header().screen(2, 2, 0x07); // size field 7, no table flag
    gifw::Frame f;
    f.width = 2;
    f.height = 2;
    f.pixels = {0, 1, 2, 3};
    b.frame(f).trailer();
    OpenedSource s(b.build());
    ASSERT_TRUE(s.opened());
    EXPECT_EQ(s.info.paletteKind, PALETTE_GRAY);
    std::vector<uint64_t> palettes;
    for (const host::ServiceEvent &e : s.services.events)
        if (e.op == host::ServiceOp::NewPalette) palettes.push_back(e.size);
    EXPECT_EQ(palettes, std::vector<uint64_t>{256}); // frame 1's alone
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->body.image.bitsPerPixel, 8);
    // A grey ramp over 256 entries rises by one per entry, so entry 200 holds 200.
    EXPECT_EQ(o->body.image.palette->entries[200][0], 200);
    host::releaseObject(s.services, o);
}

TEST(StartSource, PrepareRefusalAndMissingServices) {
    host::StreamFaults refuse;
    refuse.prepareFails = true;
    OpenedSource s(twoFrameGif(), refuse);
    EXPECT_FALSE(s.opened());
    EXPECT_EQ(s.stream.counters.prepareCalls, 1);
    EXPECT_EQ(s.stream.counters.reads, 0);
    // A refused prepare ends the start before any read, and finish is not called to pair with it.
    EXPECT_EQ(s.stream.counters.finishCalls, 0);
    EXPECT_TRUE(host::clean(s.services));

    // The prepare step is optional: a stream that lacks it still opens.
    host::StreamFaults noPrepare;
    noPrepare.noPrepare = true;
    OpenedSource t(twoFrameGif(), noPrepare);
    EXPECT_TRUE(t.opened());

    // Set up by hand, because this case needs null services. The start must refuse before its
    // first read.
    host::HostStream stream;
    const Bytes gif = twoFrameGif();
    host::initMemoryStream(stream, gif.data(), gif.size());
    SrcInfo info{};
    info.services = nullptr;
    EXPECT_EQ(startSrcGIF(&stream.stream, &info), nullptr);
    EXPECT_EQ(stream.counters.reads, 0);
}

} // namespace
