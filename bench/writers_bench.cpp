// qxgif's writers against the peers that write the same outputs: two
// animations of FRAMES frames of WIDTH x HEIGHT made here with the tests'
// GIF writer, 256 colours ordered-dithered as GIF encoders make them:
//   little  a still picture over which a ball moves and a counter turns:
//           each frame after the first is the rectangle of what changed,
//           its unchanged pixels transparent, as ffmpeg's GIF encoder
//           writes them;
//   every   waves of colour that move 3 pixels a frame: every frame is the
//           whole screen, nearly every pixel changed.
// Each output kind is written by qxgif on one thread and, where installed,
// by its peer on one thread (ffmpeg with -threads 1 for its decoder and
// its encoder): plain PNGs (no peer), coalesced PNGs (ffmpeg), APNG
// (ffmpeg -plays 0), lossless WebP (gif2webp) and lossy WebP at quality 80
// (gif2webp -lossy -q 80). For each: the CPU time of the child process
// (user and system, the median of --runs, steadier than the wall time on
// a shared machine) and its wall time, the bytes written, and qxgif's
// ratios to the peer. qxgif's frames are checked to be all there: one PNG
// a frame, and every frame of the animations (ffprobe's count of the
// APNG's, webpmux's of the WebP's).
//
//   qxgif_writers_bench [--qxgif PATH] [--runs N] [--size WIDTH HEIGHT FRAMES] [--keep DIR] [--gif FILE]...
//
// --qxgif measures another build (an older one, for a before and after);
// --keep leaves the GIFs and outputs in DIR; --gif measures the given GIFs
// in place of the two made here (their frames are not checked). Exits 1 when a run fails or
// an output lacks frames; the sizes and times are reported, not judged.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gif_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int CUBE_LEVELS = 6; // a 6 x 6 x 6 colour cube, as web-safe palettes have it
constexpr int TRANSPARENT_INDEX = 255;
constexpr int DELAY_CS = 4;
constexpr int BALL_RADIUS = 24;
constexpr int COUNTER_DIGITS = 4;
constexpr int DIGIT_WIDTH = 12, DIGIT_HEIGHT = 20, DIGIT_GAP = 4;
constexpr int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

struct Size {
    int width = 640, height = 360, frames = 300;
};

std::vector<gifw::Rgb> cubePalette() {
    std::vector<gifw::Rgb> palette(256);
    for (int i = 0; i < CUBE_LEVELS * CUBE_LEVELS * CUBE_LEVELS; ++i) {
        const int r = i / 36, g = i / 6 % 6, b = i % 6;
        palette[size_t(i)] = {uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)};
    }
    return palette;
}

// A colour of 0 to 255 a channel, ordered-dithered onto the cube at (x, y).
uint8_t dithered(double r, double g, double b, int x, int y) {
    const double threshold = (BAYER[y & 3][x & 3] + 0.5) / 16.0;
    const auto level = [&](double v) { return std::clamp(int(v / 255.0 * (CUBE_LEVELS - 1) + threshold), 0, CUBE_LEVELS - 1); };
    return uint8_t(level(r) * 36 + level(g) * 6 + level(b));
}

// Waves of colour at (x, y) of the screen, moved `t` pixels to the left:
// moving, they change nearly every pixel of the dithered picture.
uint8_t wavePixel(int x, int y, double t) {
    const double u = x + t;
    const double r = 128 + 127 * std::sin(u / 41.0);
    const double g = 128 + 127 * std::sin(y / 29.0 + u / 97.0);
    const double b = 128 + 127 * std::sin((u + y) / 53.0);
    return dithered(r, g, b, x, y);
}

void addControl(gifw::GifBuilder &b, int transparent) {
    const uint8_t flags = uint8_t(1 << 2 | (transparent >= 0 ? 1 : 0)); // kept, and the transparent flag
    b.extension(0xF9, {{flags, DELAY_CS, 0, uint8_t(transparent >= 0 ? transparent : 0)}});
}

void addLoop(gifw::GifBuilder &b) {
    const char *id = "NETSCAPE2.0";
    b.extension(0xFF, {gifw::Bytes(id, id + 11), {1, 0, 0}});
}

// The little-change animation's screen k: a still picture, a ball on a
// circle, a counter of k in blocks of digits.
std::vector<uint8_t> littleScreen(const Size &s, const std::vector<uint8_t> &still, int k) {
    std::vector<uint8_t> screen = still;
    const double angle = k * 2 * M_PI / 120;
    const int cx = s.width / 2 + int(s.width / 3 * std::cos(angle)), cy = s.height / 2 + int(s.height / 3 * std::sin(angle));
    for (int y = std::max(0, cy - BALL_RADIUS); y <= std::min(s.height - 1, cy + BALL_RADIUS); ++y)
        for (int x = std::max(0, cx - BALL_RADIUS); x <= std::min(s.width - 1, cx + BALL_RADIUS); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= BALL_RADIUS * BALL_RADIUS)
                screen[size_t(y) * size_t(s.width) + size_t(x)] = dithered(230, 40 + (x - cx) * 2, 30, x, y);
    int value = k;
    for (int d = COUNTER_DIGITS - 1; d >= 0; --d, value /= 10) {
        const int digit = value % 10, left = 8 + d * (DIGIT_WIDTH + DIGIT_GAP), top = 8;
        for (int y = 0; y < DIGIT_HEIGHT && top + y < s.height; ++y)
            for (int x = 0; x < DIGIT_WIDTH && left + x < s.width; ++x) {
                const bool lit = ((x / 4 + y / 4 * 3) * 7 + digit * 5) % 10 < 5;
                screen[size_t(top + y) * size_t(s.width) + size_t(left + x)] = lit ? 215 : 0; // white, black
            }
    }
    return screen;
}

gifw::Bytes littleGif(const Size &s) {
    gifw::GifBuilder b;
    b.start(uint16_t(s.width), uint16_t(s.height), cubePalette());
    addLoop(b);
    std::vector<uint8_t> still(size_t(s.width) * size_t(s.height)), before;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) still[size_t(y) * size_t(s.width) + size_t(x)] = wavePixel(x, y, 0);
    for (int k = 0; k < s.frames; ++k) {
        const std::vector<uint8_t> screen = littleScreen(s, still, k);
        gifw::Frame f;
        if (k == 0) {
            addControl(b, -1);
            f.width = uint16_t(s.width);
            f.height = uint16_t(s.height);
            f.pixels = screen;
        } else {
            int left = s.width, right = -1, top = s.height, bottom = -1;
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    if (screen[size_t(y) * size_t(s.width) + size_t(x)] != before[size_t(y) * size_t(s.width) + size_t(x)])
                        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            if (right < 0) left = right = top = bottom = 0;
            addControl(b, TRANSPARENT_INDEX);
            f.left = uint16_t(left);
            f.top = uint16_t(top);
            f.width = uint16_t(right - left + 1);
            f.height = uint16_t(bottom - top + 1);
            for (int y = top; y <= bottom; ++y)
                for (int x = left; x <= right; ++x) {
                    const size_t i = size_t(y) * size_t(s.width) + size_t(x);
                    f.pixels.push_back(screen[i] == before[i] ? uint8_t(TRANSPARENT_INDEX) : screen[i]);
                }
        }
        b.frame(f);
        before = screen;
    }
    return b.trailer().build();
}

gifw::Bytes everyGif(const Size &s) {
    gifw::GifBuilder b;
    b.start(uint16_t(s.width), uint16_t(s.height), cubePalette());
    addLoop(b);
    for (int k = 0; k < s.frames; ++k) {
        addControl(b, -1);
        gifw::Frame f;
        f.width = uint16_t(s.width);
        f.height = uint16_t(s.height);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) f.pixels.push_back(wavePixel(x, y, 3.0 * k));
        b.frame(f);
    }
    return b.trailer().build();
}

struct Run {
    bool ok = false;
    double cpuSeconds = 0, wallSeconds = 0;
};

Run runChild(const std::vector<std::string> &arguments) {
    std::vector<const char *> argv;
    for (const std::string &a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::fflush(stdout); // nothing of ours twice
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
        execvp(argv[0], const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    Run run;
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return run;
}

bool installed(const std::string &program) {
    for (const char *dir : {"/usr/bin/", "/usr/local/bin/"})
        if (access((dir + program).c_str(), X_OK) == 0) return true;
    return false;
}

uintmax_t bytesIn(const fs::path &path) {
    if (fs::is_regular_file(path)) return fs::file_size(path);
    uintmax_t bytes = 0;
    for (const auto &entry : fs::directory_iterator(path)) bytes += entry.file_size();
    return bytes;
}

size_t filesIn(const fs::path &dir) { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator{})); }

// The output's frame count, from a reader other than qxgif; -1 when none
// is installed.
long framesOf(const fs::path &file, bool webp) {
    const std::string list = file.string() + ".frames";
    const std::string command = webp ? "webpmux -info '" + file.string() + "' | grep -c '^ *[0-9]*:' > '" + list + "'"
                                     : "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                                       "-of csv=p=0 '" + file.string() + "' > '" + list + "'";
    if (!installed(webp ? "webpmux" : "ffprobe") || std::system(command.c_str()) != 0) return -1;
    std::ifstream in(list);
    long frames = -1;
    in >> frames;
    return frames;
}

struct Measure {
    bool ok = false;
    double seconds = 0, wallSeconds = 0; // CPU and wall, medians
    uintmax_t bytes = 0;
};

// `command` run `runs` times into `out` (made afresh each time): the
// median CPU time and the bytes of `written` (a file, or every file of out).
Measure measure(const std::vector<std::string> &command, const fs::path &out, const fs::path &written, int runs) {
    std::vector<double> times, walls;
    Measure m;
    m.ok = true;
    for (int r = 0; r < runs; ++r) {
        fs::remove_all(out);
        fs::create_directories(out);
        const Run run = runChild(command);
        m.ok = m.ok && run.ok;
        times.push_back(run.cpuSeconds);
        walls.push_back(run.wallSeconds);
    }
    std::sort(times.begin(), times.end());
    std::sort(walls.begin(), walls.end());
    m.seconds = times[times.size() / 2];
    m.wallSeconds = walls[walls.size() / 2];
    m.bytes = m.ok && fs::exists(written) ? bytesIn(written) : 0;
    return m;
}

struct Kind {
    const char *name;
    std::vector<std::string> qxgifOptions;
    const char *extension;   // of the one animated file; empty: a PNG a frame
    const char *peer;        // the peer's program, or null
    std::vector<std::string> peerCommand; // IN stands for the GIF, OUT/ for the output directory
    const char *peerOutput;  // the peer's file in its directory, or a pattern of PNGs
};

std::vector<std::string> withPaths(const std::vector<std::string> &command, const std::string &in, const std::string &out) {
    std::vector<std::string> result;
    for (const std::string &a : command) result.push_back(a == "IN" ? in : a.rfind("OUT/", 0) == 0 ? out + a.substr(3) : a);
    return result;
}

std::string megabytes(uintmax_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f MB", double(bytes) / 1e6);
    return text;
}

} // namespace

int main(int argc, char **argv) {
    std::string qxgif = QXGIF_TOOL, keep;
    std::vector<std::string> given;
    int runs = 1;
    Size size;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--qxgif" && i + 1 < argc) qxgif = argv[++i];
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
        else if (a == "--gif" && i + 1 < argc) given.push_back(fs::absolute(argv[++i]).string());
        else if (a == "--size" && i + 3 < argc) {
            size.width = std::atoi(argv[++i]);
            size.height = std::atoi(argv[++i]);
            size.frames = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--qxgif PATH] [--runs N] [--size WIDTH HEIGHT FRAMES] [--keep DIR] [--gif FILE]...\n",
                         argv[0]);
            return 2;
        }
    }
    if (size.width < 2 * BALL_RADIUS + 2 || size.height < 2 * BALL_RADIUS + 2 || size.width > 65535 || size.height > 65535 ||
        size.frames < 1) {
        std::fprintf(stderr, "%s: a size of at least %d x %d pixels and one frame\n", argv[0], 2 * BALL_RADIUS + 2, 2 * BALL_RADIUS + 2);
        return 2;
    }
    const fs::path dir = keep.empty() ? fs::temp_directory_path() / ("qxgif-writers-bench-" + std::to_string(getpid())) : fs::path(keep);
    fs::create_directories(dir);
    const std::string q80 = "80";
    const std::vector<Kind> kinds = {
        {"plain PNGs", {}, "", nullptr, {}, ""},
        {"coalesced PNGs", {"--coalesce"}, "", "ffmpeg", {"ffmpeg", "-v", "error", "-threads", "1", "-i", "IN", "-threads", "1", "OUT/f-%03d.png"}, ""},
        {"APNG", {"--to", "apng"}, ".png", "ffmpeg", {"ffmpeg", "-v", "error", "-threads", "1", "-i", "IN", "-threads", "1", "-plays", "0", "-f", "apng", "OUT/a.png"}, "a.png"},
        {"WebP lossless", {"--to", "webp"}, ".webp", "gif2webp", {"gif2webp", "-quiet", "IN", "-o", "OUT/a.webp"}, "a.webp"},
        {"WebP lossy q80", {"--to", "webp", "--quality", q80}, ".webp", "gif2webp",
         {"gif2webp", "-quiet", "-lossy", "-q", q80, "IN", "-o", "OUT/a.webp"}, "a.webp"},
    };
    if (given.empty()) {
        std::printf("qxgif's writers: %d frames of %d x %d, one thread each, CPU seconds (median of %d), qxgif: %s\n\n",
                    size.frames, size.width, size.height, runs, qxgif.c_str());
    } else {
        std::printf("qxgif's writers: the GIFs given, one thread each, CPU seconds (median of %d), qxgif: %s\n\n", runs,
                    qxgif.c_str());
    }
    std::printf("| animation | output | qxgif CPU | wall | qxgif size | peer | peer CPU | wall | peer size | CPU ratio | size ratio |\n");
    std::printf("|---|---|---:|---:|---:|---|---:|---:|---:|---:|---:|\n");
    bool ok = true;
    std::vector<std::pair<std::string, std::string>> animations; // name, GIF
    for (const std::string &gif : given) animations.emplace_back(fs::path(gif).stem().string(), gif);
    if (given.empty()) {
        const std::pair<const char *, gifw::Bytes (*)(const Size &)> made[] = {{"little", littleGif}, {"every", everyGif}};
        for (const auto &[name, make] : made) {
            const std::string gif = (dir / (std::string(name) + ".gif")).string();
            const gifw::Bytes bytes = make(size);
            std::ofstream(gif, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
            animations.emplace_back(name, gif);
        }
    }
    for (const auto &[animation, gif] : animations) {
        const char *name = animation.c_str();
        for (const Kind &kind : kinds) {
            const fs::path out = dir / (std::string(name) + "-" + kind.name);
            std::vector<std::string> command = {qxgif, "convert", "-j", "1", "-o", out.string()};
            command.insert(command.end(), kind.qxgifOptions.begin(), kind.qxgifOptions.end());
            command.push_back(gif);
            const fs::path written = *kind.extension ? out / (std::string(name) + kind.extension) : out;
            const Measure q = measure(command, out, written, runs);
            long frames = *kind.extension ? framesOf(written, std::string(kind.extension) == ".webp") : long(filesIn(out));
            const bool whole = q.ok && (!given.empty() || frames < 0 || frames == size.frames);
            if (!whole) std::fprintf(stderr, "%s, %s: %s\n", name, kind.name, q.ok ? "frames missing" : "qxgif failed");
            ok = ok && whole;
            std::printf("| %s | %s | %.2f s | %.2f s | %s |", name, kind.name, q.seconds, q.wallSeconds, megabytes(q.bytes).c_str());
            if (kind.peer == nullptr || !installed(kind.peer)) {
                std::printf(" — | | | | | |\n");
                continue;
            }
            const fs::path peerOut = dir / (std::string(name) + "-" + kind.name + "-" + kind.peer);
            const fs::path peerWritten = *kind.peerOutput ? peerOut / kind.peerOutput : peerOut;
            const Measure p = measure(withPaths(kind.peerCommand, gif, peerOut.string()), peerOut, peerWritten, runs);
            if (!p.ok) {
                std::printf(" %s | failed | | | | |\n", kind.peer);
                continue;
            }
            std::printf(" %s | %.2f s | %.2f s | %s | %.2fx | %.3fx |\n", kind.peer, p.seconds, p.wallSeconds, megabytes(p.bytes).c_str(),
                        p.seconds > 0 ? q.seconds / p.seconds : 0.0, p.bytes > 0 ? double(q.bytes) / double(p.bytes) : 0.0);
        }
    }
    if (keep.empty()) fs::remove_all(dir);
    return ok ? 0 : 1;
}
