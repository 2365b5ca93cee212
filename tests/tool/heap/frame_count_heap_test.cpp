// The tool keeps nothing per frame: converting a file of many frames holds
// at its peak no more of the tool's own heap than a file of few frames, in
// every convert mode. This program counts every operator new and delete
// (the tool's containers and strings; libpng, zlib, libwebp and the
// reader's host services allocate with malloc and are not counted, so the
// reader's frame index is left out) and compares the peaks of live bytes.
// On one thread the allocations are the same whatever the timing; on
// several, the frames in flight at the peak may differ by a PNG writer's
// buffer per thread, which the bound allows.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console.h"
#include "convert_file.h"
#include "counted_heap.h"
#include "frame_selection.h"
#include "units.h"
#include "atomic_files.h"
#include "contact_sheet.h"
#include "png_image_data.h"

namespace {

namespace fs = std::filesystem;

constexpr int SHORT_FRAMES = 1000, LONG_FRAMES = 9000;
// Of the tool's heap, per frame more in the long file: none is kept, and
// this leaves room for nothing but chance.
constexpr int64_t ALLOWED_PER_FRAME = 1;
// What each further thread may hold at the peak that another run's peak
// did not: a PNG writer's buffer and its frame's rows.
constexpr int64_t ALLOWED_PER_THREAD = int64_t(96) << 10;

// `frames` frames of 1 x 1, each with a graphic control (keep), alternating
// between the columns of a 2 x 2 screen, their pixel black or white; with
// `comments`, a comment before each.
std::string manyFrames(int frames, bool comments) {
    std::string gif("GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 19);
    for (int k = 0; k < frames; ++k) {
        if (comments) gif += std::string("\x21\xFE\x07" "a frame" "\x00", 11);
        const int codes = 4 | ((k >> 1) & 1) << 3 | 5 << 6; // clear, the pixel, end: 3 bits each
        const char frame[] = {'\x21', '\xF9', 4, 4, 2, 0, 0, 0, '\x2C', char(k & 1), 0, 0, 0, 1, 0, 1, 0, 0,
                              2, 2, char(codes & 255), char(codes >> 8), 0};
        gif.append(frame, sizeof frame);
    }
    return gif + ';';
}

struct Mode {
    const char *name;
    std::vector<std::string> options; // of ConvertSettings, as the command line names them
    unsigned threads;
    int sheetFrameSide = 0; // with --sheet: the side of the frames it shows (the screen's when coalesced)
    bool comments = false;  // a comment before each frame, which no mode of convert reports
};

void apply(const std::vector<std::string> &options, qxtool::ConvertSettings &s) {
    for (size_t i = 0; i < options.size(); ++i) {
        const std::string &o = options[i];
        if (o == "--coalesce") s.coalesce = true;
        if (o == "--sheet") s.sheet = true;
        if (o == "--webp") s.animation.format = qxtool::AnimationFormat::Webp;
        if (o == "--apng") s.animation.format = qxtool::AnimationFormat::Apng;
        std::string error;
        if (o == "--frames") {
            ASSERT_TRUE(qxtool::parseFrameList(options[++i], s.frames, error)) << error;
        }
    }
}

// The peak of live bytes while the file converts; -1 when it fails.
int64_t peakConverting(const fs::path &dir, int frames, const Mode &mode) {
    const fs::path gif = dir / ("many" + std::to_string(frames) + ".gif");
    std::ofstream(gif, std::ios::binary) << manyFrames(frames, mode.comments);
    qxtool::ConvertSettings settings;
    settings.outDir = (dir / "out").string();
    fs::create_directories(settings.outDir);
    settings.threads = mode.threads;
    apply(mode.options, settings);
    qxtool::Console console(1, false);
    qxtool::FileConsole fileConsole(console, 0);
    qxtool::AtomicFiles parts;
    const std::string file = gif.string(), stem = "many";
    startHeapPeak();
    const int64_t before = liveHeapBytes();
    const bool ok = qxtool::convertFile(file, stem, settings, fileConsole, parts);
    const int64_t peak = heapPeak() - before;
    fs::remove_all(dir / "out");
    return ok ? peak : -1;
}

// The sheet's own pixels grow with its cells, up to its bound, and so does
// its PNG's image data, held whole while it is compressed, with the filter
// trial's sample rows: plain and filtered, each in a vector grown by
// doubling (up to twice its size), and their compressed form.
int64_t sheetBytes(int frames, int side) {
    qxtool::SheetLayout layout;
    if (side == 0 || !qxtool::layoutSheet(frames, side, side, qxtool::DEFAULT_SHEET_CELL, layout)) return 0;
    const size_t rowBytes = size_t(layout.width) * 3;
    const int64_t pixels = int64_t(rowBytes) * layout.height;
    const int64_t trial = 5 * int64_t(rowBytes + 1) * int64_t(qxtool::DeflateTrial::rows(int32_t(layout.height)).size());
    return pixels + qxtool::PngImageData::heldBytes(rowBytes, layout.height) + trial;
}

TEST(FrameCountHeap, NoConvertModeKeepsAnythingPerFrame) {
    const fs::path dir = fs::temp_directory_path() / ("qxgif-heap-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const Mode modes[] = {
        {"PNGs", {}, 1, 0},
        {"PNGs, a comment a frame", {}, 1, 0, true},
        {"--coalesce", {"--coalesce"}, 1, 0},
        {"--sheet", {"--sheet"}, 1, 1},
        {"--to webp", {"--webp"}, 1, 0},
        {"--to apng", {"--apng"}, 1, 0},
        {"--frames 1,-1", {"--frames", "1,-1"}, 1, 0},
        {"--coalesce --frames -1", {"--coalesce", "--frames", "-1"}, 1, 0},
        {"--coalesce --frames 2-4,-2-", {"--coalesce", "--frames", "2-4,-2-"}, 1, 0},
        {"-j 4", {}, 4, 0},
        {"--coalesce --sheet -j 4", {"--coalesce", "--sheet"}, 4, 2},
    };
    for (const Mode &mode : modes) {
        SCOPED_TRACE(mode.name);
        const int64_t few = peakConverting(dir, SHORT_FRAMES, mode), many = peakConverting(dir, LONG_FRAMES, mode);
        ASSERT_GT(few, 0);
        ASSERT_GT(many, 0);
        int64_t allowed = ALLOWED_PER_FRAME * (LONG_FRAMES - SHORT_FRAMES) + ALLOWED_PER_THREAD * (mode.threads - 1);
        allowed += sheetBytes(LONG_FRAMES, mode.sheetFrameSide) - sheetBytes(SHORT_FRAMES, mode.sheetFrameSide);
        EXPECT_LE(many - few, allowed) << few << " bytes at most for " << SHORT_FRAMES << " frames, " << many << " for "
                                       << LONG_FRAMES;
    }
    fs::remove_all(dir);
}

} // namespace
