// The animation API against stb_image and against the plug-in driven
// directly, on one animation: FRAMES frames of WIDTH x HEIGHT made with
// ffmpeg's testsrc (the tests' writer makes moving squares where there is
// no ffmpeg).
//
//   qxanim_bench [--rounds N] [WIDTH HEIGHT FRAMES]     (default 7; 640 360 300)
//
// Every run is a child process of this program (`--run MODE FILE`), which
// times its own decode (not the digest of what it decoded) and prints it; the parent takes the child's peak
// resident set from getrusage. The modes run in turn, in a rotating order,
// N rounds; the medians are reported:
//
//   shown      the API from the path, every frame coalesced in RGBA
//   shown-mem  the same from memory (the file's bytes held, as stb holds them)
//   shown-jN   the API from the path on N read-ahead threads (N: the cores, at most 8)
//   stb        stbi_load_gif_from_memory: every frame coalesced in RGBA, all held
//   stored     the API from memory, every frame as stored (indexes, damage judged)
//   stored-raw the same with Options::checkCodes false: the raw frames
//   direct     the plug-in through the plain host's driver from memory, every
//              frame selected and its rows read into one frame buffer
//
// Targets (reported, not enforced: the machine is shared): shown at most
// half of stb's time and under 16 MB at its peak; stored-raw within 5 %
// of direct (stored pays a second decode of every frame's codes). Exits 1 when a run fails, or when stored and direct, or shown
// and its other forms, disagree on the pixels.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <stb_image.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver.h"
#include "plain_services.h"
#include "plain_stream.h"
#include "qxanim/qxanim.h"
#include "gif_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr double TIME_TARGET = 0.5;       // of stb_image's time
constexpr double MEMORY_TARGET_MB = 16;   // the API's peak
constexpr double RAW_OVERHEAD_TARGET = 1.05; // stored() against the plug-in driven directly
constexpr int MAX_THREADS = 8;
constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325u, FNV_PRIME = 0x100000001b3u;

std::vector<uint8_t> fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time spent on digests, taken from the runs' times: they are the
// bench's work, not the decoders'.
double hashingSeconds = 0;

void hash(uint64_t &h, const uint8_t *bytes, size_t n) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * FNV_PRIME;
    hashingSeconds += secondsSince(start);
}

// --- The runs, in the child --------------------------------------------------

// Every frame as shown: the digest of every RGBA byte.
bool shownFrames(qxanim::Opened opened, uint64_t &digest) {
    if (!opened) return false;
    qxanim::ShownFrame frame;
    for (int32_t n = 1; n <= opened.animation->screen().frameCount; ++n) {
        if (opened.animation->shown(n, frame) != qxanim::Status::ok) return false;
        for (int32_t y = 0; y < frame.height; ++y) hash(digest, frame.pixels + size_t(y) * frame.stride, size_t(frame.width) * 4);
    }
    return true;
}

bool storedFrames(const std::vector<uint8_t> &bytes, bool checkCodes, uint64_t &digest) {
    qxanim::Options options;
    options.checkCodes = checkCodes;
    qxanim::Opened opened = qxanim::Animation::open(bytes.data(), bytes.size(), options);
    if (!opened) return false;
    qxanim::StoredFrame frame;
    for (int32_t n = 1; n <= opened.animation->screen().frameCount; ++n) {
        if (opened.animation->stored(n, frame) != qxanim::Status::ok) return false;
        hash(digest, frame.indexes, size_t(frame.info.width) * size_t(frame.info.height));
    }
    return true;
}

// The plug-in as a minimal host drives it: each frame selected, its rows
// read into one buffer of the frame. 8-bit frames, so the buffer holds the
// stored() frame's indexes.
bool directFrames(const std::vector<uint8_t> &bytes, uint64_t &digest) {
    host::PlainStream stream;
    stream.openMemory(bytes.data(), bytes.size());
    host::PlainServices services;
    host::initPlainServices(services);
    host::Driver driver(host::plainKeeper(services));
    if (!driver.start(stream.stream(), &services.services)) return false;
    std::vector<uint8_t> frame, row;
    for (int32_t n = 1; n <= driver.info().frameCount; ++n) {
        driver.releaseHeld();
        if (driver.select(n) == 0 || driver.nextObject() == nullptr || driver.kind() != OBJ_IMAGE) return false;
        const SrcImageBody &image = driver.held()->body.image;
        if (image.bitsPerPixel != 8) return false;
        const size_t rowBytes = size_t(image.rowBytes), width = size_t(image.right - image.left);
        frame.resize(rowBytes * size_t(image.height));
        row.resize(rowBytes);
        for (int32_t r; (r = driver.readRow(row.data())) >= 0;) {
            if (r >= image.height) break;
            std::memcpy(frame.data() + size_t(r) * rowBytes, row.data(), rowBytes);
        }
        for (int32_t y = 0; y < image.height; ++y) hash(digest, frame.data() + size_t(y) * rowBytes, width);
    }
    driver.shutDown();
    return true;
}

bool stbFrames(const std::vector<uint8_t> &bytes, uint64_t &digest) {
    int *delays = nullptr;
    int width = 0, height = 0, frames = 0, channels = 0;
    stbi_uc *rgba = stbi_load_gif_from_memory(bytes.data(), int(bytes.size()), &delays, &width, &height, &frames, &channels, 4);
    if (rgba == nullptr) return false;
    hash(digest, rgba, size_t(width) * size_t(height) * 4 * size_t(frames));
    stbi_image_free(rgba);
    stbi_image_free(delays);
    return true;
}

int threadsToUse() { return int(std::clamp(std::thread::hardware_concurrency(), 2u, unsigned(MAX_THREADS))); }

// `--run MODE FILE`: prints "SECONDS DIGEST".
int runMode(const std::string &mode, const std::string &path) {
    std::vector<uint8_t> bytes;
    if (mode != "shown" && mode != "shown-jN") bytes = fileBytes(path);
    uint64_t digest = FNV_OFFSET;
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    qxanim::Options threads;
    threads.threads = threadsToUse();
    if (mode == "shown") ok = shownFrames(qxanim::Animation::open(path), digest);
    else if (mode == "shown-mem") ok = shownFrames(qxanim::Animation::open(bytes.data(), bytes.size()), digest);
    else if (mode == "shown-jN") ok = shownFrames(qxanim::Animation::open(path, threads), digest);
    else if (mode == "stb") ok = stbFrames(bytes, digest);
    else if (mode == "stored") ok = storedFrames(bytes, true, digest);
    else if (mode == "stored-raw") ok = storedFrames(bytes, false, digest);
    else if (mode == "direct") ok = directFrames(bytes, digest);
    const double seconds = secondsSince(start) - hashingSeconds;
    if (!ok) return 1;
    std::printf("%.6f %016" PRIx64 "\n", seconds, digest);
    return 0;
}

// --- The parent ---------------------------------------------------------------

struct Run {
    bool ok = false;
    double seconds = 0; // the child's own
    double peakMb = 0;
    std::string digest;
};

Run runChild(const std::string &self, const std::string &mode, const std::string &path) {
    Run run;
    int out[2];
    if (pipe(out) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(self.c_str(), self.c_str(), "--run", mode.c_str(), path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
    close(out[0]);
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    char digest[32] = {};
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::sscanf(text.c_str(), "%lf %31s", &run.seconds, digest) == 2;
    run.digest = digest;
    run.peakMb = double(usage.ru_maxrss) / 1024.0;
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Squares moving over a still screen, every 30th frame the whole screen.
gifw::Bytes ownAnimation(int width, int height, int frames) {
    gifw::GifBuilder b;
    b.start(uint16_t(width), uint16_t(height), gifw::testPalette(256));
    for (int k = 0; k < frames; ++k) {
        b.extension(0xF9, {{0x04, 4, 0, 0}});
        gifw::Frame f;
        const bool whole = k % 30 == 0;
        f.width = uint16_t(whole ? width : std::min(width, 96));
        f.height = uint16_t(whole ? height : std::min(height, 96));
        f.left = uint16_t(whole ? 0 : (k * 7) % (width - f.width + 1));
        f.top = uint16_t(whole ? 0 : (k * 5) % (height - f.height + 1));
        for (int i = 0; i < f.width * f.height; ++i) f.pixels.push_back(uint8_t((i / 7 + i % 13 + k) & 255));
        b.frame(f);
    }
    return b.trailer().build();
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::string(argv[1]) == "--run") return runMode(argv[2], argv[3]);
    int rounds = 7, first = 1;
    if (argc > 2 && std::string(argv[1]) == "--rounds") {
        rounds = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    const int width = argc >= first + 3 ? std::atoi(argv[first]) : 640;
    const int height = argc >= first + 3 ? std::atoi(argv[first + 1]) : 360;
    const int frames = argc >= first + 3 ? std::atoi(argv[first + 2]) : 300;
    if (width <= 0 || height <= 0 || frames <= 0 || width > 65535 || height > 65535) {
        std::fprintf(stderr, "usage: %s [--rounds N] [WIDTH HEIGHT FRAMES]\n", argv[0]);
        return 2;
    }
    const fs::path dir = fs::temp_directory_path() / ("qxanim-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string gif = (dir / "anim.gif").string();
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=" + size + ":rate=25 -frames:v " +
                             std::to_string(frames) + " " + gif + " 2>/dev/null";
    const bool fromFfmpeg = std::system(make.c_str()) == 0;
    if (!fromFfmpeg) {
        const gifw::Bytes own = ownAnimation(width, height, frames);
        std::ofstream(gif, std::ios::binary).write(reinterpret_cast<const char *>(own.data()), std::streamsize(own.size()));
    }
    std::printf("%d frames of %s from %s (%.2f MB), %d rounds, read-ahead on %d threads\n", frames, size.c_str(),
                fromFfmpeg ? "ffmpeg's testsrc" : "the tests' writer", double(fs::file_size(gif)) / 1e6, rounds, threadsToUse());

    const std::vector<std::string> modes = {"shown", "shown-mem", "shown-jN", "stb", "stored", "stored-raw", "direct"};
    std::vector<std::vector<double>> seconds(modes.size()), peaks(modes.size());
    std::vector<std::string> digests(modes.size());
    bool ok = true;
    for (int r = 0; r < rounds && ok; ++r) {
        for (size_t i = 0; i < modes.size(); ++i) {
            const size_t m = (i + size_t(r)) % modes.size();
            const Run run = runChild(argv[0], modes[m], gif);
            if (!run.ok) {
                std::printf("  %s FAILED\n", modes[m].c_str());
                ok = false;
                break;
            }
            seconds[m].push_back(run.seconds);
            peaks[m].push_back(run.peakMb);
            digests[m] = run.digest;
        }
    }
    fs::remove_all(dir);
    if (!ok) return 1;
    std::printf("\n| run | time (median) | peak resident |\n|---|---|---|\n");
    for (size_t m = 0; m < modes.size(); ++m)
        std::printf("| %s | %.1f ms | %.1f MB |\n", modes[m].c_str(), median(seconds[m]) * 1e3, median(peaks[m]));
    const double shown = median(seconds[0]), stb = median(seconds[3]), stored = median(seconds[4]), raw = median(seconds[5]),
                 direct = median(seconds[6]);
    const double peak = median(peaks[0]);
    std::printf("\nshown against stb_image: %.2fx its time (target at most %.2fx): %s\n", shown / stb, TIME_TARGET,
                shown / stb <= TIME_TARGET ? "met" : "NOT met");
    std::printf("shown's peak: %.1f MB, stb_image's %.1f MB (target under %.0f MB): %s\n", peak, median(peaks[3]), MEMORY_TARGET_MB,
                peak < MEMORY_TARGET_MB ? "met" : "NOT met");
    std::printf("raw frames (stored-raw) against the plug-in driven directly: %.3fx (target at most %.2fx): %s\n", raw / direct,
                RAW_OVERHEAD_TARGET, raw / direct <= RAW_OVERHEAD_TARGET ? "met" : "NOT met");
    std::printf("stored, its codes judged, against the plug-in driven directly: %.3fx\n", stored / direct);
    const bool same = digests[0] == digests[1] && digests[0] == digests[2] && digests[4] == digests[5] && digests[4] == digests[6];
    if (!same) std::printf("the pixels differ: shown %s, from memory %s, on threads %s; stored %s, raw %s, direct %s\n",
                           digests[0].c_str(), digests[1].c_str(), digests[2].c_str(), digests[4].c_str(), digests[5].c_str(),
                           digests[6].c_str());
    return same ? 0 : 1;
}
