// The benchmark program: the reader through a minimal host against Wuffs,
// giflib and stb_image on the same in-memory pictures.
//
//   qxgif_bench [--trials N] [--pictures NAME,NAME...]
//                                         check, memory report, interleaved trials against
//                                         Wuffs and giflib on one pinned core, table
//   qxgif_bench --summary FILE [...]      the same, and the table's ratios to Wuffs and
//                                         targets as tab-separated lines in FILE
//   qxgif_bench --benchmark_filter=RE [--benchmark_... flags]
//                                         then also Google Benchmark runs of the reader and
//                                         every peer (stb_image, giflib's slurp among them)
//   qxgif_bench --check                   the correctness check only (small pictures)
//   qxgif_bench --write-pictures DIR      writes the pictures as .gif files (for profiling)
//   qxgif_bench --decode-file FILE reader|wuffs|giflib N
//                                         decodes FILE N times and prints its code count
//                                         (for instruction counts under valgrind)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "correctness_check.h"
#include "memory_report.h"
#include "counting_host.h"
#include "peer_decoders.h"
#include "speed_targets.h"
#include "test_pictures.h"
#include "trials.h"

namespace {

using bench::Picture;

// Compares the reader's speed with Wuffs, giflib and stb_image on generated pictures, and times
// nothing until the reader's pixels have matched the peers'. In a normal run main takes its own
// options out of the arguments, builds the pictures in memory, runs the checks, then the
// interleaved trials, whose outcome decides the exit code. If a --benchmark_ flag was given, the
// same pictures are then registered with Google Benchmark, and its results pass through
// TableReporter into a second table. The decoder names below tie registration to reporting: they
// prefix the benchmark names and are the keys by which rates are looked up.
constexpr int MANY_FRAMES = 10000;
const char *const READER = "reader";
const char *const GIFLIB_ROWS = "giflib_rows";
const char *const GIFLIB_SLURP = "giflib_slurp";
const char *const STB = "stb_image_rgba";
const char *const WUFFS = "wuffs";
constexpr int DEFAULT_TRIALS = 9;
// CPU time for one decoder in one trial: the default 9 trials give each decoder about 0.9 s a
// picture.
constexpr double SLOT_SECONDS = 0.1;
const char *const PIXEL_RATE = "pixels/s";
const char *const RATIO = "x_giflib_rows";

// Takes the pixels of a single decode, not the total: the flag makes the library multiply by the
// iterations and divide by the time. 2 million pixels decoded 10 times in 0.1 s come out as 200
// million a second.
void setPixelRate(benchmark::State &state, uint64_t pixels) {
    state.counters[PIXEL_RATE] = benchmark::Counter(double(pixels), benchmark::Counter::kIsIterationInvariantRate);
}

// The summary outlives the loop, so the pixel count and held bytes reported are those of the last
// iteration. A wrong count marks the run as an error, and ReportRuns then leaves it out of the
// ratios and the table.
void benchReader(benchmark::State &state, const Picture *p) {
    bench::ReadSummary s;
    for (auto _ : state) {
        s = bench::readAllFrames(p->gif.data(), p->gif.size());
        // Keeps the compiler from dropping a decode whose result is otherwise unused.
        benchmark::DoNotOptimize(s.checksum);
    }
    if (s.pixels != p->pixels()) state.SkipWithError("the reader delivered the wrong number of pixels");
    setPixelRate(state, s.pixels);
    state.counters["held_bytes"] = double(s.peakHeld);
}

// The decoder is a template argument, so one body serves each peer with the same loop and the same
// pixel check as benchReader. Decode returns its pixel count and hands back a checksum through the
// pointer.
template <uint64_t (*Decode)(const uint8_t *, size_t, uint64_t *)>
void benchPeer(benchmark::State &state, const Picture *p) {
    uint64_t pixels = 0, checksum = 0;
    for (auto _ : state) {
        pixels = Decode(p->gif.data(), p->gif.size(), &checksum);
        benchmark::DoNotOptimize(checksum);
    }
    if (pixels != p->pixels()) state.SkipWithError("decode failed");
    setPixelRate(state, pixels);
}

// Times opening and closing without reading a row. Stream, services and info are built anew in
// each iteration, so every open starts from the same state, and the shutdown inside the loop is
// part of the measured time.
void benchOpenIndex(benchmark::State &state, const Picture *p) {
    int32_t frames = 0;
    for (auto _ : state) {
        bench::MemoryStream stream;
        bench::initMemoryStream(stream, p->gif.data(), p->gif.size());
        bench::CountingServices services;
        bench::initServices(services);
        SrcInfo info;
        // Clears the fields that are not set here, which would otherwise hold stack garbage when
        // the reader looks at them.
        std::memset(&info, 0, sizeof info);
        info.services = &services.services;
        GIFsrcHeader *gif = startSrcGIF(&stream.stream, &info);
        if (gif == nullptr) {
            state.SkipWithError("open failed");
            // Google Benchmark requires leaving the loop by hand after SkipWithError.
            break;
        }
        frames = info.frameCount;
        shutDownGIFsrc(gif);
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
}

// Console output, plus the reader's ratio to giflib row by row (added to
// the reader's runs) and the closing table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    // Counters inline: the reader's runs carry more of them than the peers'.
    explicit TableReporter(bool colour) : ConsoleReporter(colour ? OO_Color : OO_None) {}

    // Works on a copy because the library passes the runs as const and the ratio is added as an
    // extra counter. Each run's name is split at the first slash into decoder and picture; runs
    // without a slash or a pixel rate, such as reader_open_index, pass through to the console
    // unchanged.
    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> out = runs;
        for (Run &run : out) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const size_t slash = name.find('/');
            if (slash == std::string::npos) continue;
            const std::string decoder = name.substr(0, slash), picture = name.substr(slash + 1);
            const auto rate = run.counters.find(PIXEL_RATE);
            if (rate == run.counters.end()) continue;
            // With repetitions, the medians make the table.
            const bool forTable = run.run_type == Run::RT_Iteration ? !median_ : run.aggregate_name == "median";
            // Once a median has been seen, later single iterations no longer write to the table.
            // Values that single runs wrote earlier are overwritten when their own median arrives.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") median_ = true;
            // The aggregate name is part of the key, so a mean is divided by a mean and a median
            // by a median. Plain iterations have an empty aggregate name and share one entry a
            // picture, which holds the latest rate.
            const std::string key = picture + "|" + run.aggregate_name;
            rates_[key][decoder] = rate->second.value;
            // Only rates get a ratio: dividing one standard deviation by another would say nothing
            // about speed.
            const bool central = run.run_type == Run::RT_Iteration || run.aggregate_name == "mean" ||
                                 run.aggregate_name == "median";
            if (decoder == READER && central) {
                // Finds giflib's rate only if that run was reported earlier, which the order in
                // registerBenchmarks provides. If a filter left giflib out, the ratio is simply
                // not added.
                const auto g = rates_[key].find(GIFLIB_ROWS);
                if (g != rates_[key].end() && g->second > 0) run.counters[RATIO] = rate->second.value / g->second;
            }
            if (forTable) table_[picture][decoder] = rate->second.value;
        }
        ConsoleReporter::ReportRuns(out);
    }

    // One line per picture timed, with the reader's ratio to Wuffs (both
    // from Google Benchmark's separate runs: the trials' table is the one to
    // trust).
    void printTable(const std::vector<Picture> &pictures) const {
        std::printf("\n%-22s %10s %7s %9s | %12s %12s %12s %12s %12s | %8s\n", "picture", "size", "frames", "Mpixels",
                    "reader", "wuffs", "giflib rows", "giflib slurp", "stb (RGBA)", "reader/");
        std::printf("%-22s %10s %7s %9s | %12s %12s %12s %12s %12s | %8s\n", "", "bytes", "", "", "Mpx/s", "Mpx/s", "Mpx/s",
                    "Mpx/s", "Mpx/s", "wuffs");
        for (const Picture &p : pictures) {
            const auto it = table_.find(p.name);
            if (it == table_.end()) continue;
            // A decoder that was filtered out or failed shows as 0.0, and without a Wuffs rate the
            // ratio is printed as 0.00x instead of dividing by zero.
            auto rate = [&](const char *d) {
                const auto r = it->second.find(d);
                return r == it->second.end() ? 0.0 : r->second / 1e6;
            };
            const double reader = rate(READER), wuffs = rate(WUFFS);
            std::printf("%-22s %10zu %7d %9.1f | %12.1f %12.1f %12.1f %12.1f %12.1f | %7.2fx\n", p.name.c_str(),
                        p.gif.size(), p.frames, double(p.pixels()) / 1e6, reader, wuffs, rate(GIFLIB_ROWS),
                        rate(GIFLIB_SLURP), rate(STB), wuffs > 0 ? reader / wuffs : 0.0);
        }
        std::printf("stb_image also composes every frame onto the screen and converts it to RGBA: it does more work.\n");
    }

private:
    // Set at the first median and never cleared, so it holds across calls of ReportRuns.
    bool median_ = false;
    // Rates by "picture|aggregate", then by decoder; used for the ratio to giflib.
    std::map<std::string, std::map<std::string, double>> rates_;
    // Rates by picture, then by decoder; read by printTable after all runs.
    std::map<std::string, std::map<std::string, double>> table_;
};

void printPictures(const std::vector<Picture> &pictures, const Picture &many) {
    std::printf("Test pictures (made with giflib's encoder from a fixed seed):\n");
    auto line = [](const Picture &p) {
        std::printf("  %-22s %5dx%-5d %6d frame(s) %10zu bytes  %s\n", p.name.c_str(), p.width, p.height, p.frames,
                    p.gif.size(), p.description.c_str());
    };
    for (const Picture &p : pictures) line(p);
    line(many);
}

// Registers pointers into the vector and to the many-frame picture, not copies. Both must stay
// alive and the vector must not be resized until RunSpecifiedBenchmarks has returned.
void registerBenchmarks(const std::vector<Picture> &pictures, const Picture &many) {
    for (const Picture &p : pictures) {
        const Picture *pp = &p;
        // giflib row by row first: the reader's ratio is taken against it.
        benchmark::RegisterBenchmark((std::string(GIFLIB_ROWS) + "/" + p.name).c_str(), benchPeer<bench::giflibRowByRow>, pp)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(READER) + "/" + p.name).c_str(), benchReader, pp)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(WUFFS) + "/" + p.name).c_str(), benchPeer<bench::wuffsDecode>, pp)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(GIFLIB_SLURP) + "/" + p.name).c_str(), benchPeer<bench::giflibSlurp>, pp)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(STB) + "/" + p.name).c_str(), benchPeer<bench::stbLoadGif>, pp)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("reader_open_index/many_frames", benchOpenIndex, &many)->Unit(benchmark::kMillisecond);
}

// Passes only if the open succeeded, the frame count equals the one the picture was made with, and
// the scan read zero bytes of image data. The report is printed in either case.
bool openReadsNoImageData(const Picture &many) {
    const bench::OpenReport r = bench::measureOpen(many);
    bench::printOpenReport(r);
    const bool ok = r.opened && r.frameCount == many.frames && r.imageDataReadByScan == 0;
    if (!ok) std::printf("  FAILED: the start must index every frame without reading image data\n");
    return ok;
}

// Writes every picture to DIR/<name>.gif; false on an I/O error.
bool writePictures(const std::vector<Picture> &pictures, const std::string &dir) {
    for (const Picture &p : pictures) {
        const std::string path = dir + "/" + p.name + ".gif";
        FILE *f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return false;
        const bool ok = std::fwrite(p.gif.data(), 1, p.gif.size(), f) == p.gif.size();
        // The close comes first in the condition so that the file is closed even after a short
        // write. Buffered data may only reach the disk here, so a failing close counts as a failed
        // write.
        if (std::fclose(f) != 0 || !ok) return false;
        std::printf("%s\n", path.c_str());
    }
    return true;
}

// Removes `count` arguments from position i.
void dropArguments(int &argc, char **argv, int i, int count) {
    // Moves the tail down over the gap: with 5 arguments, dropping 2 from position 2 copies
    // argv[4] to argv[2] and leaves argc at 3.
    for (int j = i; j + count < argc; ++j) argv[j] = argv[j + count];
    argc -= count;
}

// Finds the flag at any position after the program name and removes its first occurrence, so later
// parsing does not see it.
bool hasFlag(int &argc, char **argv, const char *flag) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) {
            dropArguments(argc, argv, i, 1);
            return true;
        }
    }
    return false;
}

// The value after `option`, both taken out of the arguments; empty when absent.
std::string takeValue(int &argc, char **argv, const char *option) {
    // The bound keeps argv[i + 1] in range. An option given last, without a value, stays in the
    // arguments, and main then stops at the check for unrecognized ones.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0) {
            const std::string value = argv[i + 1];
            dropArguments(argc, argv, i, 2);
            return value;
        }
    }
    return {};
}

// The trials' table, one line a picture, and its closing line: slowest
// ratio to Wuffs, geometric mean, targets met. With a path, the ratios also
// go there, one "width picture ratio target met" line each, for
// scripts/bench.sh to put the widths side by side. False on an I/O error or
// when a decoder failed on a picture.
bool printTrials(const std::vector<Picture> &pictures, const std::vector<bench::TrialResult> &results,
                 const std::string &path) {
    std::printf("\n%-22s %9s | %10s %10s %10s | %8s %8s %8s\n", "picture", "Mpixels", "reader", "wuffs", "giflib",
                "reader/", "reader/", "target");
    std::printf("%-22s %9s | %10s %10s %10s | %8s %8s %8s\n", "", "", "Mpx/s", "Mpx/s", "Mpx/s", "wuffs", "giflib",
                bench::buildWidth());
    // Opened only after the trials have run, since their results are an argument of this call: a
    // path that cannot be written shows up at the end of the measurement.
    FILE *f = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
    if (!path.empty() && f == nullptr) return false;
    bool ok = true;
    size_t met = 0;
    double logSum = 0, slowest = 0;
    // results[i] belongs to pictures[i], so runTrials must return one result a picture in the same
    // order.
    for (size_t i = 0; i < results.size(); ++i) {
        const bench::TrialResult &r = results[i];
        if (!r.ok) {
            std::printf("%-22s FAILED: a decoder did not deliver every pixel\n", r.picture.c_str());
            ok = false;
            continue;
        }
        // Judged on the unrounded ratio: 0.996 prints as 1.00x but would still miss a target of
        // 1.00. A missed target is only counted and does not make the function return false.
        const bool hit = r.versusWuffs >= bench::TARGET_VERSUS_WUFFS;
        met += hit ? 1 : 0;
        logSum += std::log(r.versusWuffs);
        slowest = i == 0 ? r.versusWuffs : std::min(slowest, r.versusWuffs);
        std::printf("%-22s %9.1f | %10.1f %10.1f %10.1f | %7.2fx %7.2fx %7.2fx\n", r.picture.c_str(),
                    double(pictures[i].pixels()) / 1e6, r.readerRate / 1e6, r.wuffsRate / 1e6, r.giflibRate / 1e6,
                    r.versusWuffs, r.versusGiflib, bench::TARGET_VERSUS_WUFFS);
        if (f != nullptr)
            std::fprintf(f, "%s\t%s\t%.2f\t%.2f\t%d\n", bench::buildWidth(), r.picture.c_str(), r.versusWuffs,
                         bench::TARGET_VERSUS_WUFFS, hit ? 1 : 0);
    }
    if (f != nullptr && std::fclose(f) != 0) return false;
    if (results.empty()) return ok;
    // The mean of the logarithms, turned back: ratios of 1.0 and 4.0 give exp((0 + 1.386) / 2) =
    // 2.0. The early return above keeps an empty list from dividing by zero.
    const double geomean = std::exp(logSum / double(results.size()));
    std::printf("reader vs Wuffs (%s): slowest %.2fx, geometric mean %.2fx (target %.2fx); targets met: %zu of %zu\n",
                bench::buildWidth(), slowest, geomean, bench::GEOMEAN_TARGET_VERSUS_WUFFS, met, results.size());
    return ok;
}

// Must run before benchmark::Initialize, which removes the flags it recognizes. The 12 is the
// length of the prefix, so any flag of that family counts.
bool asksForGoogleBenchmark(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_", 12) == 0) return true;
    return false;
}

// Decodes a file `repeats` times with one decoder; prints its code count.
int decodeFile(const char *path, const std::string &decoder, int repeats) {
    FILE *in = std::fopen(path, "rb");
    if (in == nullptr) return 1;
    std::vector<uint8_t> gif;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) gif.insert(gif.end(), buffer, buffer + n);
    std::fclose(in);
    uint64_t checksum = 0, pixels = 0;
    for (int i = 0; i < repeats; ++i) {
        if (decoder == READER) {
            const bench::ReadSummary s = bench::readAllFrames(gif.data(), gif.size());
            pixels = s.pixels;
            // Summed over the repeats, so the printed value for the reader depends on N.
            checksum += s.checksum;
        } else if (decoder == WUFFS) {
            pixels = bench::wuffsDecode(gif.data(), gif.size(), &checksum);
        } else if (decoder == "giflib") {
            pixels = bench::giflibRowByRow(gif.data(), gif.size(), &checksum);
        } else {
            return 2;
        }
    }
    std::printf("%llu codes %llu pixels %llu checksum\n", static_cast<unsigned long long>(bench::countCodes(gif)),
                static_cast<unsigned long long>(pixels), static_cast<unsigned long long>(checksum));
    return pixels > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (hasFlag(argc, argv, "--check")) {
        const std::vector<Picture> pictures = bench::makeTestPictures(bench::PictureScale::Check);
        const Picture many = bench::makeManyFramePicture(MANY_FRAMES / 10);
        bool ok = bench::readerMatchesGiflib(pictures);
        // The call stands before "&& ok" so that each check runs and prints its report even after
        // an earlier one failed.
        ok = bench::printMemoryReport(pictures) && ok;
        ok = openReadsNoImageData(many) && ok;
        std::printf("%s\n", ok ? "check passed" : "check FAILED");
        return ok ? 0 : 1;
    }
    // These two modes need the exact argument count. With any other count the option falls through
    // and is rejected as unrecognized further down.
    if (argc == 5 && std::strcmp(argv[1], "--decode-file") == 0) return decodeFile(argv[2], argv[3], std::atoi(argv[4]));
    if (argc == 3 && std::strcmp(argv[1], "--write-pictures") == 0) {
        std::vector<Picture> pictures = bench::makeTestPictures(bench::PictureScale::Full);
        pictures.push_back(bench::makeManyFramePicture(MANY_FRAMES));
        return writePictures(pictures, argv[2]) ? 0 : 1;
    }
    const std::string summaryPath = takeValue(argc, argv, "--summary");
    const std::string trialsValue = takeValue(argc, argv, "--trials");
    // Text that is not a number becomes 0 in atoi and is raised to one trial, as are negative
    // values.
    const int trials = trialsValue.empty() ? DEFAULT_TRIALS : std::max(1, std::atoi(trialsValue.c_str()));
    const std::string only = takeValue(argc, argv, "--pictures");
    const bool googleBenchmark = asksForGoogleBenchmark(argc, argv);
    // The program's own options must be gone by now, because whatever Initialize leaves over is
    // treated as an error on the next line.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::vector<Picture> pictures = bench::makeTestPictures(bench::PictureScale::Full);
    if (!only.empty()) {
        // Commas around both the list and the name force whole-name matches: ",a," is not found in
        // ",ab,c,", so asking for ab does not also select a.
        const std::string names = "," + only + ",";
        pictures.erase(std::remove_if(pictures.begin(), pictures.end(),
                                      [&](const Picture &p) { return names.find("," + p.name + ",") == std::string::npos; }),
                       pictures.end());
    }
    const Picture many = bench::makeManyFramePicture(MANY_FRAMES);
    printPictures(pictures, many);
    if (!bench::readerMatchesGiflib(pictures)) return 1;
    // Informative here; the result counts towards the exit code only under --check.
    bench::printMemoryReport(pictures);
    if (!openReadsNoImageData(many)) return 1;
    std::printf("\n");
    // Gets the reports out before the long measurement, also when stdout is a pipe or a file and
    // therefore buffered in full.
    std::fflush(stdout);

    int cpu = -1;
    // Without pinning the trials still run, but the output says so, since moving between cores can
    // disturb the timings.
    if (bench::pinToOneCore(&cpu)) {
        std::printf("Interleaved trials on core %d: %d trials, each decoder %.2f s of CPU time a trial\n", cpu, trials,
                    SLOT_SECONDS);
    } else {
        std::printf("Interleaved trials, NOT pinned to one core (the system refused)\n");
    }
    std::fflush(stdout);
    const bool trialsOk = printTrials(pictures, bench::runTrials(pictures, trials, SLOT_SECONDS), summaryPath);
    if (!googleBenchmark) return trialsOk ? 0 : 1;

    registerBenchmarks(pictures, many);
    // Colours only on a terminal, so redirected output stays free of escape codes.
    TableReporter reporter(isatty(fileno(stdout)) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printTable(pictures);
    return trialsOk ? 0 : 1;
}
