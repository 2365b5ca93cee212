// qxgif: the command-line host that reads GIFs through the QXGIFRDR reader.
#include <cstdio>
#include <string>
#include <vector>

#if defined(__GLIBC__) // known once a C library header is in
#include <malloc.h>
#endif

#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "file_list.h"

namespace {

// Each PNG's zlib state, some 270 KB in pieces below the mmap threshold, is
// freed at the top of the heap, which glibc by default gives back to the
// system and takes again for the next frame: four system calls a frame,
// 40 % of the time of a file of tiny frames. Freed heap up to this size is
// kept for the next frame instead.
constexpr int KEPT_FREE_HEAP = 4 << 20;

void keepFreedHeap() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, KEPT_FREE_HEAP);
#endif
}

int usageError(const std::string &error, qxtool::Command in) {
    std::fprintf(stderr, "qxgif: %s\n%s\n", error.c_str(), qxtool::usageHint(in).c_str());
    return qxtool::EXIT_USAGE;
}

} // namespace

int main(int argc, char **argv) {
    using namespace qxtool;
    keepFreedHeap();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.ok) return usageError(parsed.error, parsed.errorIn);
    CommandLine &line = parsed.line;
    if (line.command == Command::Info || line.command == Command::Convert) {
        std::string why;
        if (!gatherFiles(line.files, line.filesFrom, why)) return usageError(why, line.command);
    }
    switch (line.command) {
    case Command::Version: std::printf("qxgif %s\n", QXGIF_VERSION); break;
    case Command::Info: return runInfo(line);
    case Command::Convert: return runConvert(line);
    case Command::Help: std::fputs(usageText(line.helpFor).c_str(), stdout); break;
    }
    return finishStandardOutput() ? EXIT_DONE : EXIT_REFUSED;
}
