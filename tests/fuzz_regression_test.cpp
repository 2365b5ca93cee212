// Regressions found by fuzzing the reader and by studying what the fuzzer
// spent its time on, each input built in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host.h"
#include "gif_writer.h"
#include "support/safe_run.h"

namespace {

using gifw::Bytes;

// Data whose every code walks a loop of the tables to the decoder's bound:
// after a clear and a root, code 7 (beyond the table) defines entry 6; the
// next 7 defines entry 7 with itself as prefix, and every later 7 walks that
// loop until the string is dropped whole, yielding no pixel.
Bytes loopingCodesGif(size_t loopingCodes) {
    constexpr int MIN_CODE_SIZE = 2;
    constexpr uint32_t CLEAR = 4, END = 5, ROOT = 0, LOOP = 7;
    std::vector<uint32_t> codes = {CLEAR, ROOT, LOOP, LOOP};
    codes.insert(codes.end(), loopingCodes, LOOP);
    codes.push_back(END);
    return gifw::GifBuilder()
        .start(100, 100, gifw::testPalette(4))
        .descriptor(0, 0, 100, 100, 0)
        .imageData(MIN_CODE_SIZE, gifw::packCodes(codes, MIN_CODE_SIZE))
        .trailer()
        .build();
}

// Each dropped string costs a walk of 5122 steps and yields nothing, so data
// made of them kept the first row call walking through all of it: 4 MB of
// such codes took 25 s. The frame's data is now taken as ended after a few
// dropped strings, so the reader stops reading it after the first fill.
TEST(FuzzRegression, DroppedStringsEndTheFrameDataAfterAFew) {
    const Bytes gif = loopingCodesGif(150000); // about 225 KB of 12-bit codes
    const host::DriveResult r = host::drive(gif);
    ASSERT_TRUE(r.opened);
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].rowOrder.size(), 100u);
    safety::expectSafeRun(r);
    // The frame index reads a size byte a sub-block; the decoding no more
    // than two fills, far less than the data.
    // A fill stops once 255 bytes are buffered: it reads at most 255 + 255.
    constexpr size_t SUB_BLOCK_BYTES = 255;
    constexpr size_t FILL_BYTES = 255 + SUB_BLOCK_BYTES;
    const size_t subBlocks = gif.size() / SUB_BLOCK_BYTES;
    const size_t twoFills = 2 * FILL_BYTES;
    EXPECT_GT(gif.size(), 10 * (subBlocks + twoFills));
    EXPECT_LT(r.streamBytes, int64_t(subBlocks + twoFills + 100)); // the header and palette: under 100 bytes
}

} // namespace
