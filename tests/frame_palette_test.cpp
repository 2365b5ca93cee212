// The frame palette: from the local table, the global table or a grey ramp,
// its size and kind, as the host sees them in the palette it is asked for
// and in the image object's copy.
#include <gtest/gtest.h>

#include <vector>

#include "support/reader_fixture.h"

namespace {

using fixture::OpenedSource;
using gifw::Bytes;
using gifw::GifBuilder;

constexpr uint8_t HOST_PALETTE_FILL = 0x5C; // what newPalette leaves in the entries

struct PaletteCase {
    const char *name;
    int globalEntries;   // 0: no global table
    uint8_t sizeField;   // screen size field when there is no global table
    int localEntries;    // 0: no local table
    int expectedBits;
    int expectedKind;
};

// The entries of the frame palette: a test palette of `entries`, or grey.
std::vector<gifw::Rgb> expectedEntries(const PaletteCase &c) {
    const int source = c.localEntries > 0 ? c.localEntries : c.globalEntries;
    if (source > 0) return gifw::testPalette(source);
    const std::vector<std::vector<int>> ramps = {
        {0, 255}, {0, 85, 170, 255}, {0, 36, 73, 109, 146, 182, 219, 255}};
    std::vector<gifw::Rgb> out;
    if (c.expectedBits <= 3) {
        for (int v : ramps[size_t(c.expectedBits - 1)]) out.push_back({uint8_t(v), uint8_t(v), uint8_t(v)});
    } else {
        for (int j = 0; j < (1 << c.expectedBits); ++j) out.push_back({uint8_t(j), uint8_t(j), uint8_t(j)}); // 256 only
    }
    return out;
}

void expectFramePalette(const PaletteCase &c) {
    GifBuilder b;
    if (c.globalEntries > 0) {
        b.start(2, 1, gifw::testPalette(c.globalEntries));
    } else {
        b.header().screen(2, 1, c.sizeField);
    }
    gifw::Frame f;
    f.width = 2;
    f.pixels = {0, 1};
    if (c.localEntries > 0) f.localTable = gifw::testPalette(c.localEntries);
    if (c.globalEntries == 0 && c.localEntries == 0) f.minCodeSize = 2;
    b.frame(f).trailer();
    OpenedSource s(b.build());
    ASSERT_TRUE(s.opened());
    EXPECT_EQ(s.info.paletteKind, c.expectedKind);
    // The last palette the start asks for is frame 1's.
    uint64_t frameEntries = 0;
    for (const host::ServiceEvent &e : s.services.events)
        if (e.op == host::ServiceOp::NewPalette) frameEntries = e.size;
    EXPECT_EQ(frameEntries, uint64_t(1) << c.expectedBits);

    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    const SrcImageBody &body = o->body.image;
    EXPECT_EQ(body.paletteKind, c.expectedKind);
    const std::vector<gifw::Rgb> want = expectedEntries(c);
    const int entries = 1 << c.expectedBits;
    ASSERT_EQ(want.size(), size_t(entries));
    for (int i = 0; i < body.palette->count; ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        const unsigned char *e = body.palette->entries[i];
        const bool fromFrame = i < entries;
        EXPECT_EQ(e[0], fromFrame ? want[size_t(i)].r : HOST_PALETTE_FILL);
        EXPECT_EQ(e[1], fromFrame ? want[size_t(i)].g : HOST_PALETTE_FILL);
        EXPECT_EQ(e[2], fromFrame ? want[size_t(i)].b : HOST_PALETTE_FILL);
    }
    host::releaseObject(s.services, o);
}

TEST(FramePalette, ComesFromLocalGlobalOrRamp) {
    const PaletteCase cases[] = {
        {"local 2 is bilevel", 256, 0, 2, 1, PALETTE_BILEVEL},
        {"global 2 is bilevel", 2, 0, 0, 1, PALETTE_BILEVEL},
        {"ramp 2 is bilevel", 0, 0, 0, 1, PALETTE_BILEVEL},
        {"local wins over a larger global", 256, 0, 4, 2, PALETTE_COLOR},
        {"local wins over a smaller global", 2, 0, 64, 6, PALETTE_COLOR},
        {"global 16", 16, 0, 0, 4, PALETTE_COLOR},
        {"ramp 4", 0, 1, 0, 2, PALETTE_GRAY},
        {"ramp 8", 0, 2, 0, 3, PALETTE_GRAY},
        {"ramp 256", 0, 7, 0, 8, PALETTE_GRAY},
    };
    for (const PaletteCase &c : cases) {
        SCOPED_TRACE(c.name);
        expectFramePalette(c);
    }
}

// The grey ramp of a file without colour tables whose screen size field is
// `sizeField`, as the image object's palette holds it.
std::vector<int> greyRamp(uint8_t sizeField) {
    GifBuilder b;
    b.header().screen(1, 1, sizeField);
    gifw::Frame f;
    f.pixels = {0};
    f.minCodeSize = 2;
    b.frame(f).trailer();
    const host::DriveResult r = host::drive(b.build());
    EXPECT_EQ(r.frames.size(), 1u);
    std::vector<int> greys;
    if (r.frames.empty()) return greys;
    const std::vector<uint8_t> &p = r.frames[0].palette;
    for (size_t j = 0; j < (size_t(2) << sizeField); ++j) {
        EXPECT_TRUE(p[3 * j] == p[3 * j + 1] && p[3 * j] == p[3 * j + 2]) << "entry " << j;
        greys.push_back(p[3 * j]);
    }
    return greys;
}

TEST(FramePalette, GreyRampsMatchTheKnownValues) {
    const struct {
        uint8_t sizeField;
        std::vector<int> leading; // the first entries
    } ramps[] = {
        {0, {0, 255}},
        {1, {0, 85, 170, 255}},
        {2, {0, 36, 73, 109, 146, 182, 219, 255}},
        {3, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}},
        {4, {0, 8, 16, 24, 33, 41, 49, 57}},
        {5, {0, 4, 8, 12, 16, 20, 24, 28}},
        {6, {0, 2, 4, 6, 8, 10, 12, 14}},
    };
    for (const auto &r : ramps) {
        SCOPED_TRACE(testing::Message() << "size field " << int(r.sizeField));
        const std::vector<int> greys = greyRamp(r.sizeField);
        ASSERT_GE(greys.size(), r.leading.size());
        EXPECT_EQ(std::vector<int>(greys.begin(), greys.begin() + long(r.leading.size())), r.leading);
        EXPECT_EQ(greys.back(), 255);
    }
    // The 32-entry ramp's last steps: 231, 239, 247, 255.
    const std::vector<int> ramp32 = greyRamp(4);
    EXPECT_EQ(std::vector<int>(ramp32.end() - 4, ramp32.end()), (std::vector<int>{231, 239, 247, 255}));
}

} // namespace
