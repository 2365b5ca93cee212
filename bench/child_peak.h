// What the qxgif memory benchmarks (convert_memory.cpp, animation_memory.cpp)
// share: the palette of the pictures they make, and a program run as a
// child process with its time and peak resident set.
#ifndef QXGIF_BENCH_CHILD_PEAK_H
#define QXGIF_BENCH_CHILD_PEAK_H

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

constexpr int PICTURE_COLOURS = 256;
constexpr int PICTURE_COLOUR_BITS = 8;

// 256 colours, every one unlike its neighbours; null when giflib has no
// memory. The caller frees it with GifFreeMapObject.
inline ColorMapObject *pictureColourMap() {
    std::vector<GifColorType> colours(PICTURE_COLOURS);
    for (int i = 0; i < PICTURE_COLOURS; ++i)
        colours[size_t(i)] = {GifByteType(i), GifByteType(255 - i), GifByteType((i * 7) & 255)};
    return GifMakeMapObject(PICTURE_COLOURS, colours.data());
}

struct ChildRun {
    bool ok = false; // exited with 0
    double seconds = 0;
    long peakKb = 0; // the child's peak resident set (getrusage)
};

// Runs `command` (its program as a path) and waits for it; with
// quietErrors its standard error goes to /dev/null, with quietOutput its
// standard output.
inline ChildRun runChild(const std::vector<std::string> &command, bool quietErrors = false, bool quietOutput = false) {
    ChildRun run;
    std::vector<const char *> arguments;
    for (const std::string &a : command) arguments.push_back(a.c_str());
    arguments.push_back(nullptr);
    std::fflush(nullptr); // else the child, reopening its streams, writes what the parent had not yet
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (quietErrors) std::freopen("/dev/null", "w", stderr);
        if (quietOutput) std::freopen("/dev/null", "w", stdout);
        execv(arguments[0], const_cast<char *const *>(arguments.data()));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakKb = usage.ru_maxrss;
    return run;
}

inline double megabytes(long kb) { return double(kb) / 1024.0; }

} // namespace bench

#endif
