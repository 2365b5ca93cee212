// The tool's own walk of the blocks against giflib's reading of the same
// file, on every corpus file giflib opens: each frame's graphic control as
// DGifSavedExtensionToGCB gives it, the loop count and the comments from the
// extension blocks DGifSlurp keeps.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include "block_walk.h"
#include "input_stream.h"
#include "units.h"

namespace fs = std::filesystem;

namespace {

// Each corpus file is read twice, by giflib into a GiflibReading and by GifBlockWalk, and the two
// results are compared. readWithGiflib takes the graphic controls image by image and, only after a
// full slurp, passes the still open file to readExtensions for the loop count and comments. The
// test drains nextFrame before it looks at the walk's facts. A file giflib cannot open is passed
// over, and one it cannot slurp is compared only on the frames before the failure.
struct GiflibReading {
    bool slurped = false;   // DGifSlurp read the whole file
    size_t images = 0;      // images whose extensions giflib holds
    // One entry per counted image, so index k here is frame k + 1 in the traces.
    std::vector<qxtool::FrameControl> controls;
    int loopCount = qxtool::NO_LOOP_COUNT;
    std::vector<std::string> comments;
};

// The extension blocks in file order: each image's, then the file's last.
std::vector<const ExtensionBlock *> extensionBlocks(const GifFileType *gif) {
    // The pointers borrow from gif, so they must not be used after DGifCloseFile.
    std::vector<const ExtensionBlock *> blocks;
    for (int k = 0; k < gif->ImageCount; ++k)
        for (int b = 0; b < gif->SavedImages[k].ExtensionBlockCount; ++b) blocks.push_back(&gif->SavedImages[k].ExtensionBlocks[b]);
    for (int b = 0; b < gif->ExtensionBlockCount; ++b) blocks.push_back(&gif->ExtensionBlocks[b]);
    return blocks;
}

bool isLoopApplication(const ExtensionBlock &b) {
    // Bytes has no terminating zero, so the length is checked first and exactly 11 bytes are
    // compared.
    if (b.Function != APPLICATION_EXT_FUNC_CODE || b.ByteCount != 11) return false;
    return std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 || std::memcmp(b.Bytes, "ANIMEXTS1.0", 11) == 0;
}

void readExtensions(const GifFileType *gif, GiflibReading &r) {
    const std::vector<const ExtensionBlock *> blocks = extensionBlocks(gif);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const ExtensionBlock &b = *blocks[i];
        if (b.Function == COMMENT_EXT_FUNC_CODE) {
            std::string text(reinterpret_cast<const char *>(b.Bytes), size_t(b.ByteCount));
            // giflib keeps each further sub-block as a separate CONTINUE block. A 300-byte comment
            // arrives as 255 and 45 bytes and is joined here, up to the first block of another
            // kind.
            for (size_t j = i + 1; j < blocks.size() && blocks[j]->Function == CONTINUE_EXT_FUNC_CODE; ++j)
                text.append(reinterpret_cast<const char *>(blocks[j]->Bytes), size_t(blocks[j]->ByteCount));
            if (!text.empty()) r.comments.push_back(text);
        }
        // A later looping extension replaces an earlier one, as browsers take them.
        if (isLoopApplication(b) && i + 1 < blocks.size()) {
            const ExtensionBlock &data = *blocks[i + 1];
            // The sub-block is an id of 1 and then the count, low byte first: 1, 44, 1 gives 44 +
            // 256 = 300.
            if (data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount >= 3 && data.Bytes[0] == 1)
                r.loopCount = data.Bytes[1] | data.Bytes[2] << 8;
        }
    }
}

// False when giflib does not open the file.
bool readWithGiflib(const std::string &path, GiflibReading &r) {
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return false;
    r.slurped = DGifSlurp(gif) == GIF_OK;
    // An image whose data failed keeps no extensions: only those before it count.
    r.images = size_t(std::max(0, r.slurped ? gif->ImageCount : gif->ImageCount - 1));
    // If the slurp fails with ImageCount 5, images is 4 and controls 0 to 3 are read. The max
    // keeps an ImageCount of 0 from wrapping -1 into a huge size_t.
    for (size_t k = 0; k < r.images; ++k) {
        GraphicsControlBlock gcb;
        qxtool::FrameControl c;
        if (DGifSavedExtensionToGCB(gif, int(k), &gcb) == GIF_OK) {
            c.present = true;
            c.disposal = gcb.DisposalMode;
            c.userInput = gcb.UserInputFlag;
            c.delay = gcb.DelayTime;
            c.transparent = gcb.TransparentColor;
        }
        // An image without a graphic control is still pushed, with present false, so later entries
        // keep their index.
        r.controls.push_back(c);
    }
    // Must run before the close: the comment text is copied out of blocks that gif owns.
    if (r.slurped) readExtensions(gif, r);
    DGifCloseFile(gif, &error);
    return true;
}

std::vector<fs::path> corpusFiles() {
    std::vector<fs::path> files;
    for (const char *dir : {"good", "bad"}) {
        std::error_code ec;
        const fs::path d = fs::path(QXGIF_CORPUS_DIR) / dir;
        // A missing directory adds nothing; with both missing the list is empty and the test
        // skips.
        if (!fs::is_directory(d, ec)) continue;
        for (const auto &e : fs::directory_iterator(d)) files.push_back(e.path());
    }
    // Directory iteration has no set order; sorting makes runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST(BlockWalkGiflib, ControlsLoopCountAndCommentsAreGiflibsOnTheCorpus) {
    const std::vector<fs::path> files = corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << QXGIF_CORPUS_DIR;
    size_t opened = 0, framesCompared = 0, wholeFiles = 0;
    for (const fs::path &file : files) {
        SCOPED_TRACE(file.filename().string());
        GiflibReading giflib;
        if (!readWithGiflib(file.string(), giflib)) continue;
        ++opened;
        qxtool::InputStream input;
        ASSERT_TRUE(input.open(file.string()));
        qxtool::GifBlockWalk walk(input);
        std::vector<qxtool::FrameControl> controls;
        qxtool::BlockFrame frame;
        while (walk.nextFrame(frame)) controls.push_back(frame.control);
        const qxtool::GifBlocks &walked = walk.facts();
        // Guards the indexing below. The walk may list more frames than giflib counted when the
        // slurp failed.
        ASSERT_GE(controls.size(), giflib.images);
        for (size_t k = 0; k < giflib.images; ++k, ++framesCompared) {
            const qxtool::FrameControl &want = giflib.controls[k], &got = controls[k];
            SCOPED_TRACE("frame " + std::to_string(k + 1));
            ASSERT_EQ(got.present, want.present);
            if (!want.present) continue;
            EXPECT_EQ(got.disposal, want.disposal);
            EXPECT_EQ(got.userInput, want.userInput);
            EXPECT_EQ(got.delay, want.delay);
            EXPECT_EQ(got.transparent, want.transparent);
        }
        if (!giflib.slurped) continue;
        ++wholeFiles;
        // After a full slurp no image was left out, so the counts must match exactly.
        EXPECT_EQ(controls.size(), giflib.images);
        EXPECT_EQ(walked.loopCount, giflib.loopCount);
        EXPECT_EQ(walked.comments, giflib.comments);
        EXPECT_EQ(walked.problem, "");
    }
    // These floors make the test fail if giflib suddenly opens or reads too little for the
    // comparison to mean much.
    EXPECT_GT(opened, 150u);
    EXPECT_GT(wholeFiles, 120u);
    EXPECT_GT(framesCompared, 1000u);
}
