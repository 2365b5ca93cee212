// Real files from other decoders' test suites: every good file decodes as
// giflib decodes it, but for the differences listed here with their reasons;
// every bad file is survived with every block released.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "giflib/giflib_comparison.h"
#include "giflib/reference_decoder.h"
#include "host.h"
#include "support/safe_run.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpusFiles(const char *folder) {
    std::vector<fs::path> files;
    const fs::path dir = fs::path(QXGIF_CORPUS_DIR) / folder;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return files;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".gif") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Frames that differ from giflib by design, with the reason.
struct Difference {
    std::set<int> frames; // from 1
    const char *reason;
};
// Frames whose data holds pixel values beyond the frame's palette.
const std::map<std::string, Difference> MASKED_PIXELS = {
    {"libgd-unitialized_memory_read.gif",
     {{1},
      "codes for up to 256 colours with a 2-entry table: the reader masks each value to the palette "
      "(value & (entries - 1)), giflib keeps it"}},
};

// How a file giflib refuses is checked instead.
enum class OtherCheck {
    ExpectedOutput, // the suite's own expected output (CorpusExpectedOutputs)
    NoFrame,        // no image at all: the reader refuses it at the start, as giflib does
    SamePicture,    // the same picture as `sibling`, which giflib reads: equal RGB frame by frame
    WholeFromData,  // no expected output: every row comes from the file's data
};
struct Refusal {
    const char *reason;
    OtherCheck check;
    const char *sibling = nullptr;
};
// Files giflib refuses, in whole or from some frame on. The frames giflib
// finished must match; the rest is checked as listed.
const std::map<std::string, Refusal> GIFLIB_REFUSES = {
    {"pillow-hopper_zero_comment_subblocks.gif",
     {"a comment extension with empty sub-blocks stops giflib", OtherCheck::SamePicture, "pillow-hopper.gif"}},
    {"pillow-issue_2811.gif", {"minimum code size 11, above giflib's limit of 8", OtherCheck::WholeFromData}},
    {"pygif-max-codes.gif", {"minimum code size 11, above giflib's limit of 8", OtherCheck::ExpectedOutput}},
    {"pygif-no-data.gif", {"no image at all", OtherCheck::NoFrame}},
    {"wuffs-art-no-frames.gif", {"no image at all", OtherCheck::NoFrame}},
};

std::vector<uint8_t> frameRgb(const host::DrivenFrame &f) {
    std::vector<uint8_t> rgb;
    for (uint8_t index : f.pixels()) {
        const size_t at = size_t(index) * 3;
        for (size_t k = 0; k < 3; ++k) rgb.push_back(at + k < f.palette.size() ? f.palette[at + k] : 0);
    }
    return rgb;
}

// Rows the reader never wrote keep the host's fill, so two fills that give
// the same frames show that every row came from the data.
bool everyRowFromData(const std::vector<uint8_t> &bytes) {
    host::DriveOptions zeros, ones;
    zeros.unwrittenByte = 0x00;
    ones.unwrittenByte = 0xFF;
    const host::DriveResult a = host::drive(bytes, zeros), b = host::drive(bytes, ones);
    if (a.frames.empty() || a.frames.size() != b.frames.size()) return false;
    for (size_t k = 0; k < a.frames.size(); ++k)
        if (a.frames[k].packed != b.frames[k].packed) return false;
    return true;
}

void checkOtherwise(const Refusal &refusal, const std::vector<uint8_t> &bytes, const host::DriveResult &ours) {
    switch (refusal.check) {
    case OtherCheck::ExpectedOutput:
        EXPECT_TRUE(ours.opened);
        break;
    case OtherCheck::NoFrame:
        EXPECT_FALSE(ours.opened);
        break;
    case OtherCheck::SamePicture: {
        const fs::path sibling = fs::path(QXGIF_CORPUS_DIR) / "good" / refusal.sibling;
        const host::DriveResult theirs = host::drive(host::readFile(sibling.string()));
        ASSERT_EQ(ours.frames.size(), theirs.frames.size()) << "frames of " << refusal.sibling;
        for (size_t k = 0; k < ours.frames.size(); ++k)
            EXPECT_EQ(frameRgb(ours.frames[k]), frameRgb(theirs.frames[k])) << "frame " << k + 1;
        break;
    }
    case OtherCheck::WholeFromData:
        EXPECT_TRUE(everyRowFromData(bytes));
        break;
    }
}

TEST(CorpusConformance, GoodFilesDecodeAsGiflibDecodesThem) {
    const std::vector<fs::path> files = corpusFiles("good");
    if (files.empty()) GTEST_SKIP() << "no corpus at " << QXGIF_CORPUS_DIR;
    for (const fs::path &path : files) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = host::readFile(path.string());
        const host::DriveResult ours = host::drive(bytes);
        const reference::Result theirs = reference::decodeWithGiflib(bytes);
        safety::expectSafeRun(ours);
        const auto refused = GIFLIB_REFUSES.find(name);
        EXPECT_EQ(!theirs.ok, refused != GIFLIB_REFUSES.end()) << "giflib says " << theirs.error;
        if (refused != GIFLIB_REFUSES.end()) {
            checkOtherwise(refused->second, bytes, ours);
        } else {
            EXPECT_TRUE(ours.opened);
        }
        if (!ours.opened) continue;
        const reference::Comparison c = reference::compareWithGiflib(ours, theirs);
        for (const std::string &m : c.mismatches) ADD_FAILURE() << m;
        const auto masked = MASKED_PIXELS.find(name);
        EXPECT_EQ(c.maskedFrames, masked == MASKED_PIXELS.end() ? std::set<int>{} : masked->second.frames)
            << (masked == MASKED_PIXELS.end() ? "no difference listed" : masked->second.reason);
        // Every frame of the corpus is compared whole.
        EXPECT_TRUE(c.partlyComparedFrames.empty()) << "frames compared only in part";
    }
}

TEST(CorpusConformance, BadFilesAreSurvivedWithEverythingReleased) {
    const std::vector<fs::path> files = corpusFiles("bad");
    if (files.empty()) GTEST_SKIP() << "no corpus at " << QXGIF_CORPUS_DIR;
    for (const fs::path &path : files) {
        const std::vector<uint8_t> bytes = host::readFile(path.string());
        for (int32_t pad : {0, 1}) {
            SCOPED_TRACE(testing::Message() << path.filename().string() << ", pad flag " << pad);
            host::DriveOptions options;
            options.padFlag = pad;
            safety::expectSafeRun(host::drive(bytes, options));
        }
    }
}

} // namespace
