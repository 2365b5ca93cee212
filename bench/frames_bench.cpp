// qxgif's frame selection and the frames of one file on several threads.
//
// 1. Frame selection, in this process through the tool's own conversion
//    (which counts the frames it decodes): a 1,000-frame animation of
//    160 x 120 made here with the tests' writer, every 100th frame a whole
//    opaque screen and the others small moving squares; every frame, then
//    --frames -1, as plain frames and with --coalesce, on one thread.
// 2. One animation on several threads, qxgif as a child process beside
//    ffmpeg on the same file: FRAMES coalesced frames of WIDTH x HEIGHT made
//    at run time with ffmpeg's testsrc, to PNG; wall time and peak resident
//    memory of `qxgif convert --coalesce -j 1`, `-j N` (N: the cores) and
//    `ffmpeg -i in.gif out-%03d.png`, each the median of three runs; the
//    -j 1 and -j N files are compared.
//
//   qxgif_frames_bench [WIDTH HEIGHT FRAMES]     (default 640 360 300)
//
// Exits 1 when a run fails or the outputs differ; the targets (at most
// 0.4 of ffmpeg's wall time, at most 64 MB) are reported, not enforced:
// timings depend on the machine's load.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console.h"
#include "convert_file.h"
#include "frame_selection.h"
#include "units.h"
#include "atomic_files.h"
#include "gif_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int LONG_FRAMES = 1000;
constexpr int LONG_WIDTH = 160, LONG_HEIGHT = 120;
constexpr int KEY_FRAME_EVERY = 100;
constexpr int SQUARE = 24;
constexpr int LONG_COLOURS = 16;
constexpr double TIME_TARGET = 0.4; // of ffmpeg's wall time
constexpr double MEMORY_TARGET_MB = 64;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Graphic control: keep the frame, no transparency.
void keepControl(gifw::GifBuilder &b) { b.extension(0xF9, {{0x04, 2, 0, 0}}); }

gifw::Bytes longAnimation() {
    gifw::GifBuilder b;
    b.start(LONG_WIDTH, LONG_HEIGHT, gifw::testPalette(LONG_COLOURS));
    for (int k = 0; k < LONG_FRAMES; ++k) {
        keepControl(b);
        gifw::Frame f;
        if (k % KEY_FRAME_EVERY == 0) {
            f.width = LONG_WIDTH;
            f.height = LONG_HEIGHT;
        } else {
            f.left = uint16_t((k * 7) % (LONG_WIDTH - SQUARE));
            f.top = uint16_t((k * 5) % (LONG_HEIGHT - SQUARE));
            f.width = f.height = SQUARE;
        }
        f.pixels.resize(size_t(f.width) * f.height);
        for (size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = uint8_t((i / 8 + size_t(k)) % LONG_COLOURS);
        b.frame(f);
    }
    return b.trailer().build();
}

struct Selection {
    bool ok = false;
    double seconds = 0;
    int64_t decoded = 0;
};

Selection convertInProcess(const std::string &gif, const fs::path &out, bool coalesce, const std::string &frames) {
    fs::remove_all(out);
    fs::create_directories(out);
    qxtool::ConvertSettings settings;
    settings.outDir = out.string();
    settings.coalesce = coalesce;
    settings.threads = 1;
    std::string error;
    if (!frames.empty() && !qxtool::parseFrameList(frames, settings.frames, error)) return {};
    qxtool::Console console(1, false);
    qxtool::FileConsole fileConsole(console, 0);
    qxtool::AtomicFiles parts;
    qxtool::ConvertStats stats;
    const auto start = std::chrono::steady_clock::now();
    Selection s;
    s.ok = qxtool::convertFile(gif, "long", settings, fileConsole, parts, &stats);
    s.seconds = secondsSince(start);
    s.decoded = stats.framesDecoded;
    return s;
}

struct Run {
    bool ok = false;
    double seconds = 0;
    double peakMb = 0;
};

Run runChild(const std::vector<std::string> &arguments) {
    std::vector<const char *> argv;
    for (const std::string &a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = secondsSince(start);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakMb = double(usage.ru_maxrss) / 1024.0;
    return run;
}

// The median wall time of three runs (the machine's load varies), the
// largest peak.
Run medianOfThree(const std::vector<std::string> &arguments) {
    std::vector<Run> runs;
    for (int k = 0; k < 3; ++k) runs.push_back(runChild(arguments));
    Run run = runs[0];
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.seconds < b.seconds; });
    run.seconds = runs[1].seconds;
    for (const Run &r : runs) {
        run.ok = run.ok && r.ok;
        run.peakMb = std::max(run.peakMb, r.peakMb);
    }
    return run;
}

bool sameFiles(const fs::path &a, const fs::path &b) {
    size_t count = 0;
    for (const auto &entry : fs::directory_iterator(a)) {
        const fs::path other = b / entry.path().filename();
        std::ifstream x(entry.path(), std::ios::binary), y(other, std::ios::binary);
        const std::string bx((std::istreambuf_iterator<char>(x)), {}), by((std::istreambuf_iterator<char>(y)), {});
        if (!y || bx != by) return false;
        ++count;
    }
    return count == size_t(std::distance(fs::directory_iterator(b), fs::directory_iterator{}));
}

double megabytesOf(const fs::path &dir) {
    uintmax_t bytes = 0;
    for (const auto &entry : fs::directory_iterator(dir)) bytes += entry.file_size();
    return double(bytes) / 1e6;
}

bool frameSelection(const fs::path &dir) {
    const std::string gif = (dir / "long.gif").string();
    const gifw::Bytes bytes = longAnimation();
    std::ofstream(gif, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    std::printf("frame selection: %d frames of %d x %d, a whole screen every %d (%.1f KB), one thread\n", LONG_FRAMES,
                LONG_WIDTH, LONG_HEIGHT, KEY_FRAME_EVERY, double(bytes.size()) / 1e3);
    bool ok = true;
    for (const bool coalesce : {false, true}) {
        const Selection all = convertInProcess(gif, dir / "all", coalesce, "");
        const Selection last = convertInProcess(gif, dir / "last", coalesce, "-1");
        ok = ok && all.ok && last.ok;
        const char *mode = coalesce ? "--coalesce" : "plain     ";
        std::printf("  %s every frame    %4lld frames decoded, %7.1f ms\n", mode, (long long)all.decoded, all.seconds * 1e3);
        std::printf("  %s --frames -1    %4lld frames decoded, %7.1f ms (%.0fx faster)\n", mode, (long long)last.decoded,
                    last.seconds * 1e3, all.seconds / last.seconds);
    }
    return ok;
}

bool parallelFrames(const fs::path &dir, int width, int height, int frames) {
    const std::string gif = (dir / "anim.gif").string();
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const Run made = runChild({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25",
                               "-frames:v", std::to_string(frames), gif});
    if (!made.ok) {
        std::printf("one animation on several threads: no ffmpeg to make the GIF with; skipped\n");
        return true;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("\none animation on several threads: %d frames of %s from ffmpeg's testsrc (%.1f MB), to PNG, %u cores\n",
                frames, size.c_str(), double(fs::file_size(gif)) / 1e6, cores);
    for (const char *d : {"j1", "jn", "ffmpeg"}) fs::create_directories(dir / d);
    const Run one = medianOfThree({QXGIF_TOOL, "convert", "--coalesce", "-j", "1", "-o", (dir / "j1").string(), gif});
    const Run many = medianOfThree({QXGIF_TOOL, "convert", "--coalesce", "-j", std::to_string(cores), "-o", (dir / "jn").string(), gif});
    const Run ffmpeg = medianOfThree({"ffmpeg", "-loglevel", "error", "-y", "-i", gif, (dir / "ffmpeg" / "out-%03d.png").string()});
    const bool same = one.ok && many.ok && sameFiles(dir / "j1", dir / "jn");
    std::printf("  qxgif -j 1     %6.2f s  peak %5.1f MB  PNGs %.1f MB\n", one.seconds, one.peakMb, megabytesOf(dir / "j1"));
    std::printf("  qxgif -j %-4u  %6.2f s  peak %5.1f MB  files %s -j 1's\n", cores, many.seconds, many.peakMb,
                same ? "the same as" : "DIFFERENT FROM");
    std::printf("  ffmpeg         %6.2f s  peak %5.1f MB  PNGs %.1f MB\n", ffmpeg.seconds, ffmpeg.peakMb,
                megabytesOf(dir / "ffmpeg"));
    if (ffmpeg.ok && many.ok) {
        const double ratio = many.seconds / ffmpeg.seconds;
        std::printf("  qxgif -j %u / ffmpeg: %.2fx wall time (target %.1fx: %s), peak %.1f MB (target %.0f MB: %s)\n", cores,
                    ratio, TIME_TARGET, ratio <= TIME_TARGET ? "met" : "missed", many.peakMb, MEMORY_TARGET_MB,
                    many.peakMb <= MEMORY_TARGET_MB ? "met" : "missed");
    }
    return same;
}

} // namespace

int main(int argc, char **argv) {
    const int width = argc > 3 ? std::atoi(argv[1]) : 640;
    const int height = argc > 3 ? std::atoi(argv[2]) : 360;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 300;
    if (width <= 0 || height <= 0 || frames <= 0 || width > 65535 || height > 65535) {
        std::fprintf(stderr, "usage: %s [WIDTH HEIGHT FRAMES]\n", argv[0]);
        return 2;
    }
    const fs::path dir = fs::temp_directory_path() / ("qxgif-frames-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const bool selected = frameSelection(dir);
    const bool parallel = parallelFrames(dir, width, height, frames);
    fs::remove_all(dir);
    return selected && parallel ? 0 : 1;
}
