// The data buffer: how many sub-blocks a fill takes, that each is read once,
// and what a stream that ends inside the data leaves to decode, as the
// host's stream and rows show it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/reader_fixture.h"

namespace {

using fixture::OpenedSource;
using gifw::Bytes;
using gifw::GifBuilder;

// A 1 x 1 frame whose data is `blocks` sub-blocks of `size` bytes each.
Bytes frameWithBlocks(int blocks, int size) {
    GifBuilder b;
    b.start(1, 1, gifw::testPalette(2)).descriptor(0, 0, 1, 1, 0).raw({2});
    Bytes data;
    for (int i = 0; i < blocks; ++i) {
        data.push_back(uint8_t(size));
        for (int k = 0; k < size; ++k) data.push_back(uint8_t(i + k));
    }
    data.push_back(0);
    b.raw(data).trailer();
    return b.build();
}

// The line of the first absolute seek: frame 1's selection by the start.
size_t selectionSeek(const std::vector<std::string> &log) {
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind("seek ", 0) == 0 && log[i].size() > 2 && log[i].compare(log[i].size() - 2, 2, ",0") == 0) return i;
    ADD_FAILURE() << "no selection seek";
    return log.size();
}

// Reads of `size` bytes in the log from line `from` on.
long readsOf(const std::vector<std::string> &log, size_t from, int size) {
    return std::count(log.begin() + long(from), log.end(), "read " + std::to_string(size));
}

// A fill stops taking sub-blocks once 255 bytes are buffered: the fill of
// frame 1's selection, from an empty buffer, takes that many blocks.
TEST(DataBuffer, AFillStopsOnceTwoHundredFiftyFiveBytesAreBuffered) {
    const struct {
        int size;
        long blocks;
    } cases[] = {{2, 128}, {60, 5}, {100, 3}, {127, 3}, {254, 2}, {255, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "sub-blocks of " << c.size);
        std::vector<std::string> log;
        OpenedSource s(frameWithBlocks(400, c.size), {}, {}, 0, &log);
        ASSERT_TRUE(s.opened());
        EXPECT_EQ(readsOf(log, selectionSeek(log), c.size), c.blocks);
    }
}

// Later fills go on where the last stopped: every sub-block is read once, in
// order, and the pixels come out whole.
TEST(DataBuffer, EverySubBlockIsReadOnceWhateverTheirSize) {
    Bytes pixels(64 * 48);
    uint32_t x = 7;
    for (uint8_t &p : pixels) {
        x = x * 1103515245u + 12345u;
        p = uint8_t(x >> 24);
    }
    for (size_t blockSize : {size_t(1), size_t(7), size_t(127), size_t(128), size_t(255)}) {
        SCOPED_TRACE(testing::Message() << "sub-blocks of " << blockSize);
        gifw::Frame f;
        f.width = 64;
        f.height = 48;
        f.pixels = pixels;
        f.blockSize = blockSize;
        const Bytes gif = GifBuilder().start(64, 48, gifw::testPalette(256)).frame(f).trailer().build();
        std::vector<std::string> log;
        OpenedSource s(gif, {}, {}, 0, &log);
        ASSERT_TRUE(s.opened());
        const size_t startLines = log.size();
        SrcObject *o = getGIFobject(s.header);
        ASSERT_NE(o, nullptr);
        const std::vector<fixture::PulledRow> rows = fixture::pullRows(o);
        ASSERT_EQ(rows.size(), 48u);
        Bytes got;
        for (const fixture::PulledRow &r : rows) got.insert(got.end(), r.bytes.begin(), r.bytes.end());
        EXPECT_EQ(got, pixels);
        host::releaseObject(s.services, o);
        // Size byte, data, size byte, data, ... to the terminator, one read each.
        std::vector<std::string> expected;
        // The sub-blocks as the file holds them: after the separator at 781,
        // the descriptor and the code size, up to the trailer.
        const Bytes data(gif.begin() + 782 + 9 + 1, gif.end() - 1);
        for (size_t at = 0; at < data.size(); at += size_t(data[at]) + 1) {
            expected.push_back("read 1");
            if (data[at] != 0) expected.push_back("read " + std::to_string(data[at]));
        }
        const size_t seek = selectionSeek(log);
        ASSERT_EQ(log[seek], "seek 782,0");
        ASSERT_LT(seek + 3, log.size());
        const std::vector<std::string> reads(log.begin() + long(seek + 3), log.end()); // after the descriptor and code size
        EXPECT_EQ(reads, expected);
        EXPECT_GT(log.size(), startLines); // later fills read while the rows were pulled
    }
}

// After the block terminator a fill reads nothing: the rows of a frame whose
// data the first fill took whole make no stream call.
TEST(DataBuffer, AfterTheTerminatorNothingIsRead) {
    const Bytes pixels = fixture::rampPixels(12, 4);
    OpenedSource s(fixture::oneFrameGif(4, 3, 4, pixels));
    ASSERT_TRUE(s.opened());
    const int64_t reads = s.stream.counters.reads;
    SrcObject *o = getGIFobject(s.header);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(fixture::pullRows(o).size(), 3u);
    EXPECT_EQ(s.stream.counters.reads, reads);
    host::releaseObject(s.services, o);
}

// A stream that ends inside the data: the bytes that arrived are decoded.
// Root codes of 9 bits each, after a clear, in sub-blocks of 10 bytes; the
// frame is 4 pixels wide and 6 rows high.
TEST(DataBuffer, AStreamEndingInTheDataKeepsWhatArrived) {
    Bytes pixels(24);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(10 + i);
    std::vector<uint32_t> codes{256};
    codes.insert(codes.end(), pixels.begin(), pixels.end());
    const Bytes data = gifw::subBlocks(gifw::packCodes(codes, 8), 10, false);
    const Bytes head = GifBuilder().start(4, 6, gifw::testPalette(256)).descriptor(0, 0, 4, 6, 0).raw({8}).build();
    struct Case {
        const char *name;
        size_t dataBytes; // of the sub-blocks, size bytes included
        int rowsWritten;
    } cases[] = {
        // 10 + 6 data bytes: 14 codes, 13 pixels.
        {"inside the second sub-block", 11 + 7, 3},
        // 20 data bytes: 17 codes, 16 pixels.
        {"where the third size byte is due", 22, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes gif = head;
        gif.insert(gif.end(), data.begin(), data.begin() + long(c.dataBytes));
        const host::DriveResult r = host::drive(gif);
        ASSERT_EQ(r.frames.size(), 1u);
        EXPECT_EQ(r.frames[0].rowOrder, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
        const Bytes got = r.frames[0].pixels();
        const size_t written = size_t(c.rowsWritten) * 4;
        EXPECT_EQ(Bytes(got.begin(), got.begin() + long(written)), Bytes(pixels.begin(), pixels.begin() + long(written)));
        EXPECT_EQ(Bytes(got.begin() + long(written), got.end()), Bytes(got.size() - written, host::UNWRITTEN_ROW_BYTE));
    }
}

// A code that runs past the data takes zero bits for the missing ones,
// whatever the buffer held there before (here the frame's descriptor).
TEST(DataBuffer, BitsPastTheDataReadAsZero) {
    // Clear, 1, 2, 3 at 9 bits: 36 bits. The 4 bytes kept hold 5 bits of
    // the code 3; its missing 4 bits, read as zero, leave it 3.
    Bytes data = gifw::packCodes({256, 1, 2, 3}, 8);
    ASSERT_EQ(data.size(), 5u);
    data.resize(4);
    const Bytes gif = GifBuilder()
                          .start(3, 1, gifw::testPalette(256))
                          .descriptor(0, 0, 3, 1, 0)
                          .imageData(8, data)
                          .trailer()
                          .build();
    const host::DriveResult r = host::drive(gif);
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].pixels(), (Bytes{1, 2, 3}));
}

} // namespace
