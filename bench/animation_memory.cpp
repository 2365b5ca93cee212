// The memory qxgif holds while it writes one animated WebP or APNG, for a
// short and a long animation: each frame is written as it comes, so the
// peak must not grow with the frame count. The animations are made here
// with giflib's encoder (full-screen frames whose pattern moves, so every
// frame changes everywhere), then `qxgif convert --to webp|apng` runs on
// each as a child process and its peak resident set (getrusage of the
// child) and the file's size are printed, beside gif2webp's where it is
// installed.
//
//   qxgif_animation_memory [WIDTH HEIGHT SHORT LONG]   (default 320 240 50 1000)
//
// Exits 1 when a conversion fails or the long animation's peak passes the
// short one's by 2 MB or more.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_peak.h"

namespace {

using bench::ChildRun;
using bench::megabytes;
using bench::runChild;

constexpr int PERIOD = 64;
constexpr int STEP = 3;     // pixels the pattern moves a frame
constexpr int DELAY_CS = 4; // of every frame
constexpr long GROWTH_LIMIT_KB = 2 * 1024;
const char *const GIF2WEBP = "/usr/bin/gif2webp";

uint8_t pixel(int x, int y, int frame) { return uint8_t(((x + frame * STEP) % PERIOD) * 3 + y / 16); }

bool writeAnimation(const std::string &path, int width, int height, int frames) {
    int error = 0;
    GifFileType *gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr) return false;
    ColorMapObject *map = bench::pictureColourMap();
    EGifSetGifVersion(gif, true);
    bool ok = map != nullptr && EGifPutScreenDesc(gif, width, height, bench::PICTURE_COLOUR_BITS, 0, map) == GIF_OK;
    std::vector<GifPixelType> row(static_cast<size_t>(width));
    for (int k = 0; ok && k < frames; ++k) {
        const GifByteType control[4] = {1 << 2, DELAY_CS, 0, 0}; // keep, the delay, no transparency
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < height; ++y) {
            for (int x = 0; x < width; ++x) row[size_t(x)] = pixel(x, y, k);
            ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
        }
    }
    GifFreeMapObject(map);
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

} // namespace

int main(int argc, char **argv) {
    const int width = argc > 4 ? std::atoi(argv[1]) : 320, height = argc > 4 ? std::atoi(argv[2]) : 240;
    const int counts[] = {argc > 4 ? std::atoi(argv[3]) : 50, argc > 4 ? std::atoi(argv[4]) : 1000};
    if (width <= 0 || height <= 0 || width > 16383 || height > 16383 || counts[0] <= 0 || counts[1] <= 0) {
        std::fprintf(stderr, "usage: %s [WIDTH HEIGHT SHORT LONG]\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qxgif-animation-memory-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const bool haveGif2webp = access(GIF2WEBP, X_OK) == 0;
    bool ok = true;
    long peaks[2][2] = {};
    const char *const formats[] = {"webp", "apng"};
    const char *const extensions[] = {".webp", ".png"};
    for (int c = 0; c < 2; ++c) {
        const std::string stem = "anim" + std::to_string(counts[c]);
        const std::string gif = (dir / (stem + ".gif")).string();
        if (!writeAnimation(gif, width, height, counts[c])) {
            std::fprintf(stderr, "cannot write %s\n", gif.c_str());
            fs::remove_all(dir);
            return 1;
        }
        std::printf("%d frames of %d x %d, GIF of %.2f MB\n", counts[c], width, height, double(fs::file_size(gif)) / 1e6);
        for (int f = 0; f < 2; ++f) {
            const ChildRun r =
                runChild({QXGIF_TOOL, "convert", "--to", formats[f], "-o", (dir / "out").string(), gif}, true);
            std::error_code ec;
            const double size = double(fs::file_size(dir / "out" / (stem + extensions[f]), ec)) / 1e6;
            std::printf("  qxgif --to %s  %s in %.2f s, %.2f MB, peak resident %.1f MB\n", formats[f],
                        r.ok ? "written" : "FAILED", r.seconds, size, megabytes(r.peakKb));
            ok = ok && r.ok;
            peaks[c][f] = r.peakKb;
        }
        if (haveGif2webp) {
            const std::string out = (dir / "out" / (stem + "-gif2webp.webp")).string();
            const ChildRun r = runChild({GIF2WEBP, "-quiet", gif, "-o", out}, true);
            std::error_code ec;
            std::printf("  gif2webp          %s in %.2f s, %.2f MB, peak resident %.1f MB\n", r.ok ? "written" : "FAILED",
                        r.seconds, double(fs::file_size(out, ec)) / 1e6, megabytes(r.peakKb));
        }
    }
    fs::remove_all(dir);
    for (int f = 0; f < 2; ++f) ok = ok && peaks[1][f] - peaks[0][f] < GROWTH_LIMIT_KB;
    std::printf("%s\n", ok ? "OK: the peak does not grow with the frame count" : "FAILED");
    return ok ? 0 : 1;
}
