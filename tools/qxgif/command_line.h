// The qxgif command line: subcommands, options, usage texts.
#ifndef QXGIF_TOOL_COMMAND_LINE_H
#define QXGIF_TOOL_COMMAND_LINE_H

#include <string>
#include <vector>

namespace qxtool {

enum class Command { Help, Version, Info, Convert };

struct CommandLine {
    Command command = Command::Help;
    Command helpFor = Command::Help; // with Command::Help: the command whose usage is asked
    std::vector<std::string> files;
    bool json = false;   // info
    bool pad = false;    // info, convert
    bool sheet = false;  // convert
    std::string outDir;  // convert
    unsigned jobs = 0;   // convert; 0: one per core
};

struct ParsedCommandLine {
    bool ok = false;
    std::string error; // when not ok: what was wrong, in plain words
    CommandLine line;
};

ParsedCommandLine parseCommandLine(const std::vector<std::string> &arguments);

// Usage of the whole tool, or of one command.
std::string usageText(Command command);

} // namespace qxtool

#endif
