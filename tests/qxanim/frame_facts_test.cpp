// A frame's facts: on every corpus file what info() and screen() say is
// what qxgif's info says; info() (the walk and the descriptor) agrees with
// the facts of the frame as stored and as shown (the reader's); whether a
// frame has its own colour table is what giflib finds.
#include <filesystem>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "animation_kit.h"
#include "frame_facts.h"
#include "block_walk.h"
#include "tool/support/fixtures.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The comparison is field by field, so a field added to FrameInfo goes unchecked in these tests
// until it is added here.
bool sameFacts(const qxanim::FrameInfo &a, const qxanim::FrameInfo &b) {
    return a.number == b.number && a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height &&
           a.interlaced == b.interlaced && a.localPalette == b.localPalette && a.delayCs == b.delayCs &&
           a.playedDelayMs == b.playedDelayMs && a.disposal == b.disposal && a.transparent == b.transparent;
}

// Per frame, whether giflib finds a local colour map; empty when it cannot read the file.
std::vector<bool> giflibLocalTables(const fs::path &gif) {
    int error = 0;
    GifFileType *file = DGifOpenFileName(gif.c_str(), &error);
    std::vector<bool> local;
    if (file == nullptr) return local;
    // The whole file is read before any table is looked at. If that fails, the list stays empty,
    // even if giflib had read some frames by then.
    if (DGifSlurp(file) == GIF_OK)
        for (int i = 0; i < file->ImageCount; ++i) local.push_back(file->SavedImages[i].ImageDesc.ColorMap != nullptr);
    // Closing frees the saved images and their colour maps, so the answers are copied out as bools
    // first. A file that opened but could not be read through is closed here too.
    DGifCloseFile(file, &error);
    return local;
}

} // namespace

TEST(FrameFacts, InfoIsWhatQxgifsInfoSays) {
    int frames = 0;
    for (const fs::path &gif : animtest::corpusFiles()) {
        qxanim::Opened opened = qxanim::Animation::open(gif.string());
        if (!opened) continue;
        SCOPED_TRACE(gif.filename().string());
        // With exceptions turned off, output that does not parse gives a discarded value instead
        // of a throw, and the next line checks for it before any lookup.
        const json doc = json::parse(tooltest::qxgif({"info", "--json", gif.string()}).out, nullptr, false);
        ASSERT_FALSE(doc.is_discarded());
        const json &file = doc["files"][0];
        qxanim::Animation &a = *opened.animation;
        const qxanim::Screen &screen = a.screen();
        EXPECT_EQ(screen.storedWidth, file["screen"]["width"]);
        EXPECT_EQ(screen.storedHeight, file["screen"]["height"]);
        EXPECT_EQ(screen.backgroundIndex, file["screen"]["backgroundIndex"]);
        EXPECT_EQ(screen.frameCount, file["frameCount"]);
        // A null loop count in the JSON has to match NO_LOOP_COUNT here, while a null play count
        // has to match 0.
        EXPECT_EQ(screen.loopCount, file["loopCount"].is_null() ? qxanim::NO_LOOP_COUNT : file["loopCount"].get<int>());
        EXPECT_EQ(screen.plays, file["playCount"].is_null() ? 0 : file["playCount"].get<int64_t>());
        // A mismatch must stop the test here: the loop reads entry n - 1 of this array, and
        // indexing a const json array is not bounds checked.
        ASSERT_EQ(file["frames"].size(), size_t(screen.frameCount));
        for (int32_t n = 1; n <= screen.frameCount; ++n) {
            const json &f = file["frames"][size_t(n - 1)];
            qxanim::FrameInfo info;
            ASSERT_EQ(a.info(n, info), qxanim::Status::ok) << a.error().text;
            EXPECT_EQ(info.number, n);
            EXPECT_EQ(info.left, f["left"]);
            EXPECT_EQ(info.top, f["top"]);
            EXPECT_EQ(info.width, f["width"]);
            EXPECT_EQ(info.height, f["height"]);
            EXPECT_EQ(info.interlaced, f["interlaced"]);
            EXPECT_EQ(info.delayCs, f["delayCs"].is_null() ? 0 : f["delayCs"].get<int>()); // no control: none stored
            EXPECT_EQ(info.playedDelayMs, f["playedDelayMs"]);
            // Null for a frame without a control, which must then read as unspecified disposal and
            // no transparency. The null test comes first in both checks below because looking up a
            // key in a const null value throws.
            const json &control = f["control"];
            EXPECT_EQ(qxanim::detail::disposalName(info.disposal), control.is_null() ? "unspecified" : control["disposal"].get<std::string>());
            EXPECT_EQ(info.transparent, control.is_null() || control["transparentIndex"].is_null()
                                            ? qxanim::NO_TRANSPARENCY
                                            : control["transparentIndex"].get<int>());
            ++frames;
        }
    }
    // Files that do not open are skipped, so without this floor an empty corpus would pass with
    // nothing compared.
    EXPECT_GT(frames, 1000);
}

TEST(FrameFacts, InfoAgreesWithTheFramesAsStoredAndShown) {
    int frames = 0, local = 0;
    for (const fs::path &gif : animtest::corpusFiles()) {
        qxanim::Opened opened = qxanim::Animation::open(gif.string());
        if (!opened) continue;
        SCOPED_TRACE(gif.filename().string());
        qxanim::Animation &a = *opened.animation;
        const std::vector<bool> giflib = giflibLocalTables(gif);
        for (int32_t n = 1; n <= a.screen().frameCount; ++n) {
            qxanim::FrameInfo info;
            qxanim::StoredFrame stored;
            qxanim::ShownFrame shown;
            ASSERT_EQ(a.info(n, info), qxanim::Status::ok);
            // Only info() must succeed for every frame. Where stored() or shown() gives another
            // status there are no facts to compare, and the frame is passed over.
            if (a.stored(n, stored) == qxanim::Status::ok) {
                EXPECT_TRUE(sameFacts(stored.info, info)) << "frame " << n;
            }
            if (a.shown(n, shown) == qxanim::Status::ok) {
                EXPECT_TRUE(sameFacts(shown.info, info)) << "frame " << n;
            }
            // giflib's list may be empty or shorter than the walk's, so frames are compared by
            // position only as far as it reaches.
            if (size_t(n) <= giflib.size()) {
                EXPECT_EQ(info.localPalette, giflib[size_t(n - 1)]) << "frame " << n;
            }
            local += info.localPalette;
            ++frames;
        }
    }
    EXPECT_GT(frames, 1000);
    // Without enough frames that have their own table, the comparison with giflib could pass on a
    // flag that is never set.
    EXPECT_GT(local, 100);
}

// The descriptor's flags as the walk records them, for tables of every
// size and none, interlaced or not, even where a table's last bytes look
// like a descriptor of the frame without one.
TEST(FrameFacts, TheWalkGivesTheDescriptorsFlags) {
    for (int entries : {0, 2, 4, 8, 16, 32, 64, 128, 256}) {
        SCOPED_TRACE(entries);
        gifw::GifBuilder b;
        b.start(20, 10, gifw::testPalette(4));
        gifw::Frame f;
        f.left = 3;
        f.top = 1;
        f.width = 9;
        f.height = 7;
        // Only the 64-entry round is interlaced, so the flag is seen both set and clear beside a
        // local table.
        f.interlaced = entries == 64;
        if (entries > 0) f.localTable = gifw::testPalette(entries);
        if (entries == 8) {
            // The table's last 10 bytes: a separator, this frame's geometry, flags of no table.
            f.localTable[4].b = 0x2C;
            // Each value is a little-endian pair: 3 0 is left, 1 0 top, 9 0 width, 7 0 height, and
            // the last 0 the flags. They repeat the geometry set above and must change with it, or
            // the bytes stop imitating this frame's descriptor.
            f.localTable[5] = {3, 0, 1};
            f.localTable[6] = {0, 9, 0};
            f.localTable[7] = {7, 0, 0};
        }
        // Pixel values must stay inside the table in use: two values for a table of 2, otherwise
        // four, which also suits the four-colour global palette when there is no local one.
        f.pixels = tooltest::patternPixels(9, 7, entries > 0 ? std::min(entries, 4) : 4, 1);
        const gifw::Bytes bytes = b.frame(f).trailer().build();
        qxanim::detail::InputStream input;
        input.openMemory(bytes.data(), bytes.size());
        qxanim::detail::GifBlockWalk walk(input);
        qxanim::detail::BlockFrame block;
        ASSERT_TRUE(walk.nextFrame(block));
        const qxanim::FrameInfo info = qxanim::detail::frameFacts(1, block);
        // With 8 entries this fails if the flags are taken from the ten bytes just before the
        // image data, where the imitation descriptor claims no table.
        EXPECT_EQ(info.localPalette, entries > 0);
        EXPECT_EQ(info.interlaced, entries == 64);
        EXPECT_EQ(info.left, 3);
        EXPECT_EQ(info.height, 7);
    }
}
