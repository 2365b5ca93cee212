// Regressions found by the differential fuzzer: files that giflib reads and
// that the differential check must pass, the reader being right by its rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "differential_check.h"
#include "host.h"
#include "gif_writer.h"

namespace {

using gifw::Bytes;

void expectAgreement(const Bytes &gif) {
    const fuzz::DifferentialReport report = fuzz::checkAgainstGiflib(gif.data(), gif.size());
    EXPECT_TRUE(report.compared);
    EXPECT_EQ(report.fault, "");
}

// Code size 1, a 2x1 frame: four clears, a root and three clears at the
// reader's widths, after which its data ends with the row a pixel short and
// the row stays unwritten; giflib reads the code after the root at 3 bits
// and completes the row. The two part after that root, in the row, so the
// check looks at its pixel only where the reader wrote it.
TEST(DifferentialRegression, ARowTheReaderLeavesUnwrittenPastTheParting) {
    constexpr uint32_t CLEAR = 2;
    const std::vector<uint32_t> codes = {CLEAR, CLEAR, CLEAR, CLEAR, 0, CLEAR, CLEAR, CLEAR};
    expectAgreement(gifw::GifBuilder()
                        .start(2, 1, gifw::testPalette(256))
                        .descriptor(0, 0, 2, 1, 0)
                        .imageData(1, gifw::packCodes(codes, 1))
                        .trailer()
                        .build());
}

// The fuzzer's own file (minimised): code size 1, a row of 275 pixels
// whose data, as the reader reads it, drops strings caught in loops until
// the reader takes it as ended, before the row is complete.
TEST(DifferentialRegression, TheFindingAtMinimumCodeSizeOne) {
    const std::filesystem::path file =
        std::filesystem::path(QXGIF_CORPUS_DIR) / ".." / "repro" / "differential-min-code-size-1.gif";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) GTEST_SKIP() << "no file at " << file.string();
    expectAgreement(host::readFile(file.string()));
}

} // namespace
