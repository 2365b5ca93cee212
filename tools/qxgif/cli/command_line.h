// The qxgif command line: subcommands, options, usage texts.
#ifndef QXGIF_TOOL_COMMAND_LINE_H
#define QXGIF_TOOL_COMMAND_LINE_H

#include <cstdint>
#include <string>
#include <vector>

#include "animation_settings.h"
#include "output_names.h"
#include "png_file.h"
#include "frame_selection.h"
#include "units.h"

namespace qxtool {

enum class Command { Help, Version, Info, Convert };

struct CommandLine {
    Command command = Command::Help;
    Command helpFor = Command::Help; // with Command::Help: the command whose usage is asked
    std::vector<std::string> files;  // `-` is standard input
    std::string filesFrom;           // a file of paths, one a line (`-`: standard input); empty: none
    bool json = false;               // info
    bool pad = false;                // info, convert
    bool sheet = false;              // convert
    bool coalesce = false;           // convert
    int32_t cell = 0;                // convert, with --sheet
    int64_t maxFramePixels = -1;     // convert; 0: no limit, -1: the default
    int64_t maxMemory = 0;           // convert, bytes; 0: the default
    std::string outDir;              // convert
    unsigned jobs = 0;               // convert; 0: one per CPU it may run on
    AnimationSettings animation;     // convert --to, --quality, --raw-delays
    NameTemplate names;              // convert
    ColourChoice colour = ColourChoice::Fit;     // convert
    int compression = DEFAULT_PNG_COMPRESSION;   // convert
    FrameList frames;                // info, convert; none: every frame
};

struct ParsedCommandLine {
    bool ok = false;
    std::string error;       // when not ok: what was wrong, in plain words
    Command errorIn = Command::Help; // the command whose usage would help
    CommandLine line;
};

// `arguments` without the program's name.
ParsedCommandLine parseCommandLine(const std::vector<std::string> &arguments);

// Usage of the whole tool, or of one command.
std::string usageText(Command command);
// The hint after a usage error: "Try 'qxgif convert --help'."
std::string usageHint(Command command);

} // namespace qxtool

#endif
