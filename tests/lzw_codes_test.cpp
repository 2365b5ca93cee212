// The LZW decoder on its own: codes in, pixels out, with the bytes arriving
// in pieces as the data buffer's refills bring them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lzw/lzw_decoder.h"
#include "support/gif_writer.h"

namespace {

using gifw::Bytes;
using qxgif::lzw::Stop;
namespace lzw = qxgif::lzw;

constexpr uint32_t LOOKAHEAD = 3;

struct Decoded {
    Bytes pixels;
    Stop stop = Stop::Filled; // why decoding ended: EndCode, Broken, or NeedBytes with no byte left
};

// Decodes `data` to its end, `piece` bytes arriving at each refill, asking
// for `want` pixels at a time; every pixel the decoder yields is kept.
Decoded decodeInPieces(const Bytes &data, uint32_t minCodeSize, uint32_t pixelMask, size_t piece, uint32_t want) {
    std::vector<uint8_t> main(lzw::MAIN_BLOCK_BYTES), side(lzw::SIDE_BLOCK_BYTES);
    const lzw::Blocks blocks{main.data(), side.data()};
    lzw::clearTables(blocks);
    lzw::Decoder d;
    Decoded out;
    if (!lzw::start(d, blocks, minCodeSize, pixelMask)) return out;

    Bytes buffer(LOOKAHEAD, 0);
    size_t fed = 0;
    lzw::Bytes in{buffer.data(), buffer.data(), false};
    for (;;) {
        const Stop stop = lzw::decode(d, in, want);
        out.pixels.insert(out.pixels.end(), lzw::pixels(d), lzw::pixels(d) + d.rowFill);
        lzw::consume(d, d.rowFill);
        if (stop == Stop::Filled) continue;
        if (stop != Stop::NeedBytes) {
            out.stop = stop;
            return out;
        }
        // A refill: the unread bytes move to the front, pieces follow until
        // 3 bytes are there or the data has no more.
        const size_t unread = in.next < in.end ? size_t(in.end - in.next) : 0;
        Bytes next(in.end - unread, in.end);
        while (next.size() < LOOKAHEAD && fed < data.size()) {
            const size_t take = std::min(piece, data.size() - fed);
            next.insert(next.end(), data.begin() + ptrdiff_t(fed), data.begin() + ptrdiff_t(fed + take));
            fed += take;
        }
        if (next.empty()) {
            out.stop = Stop::NeedBytes;
            return out;
        }
        const size_t count = next.size();
        next.resize(count + LOOKAHEAD, 0);
        buffer.swap(next);
        in = lzw::Bytes{buffer.data(), buffer.data() + count, true};
    }
}

uint32_t maskFor(uint32_t minCodeSize) { return (1u << minCodeSize) - 1; }

struct CodesCase {
    std::string name;
    uint32_t minCodeSize;
    uint32_t pixelMask;
    std::vector<uint32_t> codes;
    Bytes pixels;
    Stop stop;
};

void PrintTo(const CodesCase &c, std::ostream *os) { *os << c.name; }

class LzwCodes : public ::testing::TestWithParam<CodesCase> {};

TEST_P(LzwCodes, GiveThePixelsOfEveryKindOfCode) {
    const CodesCase &c = GetParam();
    const Bytes data = gifw::packCodes(c.codes, int(c.minCodeSize));
    for (size_t piece : {size_t(1), size_t(2), data.size()}) {
        SCOPED_TRACE("bytes arriving " + std::to_string(piece) + " at a time");
        const Decoded d = decodeInPieces(data, c.minCodeSize, c.pixelMask, piece, lzw::LIMIT);
        EXPECT_EQ(d.pixels, c.pixels);
        EXPECT_EQ(int(d.stop), int(c.stop));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LzwCodes,
    ::testing::Values(
        // Clear 4, end 5, first entry 6: a root, a code not yet in the table
        // (the previous string and its first pixel), another root.
        CodesCase{"size2_rootNotYetRoot", 2, 3, {4, 1, 6, 2, 5}, {1, 1, 1, 2}, Stop::EndCode},
        // The same at code size 8: clear 256, end 257, first entry 258.
        CodesCase{"size8_rootNotYetRoot", 8, 255, {256, 65, 258, 66, 257}, {65, 65, 65, 66}, Stop::EndCode},
        // Data without a leading clear: the first code is a root.
        CodesCase{"noLeadingClear", 2, 3, {1, 6, 5}, {1, 1, 1}, Stop::EndCode},
        // Entries 6 and 7 fill the 3-bit codes: 8 and the end code are read
        // at 4 bits.
        CodesCase{"widthGrowsAtTheLimit", 2, 3, {4, 1, 6, 7, 8, 5}, Bytes(10, 1), Stop::EndCode},
        // A code beyond the next entry stands for the previous string and
        // its first pixel, and defines the next entry all the same.
        // (Clear 8, end 9, first entry 10 at code size 3.)
        CodesCase{"codeBeyondTheTable", 3, 7, {8, 1, 3, 14, 9}, {1, 3, 3, 3}, Stop::EndCode},
        // Roots are the codes below the clear code, masked to the palette.
        CodesCase{"rootAbovePalette", 4, 3, {16, 13, 6, 17}, {1, 2}, Stop::EndCode},
        // Two clears in a row, then a clear and the end code.
        CodesCase{"clearAfterClear", 2, 3, {4, 4, 2, 4, 5}, {2}, Stop::EndCode},
        // The data ends without the end code: the bits after the last code in
        // its last byte are read as codes (two zeros), then nothing is left.
        CodesCase{"dataEndsWithoutEndCode", 2, 3, {4, 3, 6}, {3, 3, 3, 0, 0}, Stop::NeedBytes}));

// Pictures through the writer's encoder and back, for every code size and
// the shapes of data that make short strings, long runs and full tables.
Bytes makePixels(const std::string &kind, uint32_t minCodeSize, size_t count) {
    Bytes p(count);
    uint32_t x = 12345u + minCodeSize;
    for (size_t i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        if (kind == "noise") p[i] = uint8_t((x >> 16) & maskFor(minCodeSize));
        if (kind == "runs") p[i] = uint8_t(((i / (1 + (x >> 29) * 40)) % 3) & maskFor(minCodeSize));
        if (kind == "bands") p[i] = uint8_t(((i * 7 / 1000) + ((x >> 30) == 0 ? 1 : 0)) & maskFor(minCodeSize));
    }
    return p;
}

TEST(LzwRoundTrip, EveryCodeSizeAndWayOfFeedingGivesThePixelsBack) {
    for (uint32_t m = 1; m <= 8; ++m) {
        for (const std::string kind : {"noise", "runs", "bands"}) {
            for (const bool clearWhenFull : {true, false}) {
                const Bytes pixels = makePixels(kind, m, 30000);
                gifw::LzwOptions options;
                options.clearWhenFull = clearWhenFull;
                const Bytes data = gifw::packCodes(gifw::lzwCodes(pixels, int(m), options), int(m));
                for (size_t piece : {size_t(3), size_t(255), data.size()}) {
                    for (uint32_t want : {uint32_t(64), lzw::LIMIT}) {
                        SCOPED_TRACE("size " + std::to_string(m) + " " + kind + (clearWhenFull ? "" : " deferred") +
                                     " piece " + std::to_string(piece) + " want " + std::to_string(want));
                        const Decoded d = decodeInPieces(data, m, maskFor(m), piece, want);
                        EXPECT_EQ(int(d.stop), int(Stop::EndCode));
                        EXPECT_TRUE(d.pixels == pixels) << "first difference at "
                                                        << (std::mismatch(d.pixels.begin(), d.pixels.end(),
                                                                          pixels.begin(), pixels.end())
                                                                .first -
                                                            d.pixels.begin());
                    }
                }
            }
        }
    }
}

TEST(LzwStart, RefusesCodeSizesBeyondTwelveBitCodes) {
    std::vector<uint8_t> main(lzw::MAIN_BLOCK_BYTES), side(lzw::SIDE_BLOCK_BYTES);
    const lzw::Blocks blocks{main.data(), side.data()};
    lzw::Decoder d;
    EXPECT_TRUE(lzw::start(d, blocks, lzw::MAX_MIN_CODE_SIZE, 255));
    EXPECT_FALSE(lzw::start(d, blocks, lzw::MAX_MIN_CODE_SIZE + 1, 255));
}

} // namespace
