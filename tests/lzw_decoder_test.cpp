// The LZW decoder: on its own, codes in and pixels out with the bytes
// arriving in pieces as the data buffer's refills bring them, and behind
// the row callback, codes of every kind as a host sees their pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lzw/lzw_decoder.h"
#include "host.h"
#include "gif_writer.h"

namespace {

using gifw::Bytes;
using qxgif::lzw::Stop;
namespace lzw = qxgif::lzw;

constexpr uint32_t LOOKAHEAD = 3;

struct Decoded {
    Bytes pixels;
    Stop stop = Stop::Filled; // why decoding ended: EndCode, Broken, or NeedBytes with no byte left
    bool beyondTable = false; // the decoder saw a code beyond its table
};

// The decoder's two blocks, as a source holds them.
struct Tables {
    std::vector<uint8_t> main = std::vector<uint8_t>(lzw::MAIN_BLOCK_BYTES);
    std::vector<uint8_t> side = std::vector<uint8_t>(lzw::SIDE_BLOCK_BYTES);
    lzw::Blocks blocks() { return lzw::Blocks{main.data(), side.data()}; }
};

// Decodes `data` to its end on the tables as they are, `piece` bytes
// arriving at each refill, asking for `want` pixels at a time; every pixel
// the decoder yields is kept. The decoder and its tables are left as the
// data left them. With `rows`, pixels are taken `want` at a time, as a
// row call takes them, and the rest stays for the next call.
Decoded decodeOnTables(const Bytes &data, uint32_t minCodeSize, uint32_t pixelMask, size_t piece, uint32_t want,
                       Tables &tables, lzw::Decoder &d, bool rows = false) {
    const lzw::Blocks blocks = tables.blocks();
    Decoded out;
    if (!lzw::start(d, blocks, minCodeSize, pixelMask)) return out;

    Bytes buffer(LOOKAHEAD, 0);
    size_t fed = 0;
    lzw::Bytes in{buffer.data(), buffer.data(), false};
    for (;;) {
        const Stop stop = lzw::decode(d, in, want);
        const uint32_t taken = !rows || stop == Stop::EndCode ? d.rowFill : stop == Stop::Filled ? want : 0;
        out.pixels.insert(out.pixels.end(), lzw::pixels(d), lzw::pixels(d) + taken);
        lzw::consume(d, taken);
        if (stop == Stop::Filled) continue;
        out.beyondTable = d.beyondTable;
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

// The same on zeroed tables.
Decoded decodeInPieces(const Bytes &data, uint32_t minCodeSize, uint32_t pixelMask, size_t piece, uint32_t want,
                       Tables &tables, lzw::Decoder &d) {
    lzw::clearTables(tables.blocks());
    return decodeOnTables(data, minCodeSize, pixelMask, piece, want, tables, d);
}

Decoded decodeInPieces(const Bytes &data, uint32_t minCodeSize, uint32_t pixelMask, size_t piece, uint32_t want) {
    Tables tables;
    lzw::Decoder d;
    return decodeInPieces(data, minCodeSize, pixelMask, piece, want, tables, d);
}

uint32_t maskFor(uint32_t minCodeSize) { return (1u << minCodeSize) - 1; }

struct CodesCase {
    std::string name;
    uint32_t minCodeSize;
    uint32_t pixelMask;
    std::vector<uint32_t> codes;
    Bytes pixels;
    Stop stop;
    bool beyondTable = false;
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
        EXPECT_EQ(d.beyondTable, c.beyondTable);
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
        // The decoder marks it: only damaged data has one.
        CodesCase{"codeBeyondTheTable", 3, 7, {8, 1, 3, 14, 9}, {1, 3, 3, 3}, Stop::EndCode, true},
        // Right after a clear a root is due: a code at or above the first
        // entry is beyond the table too, taken as a root of its own value.
        CodesCase{"entryCodeWhereARootIsDue", 2, 3, {4, 7, 5}, {3}, Stop::EndCode, true},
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
                        EXPECT_FALSE(d.beyondTable); // full tables, deferred clears and all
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

// The wide form stores past a string's end and puts back what it found
// there, keeping it in one of two ways chosen by the strings of the call
// before. Fed a byte at a time, the decoder never takes the wide form: an
// end code in the middle of a row must then leave the accumulator's places
// past the last pixel as they are when the bytes come all at once, after
// rows of long strings, of short ones, and the changes between them.
TEST(LzwTail, AnEndCodeLeavesTheAccumulatorAsTheExactFormDoes) {
    constexpr uint32_t ROW = 300;
    auto rows = [](std::initializer_list<std::pair<const char *, size_t>> parts) {
        Bytes pixels;
        uint32_t x = 99;
        for (const auto &part : parts) {
            for (size_t i = 0; i < part.second; ++i) {
                x = x * 1103515245u + 12345u;
                pixels.push_back(std::string(part.first) == "runs" ? uint8_t(7 + i / 2000) : uint8_t(x >> 24));
            }
        }
        return pixels;
    };
    const struct {
        const char *name;
        Bytes pixels;
    } cases[] = {
        {"runs, end in runs", rows({{"runs", 40 * ROW + 170}})},
        {"runs, then noise, end in noise", rows({{"runs", 40 * ROW}, {"noise", 3 * ROW + 120}})},
        {"noise, then runs, end in runs", rows({{"noise", 6 * ROW}, {"runs", 30 * ROW + 45}})},
        {"runs, noise, runs, end in noise", rows({{"runs", 30 * ROW}, {"noise", ROW + 10}, {"runs", 20 * ROW}, {"noise", 77}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = gifw::packCodes(gifw::lzwCodes(c.pixels, 8), 8);
        Tables wide;
        Tables exact;
        lzw::Decoder d;
        lzw::clearTables(wide.blocks());
        lzw::clearTables(exact.blocks());
        const Decoded atOnce = decodeOnTables(data, 8, 255, data.size(), ROW, wide, d, true);
        const Decoded byBytes = decodeOnTables(data, 8, 255, 1, ROW, exact, d, true);
        ASSERT_EQ(int(atOnce.stop), int(Stop::EndCode));
        ASSERT_TRUE(atOnce.pixels == c.pixels);
        ASSERT_TRUE(byBytes.pixels == c.pixels);
        const auto accumulator = [](const Tables &t) {
            return Bytes(t.main.begin() + lzw::ACCUMULATOR_OFFSET,
                         t.main.begin() + lzw::ACCUMULATOR_OFFSET + lzw::ACCUMULATOR_BYTES);
        };
        EXPECT_TRUE(accumulator(wide) == accumulator(exact));
    }
}

// Entries are defined in the wide form (at x86-64 partly by its loop of
// one-chunk strings) or, fed a byte at a time, in the exact form alone:
// either way every entry's string, word and classic prefix must end the
// same, as malformed codes of the same frame walk them. (The uniform bits
// are learnt by the wide form only, and are left out.)
TEST(LzwTables, TheWideFormDefinesEveryEntryAsTheExactFormDoes) {
    for (const uint32_t m : {2u, 4u, 8u}) {
        for (const std::string kind : {"noise", "runs", "bands"}) {
            for (const bool clearWhenFull : {true, false}) {
                SCOPED_TRACE("size " + std::to_string(m) + " " + kind + (clearWhenFull ? "" : " deferred"));
                const Bytes pixels = makePixels(kind, m, 20000);
                gifw::LzwOptions options;
                options.clearWhenFull = clearWhenFull;
                const Bytes data = gifw::packCodes(gifw::lzwCodes(pixels, int(m), options), int(m));
                Tables wide;
                Tables exact;
                lzw::Decoder d;
                ASSERT_TRUE(decodeInPieces(data, m, maskFor(m), data.size(), 300, wide, d).pixels == pixels);
                ASSERT_TRUE(decodeInPieces(data, m, maskFor(m), 1, 300, exact, d).pixels == pixels);
                EXPECT_TRUE(wide.side == exact.side); // entry words and classic prefixes
                // A chunk's bytes past its last pixel are free, and differ.
                for (uint32_t code = 0; code < lzw::TABLE_ENTRIES; ++code) {
                    const lzw::Entry w = lzw::loadEntry(wide.blocks(), code);
                    const lzw::Entry e = lzw::loadEntry(exact.blocks(), code);
                    const uint64_t used = (uint64_t(1) << (8 * (e.last + 1))) - 1; // last is 0 to 6
                    ASSERT_EQ(w.chunk & used, e.chunk & used) << "entry " << code;
                }
            }
        }
    }
}

// Frames one after another on the same tables: a frame's roots have
// entries in the tables while it decodes, and what their places held must
// come back for a later frame whose malformed codes walk entries it never
// defined, as the classic tables keep every entry's latest definition.
TEST(LzwFrames, ALaterFrameWalksWhatAnEarlierOneDefinedUnderTheRootsBetween) {
    std::vector<uint8_t> main(lzw::MAIN_BLOCK_BYTES), side(lzw::SIDE_BLOCK_BYTES);
    const lzw::Blocks blocks{main.data(), side.data()};
    lzw::clearTables(blocks);
    lzw::Decoder d;
    auto decodeFrame = [&](uint32_t minCodeSize, const std::vector<uint32_t> &codes) {
        EXPECT_TRUE(lzw::start(d, blocks, minCodeSize, maskFor(minCodeSize)));
        Bytes data = gifw::packCodes(codes, int(minCodeSize));
        const size_t count = data.size();
        data.resize(count + LOOKAHEAD, 0);
        lzw::Bytes in{data.data(), data.data() + count, true};
        Bytes pixels;
        Stop stop;
        do {
            stop = lzw::decode(d, in, lzw::LIMIT);
            pixels.insert(pixels.end(), lzw::pixels(d), lzw::pixels(d) + d.rowFill);
            lzw::consume(d, d.rowFill);
            in.refilled = true;
        } while (stop == Stop::NeedBytes && in.next < in.end);
        EXPECT_EQ(int(stop), int(Stop::EndCode));
        return pixels;
    };
    // Code size 2: entries 6 = 1 2, 7 = 2 3, 8 = 3 1.
    EXPECT_EQ(decodeFrame(2, {4, 1, 2, 3, 1, 5}), (Bytes{1, 2, 3, 1}));
    // Code size 8: places 0 to 257 are its roots and its clear and end codes.
    EXPECT_EQ(decodeFrame(8, {256, 10, 11, 258, 257}), (Bytes{10, 11, 10, 11}));
    // Code size 2 again: 7 is beyond the table (the root 2 and its first
    // pixel; entry 6), then 7 is the code not yet in the table: the walk
    // from the previous code, 7, meets the first frame's entry 7 = 2 3,
    // then its first pixel, 2.
    EXPECT_EQ(decodeFrame(2, {4, 2, 7, 7, 5}), (Bytes{2, 2, 2, 2, 3, 2}));
}

// Forgetting what frames wrote: the blocks must come out as zeroed ones,
// whatever the frames were, so that a later frame's malformed codes find
// the same tables as on a fresh source.

// Codes of every kind at random: roots, codes about the next entry (in the
// table, not yet in it, beyond it), now and then a clear; the packer's
// widths mask them as a decoder reads them, so some turn into end codes.
std::vector<uint32_t> randomCodes(uint32_t minCodeSize, uint32_t seed, size_t count) {
    const uint32_t clearCode = 1u << minCodeSize;
    std::vector<uint32_t> codes{clearCode};
    uint32_t x = seed * 2654435761u + minCodeSize;
    for (size_t i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        const uint32_t r = x >> 8;
        if (r % 64 == 0) {
            codes.push_back(clearCode);
        } else if (r % 2 == 0) {
            codes.push_back((r >> 8) % clearCode);
        } else {
            codes.push_back(clearCode + 2 + (r >> 8) % uint32_t(2 * codes.size() + 2));
        }
    }
    return codes;
}

Bytes encoded(const std::string &kind, uint32_t minCodeSize, bool clearWhenFull) {
    gifw::LzwOptions options;
    options.clearWhenFull = clearWhenFull;
    return gifw::packCodes(gifw::lzwCodes(makePixels(kind, minCodeSize, 20000), int(minCodeSize), options),
                           int(minCodeSize));
}

struct Frame {
    std::string name;
    uint32_t minCodeSize;
    Bytes data;
};

// Frames of random codes at every code size, 1 to 11, with runs and full
// tables among them, and strings caught in a loop.
std::vector<Frame> framesToForget() {
    std::vector<Frame> frames;
    for (uint32_t m = 1; m <= lzw::MAX_MIN_CODE_SIZE; ++m) {
        for (uint32_t seed = 1; seed <= 3; ++seed)
            frames.push_back({"random size " + std::to_string(m) + " seed " + std::to_string(seed), m,
                              gifw::packCodes(randomCodes(m, seed, 3000), int(m))});
    }
    for (uint32_t m : {2u, 8u}) {
        frames.push_back({"runs size " + std::to_string(m), m, encoded("runs", m, true)});
        frames.push_back({"noise, full table, size " + std::to_string(m), m, encoded("noise", m, false)});
    }
    frames.push_back({"loop", 8, gifw::packCodes({256, 258, 258, 258, 1, 257}, 8)});
    // One value throughout: the strings' uniform bits reach the last entry.
    for (size_t length : {60, 100, 150})
        frames.push_back({"one run of " + std::to_string(length), 2,
                          gifw::packCodes(gifw::lzwCodes(Bytes(length, 1), 2), 2)});
    return frames;
}

bool zeroed(const std::vector<uint8_t> &block) {
    return std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; });
}

// Where a block first differs from zero, for the message.
size_t firstWritten(const std::vector<uint8_t> &block) {
    return size_t(std::find_if(block.begin(), block.end(), [](uint8_t b) { return b != 0; }) - block.begin());
}

TEST(LzwForget, ClearWrittenLeavesBlocksAsZeroedAfterAnyFrame) {
    for (const Frame &f : framesToForget()) {
        SCOPED_TRACE(f.name);
        Tables tables;
        lzw::Decoder d;
        decodeInPieces(f.data, f.minCodeSize, maskFor(f.minCodeSize), 255, 64, tables, d);
        ASSERT_FALSE(zeroed(tables.main) && zeroed(tables.side)); // the frame wrote something
        lzw::clearWritten(tables.blocks());
        EXPECT_TRUE(zeroed(tables.main)) << "main block written at " << firstWritten(tables.main);
        EXPECT_TRUE(zeroed(tables.side)) << "side block written at " << firstWritten(tables.side);
    }
}

// Without a forget between them, frames of every code size one after
// another, large clear codes before small ones and after.
TEST(LzwForget, ClearWrittenCoversEveryFrameSinceTheLastClear) {
    const std::vector<Frame> frames = framesToForget();
    for (size_t first = 0; first < frames.size(); first += 5) {
        Tables tables;
        lzw::Decoder d;
        lzw::clearTables(tables.blocks());
        std::string names;
        for (size_t i = first; i < frames.size(); i += 7) {
            const Frame &f = frames[i];
            names += f.name + "; ";
            decodeOnTables(f.data, f.minCodeSize, maskFor(f.minCodeSize), 3, lzw::LIMIT, tables, d);
        }
        SCOPED_TRACE(names);
        lzw::clearWritten(tables.blocks());
        EXPECT_TRUE(zeroed(tables.main)) << "main block written at " << firstWritten(tables.main);
        EXPECT_TRUE(zeroed(tables.side)) << "side block written at " << firstWritten(tables.side);
    }
}

// A frame selected and never decoded has its roots entered all the same,
// above what the frame before it defined.
TEST(LzwForget, ClearWrittenCoversAFrameStartedAndNeverDecoded) {
    Tables tables;
    lzw::Decoder d;
    decodeInPieces(gifw::packCodes({4, 1, 2, 3, 1, 5}, 2), 2, 3, 255, 64, tables, d);
    lzw::start(d, tables.blocks(), 8, 255);
    lzw::clearWritten(tables.blocks());
    EXPECT_TRUE(zeroed(tables.main)) << "main block written at " << firstWritten(tables.main);
    EXPECT_TRUE(zeroed(tables.side)) << "side block written at " << firstWritten(tables.side);
}

// A frame after the forget decodes as on a fresh source, malformed codes
// that walk entries it never defined included.
TEST(LzwForget, AFrameAfterClearWrittenDecodesAsOnFreshTables) {
    const std::vector<Frame> frames = framesToForget();
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame &before = frames[i];
        const Frame &after = frames[(i * 5 + 3) % frames.size()];
        SCOPED_TRACE(before.name + ", then " + after.name);
        const Decoded fresh = decodeInPieces(after.data, after.minCodeSize, maskFor(after.minCodeSize), 255, 64);

        Tables tables;
        lzw::Decoder d;
        decodeInPieces(before.data, before.minCodeSize, maskFor(before.minCodeSize), 255, 64, tables, d);
        lzw::clearWritten(tables.blocks());
        const Decoded later = decodeOnTables(after.data, after.minCodeSize, maskFor(after.minCodeSize), 255, 64,
                                             tables, d);
        EXPECT_TRUE(later.pixels == fresh.pixels);
        EXPECT_EQ(int(later.stop), int(fresh.stop));
        EXPECT_EQ(later.beyondTable, fresh.beyondTable);
    }
}

TEST(LzwStart, RefusesCodeSizesBeyondTwelveBitCodes) {
    std::vector<uint8_t> main(lzw::MAIN_BLOCK_BYTES), side(lzw::SIDE_BLOCK_BYTES);
    const lzw::Blocks blocks{main.data(), side.data()};
    lzw::Decoder d;
    EXPECT_TRUE(lzw::start(d, blocks, lzw::MAX_MIN_CODE_SIZE, 255));
    EXPECT_FALSE(lzw::start(d, blocks, lzw::MAX_MIN_CODE_SIZE + 1, 255));
}


// Strings of one chunk go to the x86-64 assembly loop where it is built, or
// to its C++ twin when the decoder's portableShortCodes is set (a decoder
// whose loop is built in C++ runs the twin both ways). The two must leave
// the same pixels, stops and marks, and both blocks byte for byte, every
// entry, uniform bit and place of the accumulator, for every code size,
// clean data and malformed, a frame at a time on fresh tables and frames in
// a row on the same ones (whose malformed codes walk what the others left).
TEST(LzwShortCodes, TheAssemblyLoopAndItsTwinLeaveTheSameRowsAndTables) {
    std::vector<Frame> frames = framesToForget();
    for (uint32_t m = 1; m <= 8; ++m) {
        for (const std::string kind : {"noise", "runs", "bands"})
            frames.push_back({kind + " size " + std::to_string(m), m, encoded(kind, m, m % 2 == 0)});
    }
    for (const uint32_t want : {uint32_t(300), lzw::LIMIT}) {
        Tables inRowAsm;
        Tables inRowTwin;
        lzw::clearTables(inRowAsm.blocks());
        lzw::clearTables(inRowTwin.blocks());
        for (const Frame &f : frames) {
            SCOPED_TRACE(f.name + ", " + std::to_string(want) + " pixels a call");
            const auto both = [&](Tables &forAsm, Tables &forTwin) {
                lzw::Decoder assembly;
                lzw::Decoder twin;
                twin.portableShortCodes = true;
                const uint32_t mask = maskFor(f.minCodeSize);
                const Decoded a = decodeOnTables(f.data, f.minCodeSize, mask, f.data.size(), want, forAsm, assembly, true);
                const Decoded t = decodeOnTables(f.data, f.minCodeSize, mask, f.data.size(), want, forTwin, twin, true);
                EXPECT_TRUE(twin.portableShortCodes); // kept by start
                EXPECT_TRUE(a.pixels == t.pixels);
                EXPECT_EQ(int(a.stop), int(t.stop));
                EXPECT_EQ(a.beyondTable, t.beyondTable);
                EXPECT_TRUE(forAsm.main == forTwin.main);
                EXPECT_TRUE(forAsm.side == forTwin.side);
            };
            Tables freshAsm;
            Tables freshTwin;
            lzw::clearTables(freshAsm.blocks());
            lzw::clearTables(freshTwin.blocks());
            both(freshAsm, freshTwin);
            both(inRowAsm, inRowTwin);
        }
    }
}


// --- behind the row callback ----------------------------------------------

using Codes = std::vector<uint32_t>;

// A one-frame GIF whose data is exactly the given codes.
Bytes codesGif(uint16_t width, uint16_t height, int entries, int minCodeSize, const Codes &codes) {
    gifw::GifBuilder b;
    b.start(width, height, gifw::testPalette(entries)).descriptor(0, 0, width, height, 0);
    b.imageData(uint8_t(minCodeSize), gifw::packCodes(codes, minCodeSize)).trailer();
    return b.build();
}

TEST(Codes, CodeNotYetInTheTableBecomesThePreviousCode) {
    // Minimum code size 3: clear 8, first free entry 10. After the root 1,
    // code 12 (beyond the table) is "1" plus its first pixel and defines
    // entry 10; then code 11 walks from the previous code, 12 itself, whose
    // entry the frame never defined and reads as zero.
    const host::DriveResult r = host::drive(codesGif(6, 1, 16, 3, {8, 1, 12, 11, 9}));
    ASSERT_TRUE(r.opened);
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].pixels(), (Bytes{1, 1, 1, 0, 0, 1}));
}

// Codes next to clear codes, data without a leading clear, and codes between
// the clear code and the palette size.
TEST(Codes, ClearAndEndCodesAndRoots) {
    struct Case {
        const char *name;
        uint16_t width, height;
        int entries, minCodeSize;
        Codes codes;
        Bytes pixels;
    } cases[] = {
        // Row 1 meets clear then end: the end code, completing the row from
        // what the accumulator held (row 0's pixel).
        {"clear then end", 1, 2, 4, 2, {4, 2, 4, 5, 3, 3}, {2, 2}},
        {"two clears", 2, 1, 4, 2, {4, 4, 1, 2, 5}, {1, 2}},
        {"clear between strings", 4, 1, 4, 2, {4, 1, 2, 4, 3, 6, 5}, {1, 2, 3, 3}},
        {"no leading clear", 4, 1, 4, 2, {1, 2, 6, 5}, {1, 2, 1, 2}},
        {"no leading clear, then a clear", 3, 1, 4, 2, {1, 4, 2, 3, 5}, {1, 2, 3}},
        {"table codes below the palette size", 4, 1, 256, 4, {16, 3, 5, 18, 17}, {3, 5, 3, 5}},
        {"roots masked to the palette", 3, 1, 2, 3, {8, 5, 6, 7, 9}, {1, 0, 1}},
    };
    for (const Case &c : cases) {
        const host::DriveResult r = host::drive(codesGif(c.width, c.height, c.entries, c.minCodeSize, c.codes));
        ASSERT_TRUE(r.opened) << c.name;
        ASSERT_EQ(r.frames.size(), 1u) << c.name;
        EXPECT_EQ(r.frames[0].pixels(), c.pixels) << c.name;
        EXPECT_TRUE(r.servicesClean) << c.name;
    }
}

TEST(Codes, WalkCaughtInALoopIsDroppedAndStillDefinesAnEntry) {
    // After a clear, 258 is taken as a root (pixel 2). The next 258 is beyond
    // the table: it defines entry 258 with itself as prefix. The third 258
    // walks that loop until the limit: nothing is output, and entry 259 gets
    // the walk's last code, masked, as its suffix.
    const Codes codes = {256, 258, 258, 258, 1, 257};
    const host::DriveResult r = host::drive(codesGif(5, 1, 256, 8, codes));
    ASSERT_TRUE(r.opened);
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].pixels(), (Bytes{2, 0, 0, 2, 1}));

    Tables tables;
    lzw::Decoder d;
    const Decoded decoded = decodeInPieces(gifw::packCodes(codes, 8), 8, 255, 255, lzw::LIMIT, tables, d);
    EXPECT_EQ(decoded.pixels, (Bytes{2, 0, 0, 2, 1}));
    EXPECT_EQ(lzw::classicSuffix(tables.blocks(), 259), 2u);
    EXPECT_EQ(lzw::classicPrefix(tables.blocks(), 259), 258u);
    EXPECT_EQ(lzw::classicPrefix(tables.blocks(), 258), 258u);
}

TEST(Codes, FullTableDefinesNothingUntilTheNextClear) {
    // Noise keeps the encoder coding past 4096 entries without a clear.
    Bytes noise(300 * 200);
    uint32_t x = 12345;
    for (uint8_t &p : noise) {
        x = x * 1103515245u + 12345u;
        p = uint8_t(x >> 24);
    }
    gifw::LzwOptions deferred;
    deferred.clearWhenFull = false;
    const Codes codes = gifw::lzwCodes(noise, 8, deferred);
    ASSERT_EQ(codes.back(), 257u);
    const host::DriveResult r = host::drive(codesGif(300, 200, 256, 8, codes));
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.frames[0].pixels(), noise);

    // The end code leaves the table as the last code before it made it.
    Tables tables;
    lzw::Decoder d;
    const Decoded decoded = decodeInPieces(gifw::packCodes(codes, 8), 8, 255, 255, lzw::LIMIT, tables, d);
    EXPECT_EQ(decoded.pixels, noise);
    EXPECT_EQ(int(decoded.stop), int(Stop::EndCode));
    EXPECT_EQ(d.nextFree, lzw::TABLE_ENTRIES);
    EXPECT_EQ(d.codeSize, 12u);
}

} // namespace
