// The subcommands; each returns the exit status.
#ifndef QXGIF_TOOL_COMMANDS_H
#define QXGIF_TOOL_COMMANDS_H

#include "command_line.h"

namespace qxtool {

// Exit statuses.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_REFUSED = 1; // a file refused or not fully written, or standard output
constexpr int EXIT_USAGE = 2;

int runInfo(const CommandLine &line);
int runConvert(const CommandLine &line);

} // namespace qxtool

#endif
