// The memory qxgif holds while it converts one very large plain GIF: the
// picture is made here with giflib's encoder, row by row, into a temporary
// directory, then `qxgif convert` runs on it as a child process and its
// peak resident set (getrusage of the child) is reported beside the same
// figure for a tiny GIF, which is what the process needs anyway, and with
// --sheet. Then an interlaced 8200 x 8200 GIF, whose rows come pass by
// pass: too large to hold, it goes through four reader sources in step.
//
//   qxgif_convert_memory [SIDE]     (default 20000: a SIDE x SIDE picture)
//
// Exits 1 when a large conversion fails or holds 16 MB or more.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_peak.h"
#include "gif_format.h"

namespace {

using bench::ChildRun;
using bench::megabytes;

constexpr int DEFAULT_SIDE = 20000;
constexpr int INTERLACED_SIDE = 8200;
constexpr int TINY_SIDE = 16;
constexpr long PEAK_LIMIT_KB = 16 * 1024;
// Rows repeat with this period along x and move along y, so LZW finds long
// strings (a file of a few MB) and the PNG has something to compress.
constexpr int PERIOD = 64;
constexpr int DRIFT = 97;

uint8_t pixel(int x, int y) { return uint8_t((x % PERIOD) * 3 + y / DRIFT); }

// A SIDE x SIDE 8-bit GIF, written row by row (in the passes' order when
// interlaced): nothing here holds it.
bool writePicture(const std::string &path, int side, bool interlaced = false) {
    int error = 0;
    GifFileType *gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr) return false;
    ColorMapObject *map = bench::pictureColourMap();
    bool ok = map != nullptr && EGifPutScreenDesc(gif, side, side, bench::PICTURE_COLOUR_BITS, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, side, side, interlaced, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(static_cast<size_t>(side));
    const qxgif::InterlacePass whole = {0, 1};
    const int passes = interlaced ? qxgif::INTERLACE_PASS_COUNT : 1;
    for (int p = 0; p < passes; ++p) {
        const qxgif::InterlacePass &pass = interlaced ? qxgif::INTERLACE_PASSES[p] : whole;
        for (int y = int(pass.firstRow); ok && y < side; y += int(pass.step)) {
            for (int x = 0; x < side; ++x) row[size_t(x)] = pixel(x, y);
            ok = EGifPutLine(gif, row.data(), side) == GIF_OK;
        }
    }
    GifFreeMapObject(map);
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

ChildRun convert(const std::string &gif, const std::string &out, bool sheet) {
    std::vector<std::string> command = {QXGIF_TOOL, "convert", "-o", out, gif};
    if (sheet) command.push_back("--sheet");
    return bench::runChild(command);
}

} // namespace

int main(int argc, char **argv) {
    const int side = argc > 1 ? std::atoi(argv[1]) : DEFAULT_SIDE;
    if (side <= 0 || side > 65535) {
        std::fprintf(stderr, "usage: %s [SIDE], SIDE from 1 to 65535\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qxgif-convert-memory-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string big = (dir / "big.gif").string(), tiny = (dir / "tiny.gif").string();
    const std::string laced = (dir / "laced.gif").string();
    const auto made = std::chrono::steady_clock::now();
    if (!writePicture(big, side) || !writePicture(tiny, TINY_SIDE) || !writePicture(laced, INTERLACED_SIDE, true)) {
        std::fprintf(stderr, "cannot write the pictures in %s\n", dir.c_str());
        fs::remove_all(dir);
        return 1;
    }
    const double makeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count();
    const ChildRun baseline = convert(tiny, (dir / "out").string(), false);
    const ChildRun large = convert(big, (dir / "out").string(), false);
    const ChildRun withSheet = convert(big, (dir / "sheet").string(), true);
    const ChildRun interlaced = convert(laced, (dir / "laced").string(), false);
    const uintmax_t gifBytes = fs::file_size(big);
    std::error_code ec;
    const uintmax_t pngBytes = fs::file_size(dir / "out" / "big-001.png", ec);
    fs::remove_all(dir);

    std::printf("picture        %d x %d, 8 bits a pixel, plain: %.1f MB of pixels, GIF of %.1f MB (made in %.1f s)\n",
                side, side, double(side) * side / 1e6, double(gifBytes) / 1e6, makeSeconds);
    std::printf("qxgif %dx%d  peak resident %.1f MB (what the process needs anyway)\n", TINY_SIDE, TINY_SIDE,
                megabytes(baseline.peakKb));
    std::printf("qxgif %dx%d  %s in %.2f s, PNG of %.1f MB, peak resident %.1f MB (limit %.0f MB)\n", side, side,
                large.ok ? "converted" : "FAILED", large.seconds, double(pngBytes) / 1e6, megabytes(large.peakKb),
                megabytes(PEAK_LIMIT_KB));
    std::printf("with --sheet   %s in %.2f s, peak resident %.1f MB (the thumbnail's sums and the sheet)\n",
                withSheet.ok ? "converted" : "FAILED", withSheet.seconds, megabytes(withSheet.peakKb));
    std::printf("interlaced %dx%d  %s in %.2f s, peak resident %.1f MB (limit %.0f MB)\n", INTERLACED_SIDE,
                INTERLACED_SIDE, interlaced.ok ? "converted" : "FAILED", interlaced.seconds, megabytes(interlaced.peakKb),
                megabytes(PEAK_LIMIT_KB));
    const bool within = large.ok && baseline.ok && withSheet.ok && interlaced.ok && large.peakKb < PEAK_LIMIT_KB &&
                        interlaced.peakKb < PEAK_LIMIT_KB;
    std::printf("%s\n", within ? "OK: neither frame is held" : "FAILED");
    return within ? 0 : 1;
}
