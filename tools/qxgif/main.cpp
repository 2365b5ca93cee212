// qxgif: the command-line host that reads GIFs through the QXGIFRDR reader.
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "file_list.h"

namespace {

// Turns the command line into one command and its exit status. Arguments are parsed first, and
// info and convert then have their file list gathered before they run. A failure in either step
// goes through usageError, which prints the reason and a hint to standard error and gives
// EXIT_USAGE. Info and convert return their own status, while version and help print here.
int usageError(const std::string &error, qxtool::Command in) {
    std::fprintf(stderr, "qxgif: %s\n%s\n", error.c_str(), qxtool::usageHint(in).c_str());
    return qxtool::EXIT_USAGE;
}

} // namespace

int main(int argc, char **argv) {
    using namespace qxtool;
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
    // Reached by version and help, whose success depends on their output having been written.
    return finishStandardOutput() ? EXIT_DONE : EXIT_REFUSED;
}
