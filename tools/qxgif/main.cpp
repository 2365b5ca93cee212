// qxgif: the command-line host that reads GIFs through the QXGIFRDR reader.
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"

int main(int argc, char **argv) {
    using namespace qxtool;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.ok) {
        std::fprintf(stderr, "qxgif: %s\nTry 'qxgif --help'.\n", parsed.error.c_str());
        return EXIT_USAGE;
    }
    const CommandLine &line = parsed.line;
    switch (line.command) {
    case Command::Version: std::printf("qxgif %s\n", QXGIF_VERSION); return EXIT_DONE;
    case Command::Info: return runInfo(line);
    case Command::Convert: return runConvert(line);
    case Command::Help: break;
    }
    std::fputs(usageText(line.helpFor).c_str(), stdout);
    return EXIT_DONE;
}
