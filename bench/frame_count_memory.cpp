// The memory qxgif holds for each frame of a long animation: two GIFs of
// many 1 x 1 frames (a graphic control each, the frames alternating between
// the two columns of a 2 x 2 screen) are written here byte by byte, then
// every convert mode runs on each as a child process, and the growth of its
// peak resident set (getrusage of the child) from the short file to the long
// one is divided by the frames between them. `qxgif info`, which keeps
// nothing per frame of its own, shows what the reader's frame index costs
// (one per reader source: -j N opens N).
//
//   qxgif_frame_count_memory [SHORT LONG]     (default 100000 1000000 frames)
//
// QXGIF_TOOL in the environment names another qxgif to measure (an older
// build, for the figures before a change).
// The long file's plain modes write a PNG per frame (1,000,000 files of a
// block each by default, removed after each run): the whole run takes some
// minutes. The sheet's own pixels grow with its cells, up to its bound (75
// bytes a cell of these frames), and a million cells are more than it
// holds: --sheet takes a thousand frames of each file. Exits 1 when a run fails or a mode grows by more than
// LIMIT_PER_SOURCE bytes a frame for each reader source it opens.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_peak.h"

namespace {

using bench::ChildRun;

constexpr long DEFAULT_SHORT = 100000, DEFAULT_LONG = 1000000;
// The reader's frame index takes 4 bytes a frame (an offset); twice that
// leaves room for its growth by doubling, nothing for the tool's own.
constexpr double LIMIT_PER_SOURCE = 8;

// Frame k: a graphic control (keep, 2 hundredths), a 1 x 1 image at column
// k % 2, its one pixel (k / 2) % 2 in three 3-bit codes: clear, the pixel,
// end.
void appendFrame(std::string &gif, long k) {
    const int x = int(k & 1), pixel = int((k >> 1) & 1);
    const int codes = 4 | pixel << 3 | 5 << 6;
    const unsigned char frame[] = {0x21, 0xF9, 4, 1 << 2, 2, 0, 0, 0,                     // graphic control
                                   0x2C, uint8_t(x), 0, 0, 0, 1, 0, 1, 0, 0,              // image descriptor
                                   2, 2, uint8_t(codes & 255), uint8_t(codes >> 8), 0}; // the data
    gif.append(reinterpret_cast<const char *>(frame), sizeof frame);
}

bool writeFrames(const std::string &path, long frames) {
    // A 2 x 2 screen with a global table of black and white.
    std::string gif("GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 19);
    std::ofstream out(path, std::ios::binary);
    for (long k = 0; k < frames && out; ++k) {
        appendFrame(gif, k);
        if (gif.size() > (1 << 20)) {
            out.write(gif.data(), std::streamsize(gif.size()));
            gif.clear();
        }
    }
    gif += ';';
    out.write(gif.data(), std::streamsize(gif.size()));
    return bool(out);
}

struct Mode {
    const char *name;
    std::vector<std::string> arguments; // after `qxgif`, before -o and the file
    int sources;                        // reader sources it opens
};

ChildRun runMode(const std::string &tool, const Mode &mode, const std::filesystem::path &gif,
                 const std::filesystem::path &out) {
    std::vector<std::string> command = {tool};
    command.insert(command.end(), mode.arguments.begin(), mode.arguments.end());
    if (mode.arguments.front() == "convert") command.insert(command.end(), {"-o", out.string()});
    command.push_back(gif.string());
    const ChildRun run = bench::runChild(command, true, true);
    std::filesystem::remove_all(out);
    return run;
}

} // namespace

int main(int argc, char **argv) {
    const long counts[] = {argc > 2 ? std::atol(argv[1]) : DEFAULT_SHORT, argc > 2 ? std::atol(argv[2]) : DEFAULT_LONG};
    if (counts[0] <= 0 || counts[1] <= counts[0] || counts[1] > 10000000) {
        std::fprintf(stderr, "usage: %s [SHORT LONG], 0 < SHORT < LONG <= 10000000 frames\n", argv[0]);
        return 2;
    }
    const char *const other = std::getenv("QXGIF_TOOL");
    const std::string tool = other != nullptr && *other != 0 ? other : QXGIF_TOOL;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qxgif-frame-count-memory-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path gifs[] = {dir / "short.gif", dir / "long.gif"};
    for (int c = 0; c < 2; ++c) {
        if (!writeFrames(gifs[c].string(), counts[c])) {
            std::fprintf(stderr, "cannot write %s\n", gifs[c].c_str());
            fs::remove_all(dir);
            return 1;
        }
    }
    const Mode modes[] = {
        {"info (the reader's index)", {"info"}, 1},
        {"PNGs", {"convert", "-j", "1"}, 1},
        {"--coalesce", {"convert", "-j", "1", "--coalesce"}, 1},
        {"--sheet --frames 1-1000", {"convert", "-j", "1", "--sheet", "--frames", "1-1000"}, 1},
        {"--to webp", {"convert", "-j", "1", "--to", "webp"}, 1},
        {"--to apng", {"convert", "-j", "1", "--to", "apng"}, 1},
        {"--frames 1,-1", {"convert", "-j", "1", "--frames", "1,-1"}, 1},
        {"--coalesce --frames -1", {"convert", "-j", "1", "--coalesce", "--frames", "-1"}, 1},
        {"-j 4", {"convert", "-j", "4"}, 4},
        {"--coalesce -j 4", {"convert", "-j", "4", "--coalesce"}, 4},
    };
    std::printf("%s: %ld and %ld frames of 1 x 1 (GIFs of %.1f and %.1f MB)\n", tool.c_str(), counts[0], counts[1],
                double(fs::file_size(gifs[0])) / 1e6, double(fs::file_size(gifs[1])) / 1e6);
    std::printf("| mode | peak, %ld frames | peak, %ld frames | bytes a frame | limit | time, long |\n", counts[0],
                counts[1]);
    std::printf("|---|---|---|---|---|---|\n");
    bool ok = true;
    for (const Mode &mode : modes) {
        ChildRun runs[2];
        for (int c = 0; c < 2; ++c) runs[c] = runMode(tool, mode, gifs[c], dir / "out");
        const double perFrame = double(runs[1].peakKb - runs[0].peakKb) * 1024.0 / double(counts[1] - counts[0]);
        const double limit = LIMIT_PER_SOURCE * mode.sources;
        const bool good = runs[0].ok && runs[1].ok && perFrame <= limit;
        ok = ok && good;
        std::printf("| %s | %.1f MB | %.1f MB | %.1f | %.0f | %.1f s |%s\n", mode.name, bench::megabytes(runs[0].peakKb),
                    bench::megabytes(runs[1].peakKb), perFrame, limit, runs[1].seconds,
                    good ? "" : !runs[0].ok || !runs[1].ok ? " FAILED" : " GROWS");
        std::fflush(stdout);
    }
    fs::remove_all(dir);
    std::printf("%s\n", ok ? "OK: no mode keeps anything per frame beyond the reader's index" : "FAILED");
    return ok ? 0 : 1;
}
