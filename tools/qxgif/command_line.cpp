// Parsing the qxgif command line. Options may come before or after the
// files; "--" ends the options; "--name=value" and "--name value" both work.
#include "command_line.h"

#include <algorithm>
#include <charconv>
#include <thread>

namespace qxtool {
namespace {

// More parallel files than this only adds memory use.
constexpr unsigned MAX_JOBS = 1024;

// The usage texts are plain strings, not built from the parser: an option added to
// parseCommandLine shows up in the help only when it is added here too.
const char *const TOOL_USAGE =
    "Usage: qxgif COMMAND [OPTIONS] FILE.gif...\n"
    "\n"
    "Reads GIF pictures through the QXGIFRDR reader, as a conversion host does.\n"
    "\n"
    "Commands:\n"
    "  info      screen size, frame count and a table of the frames delivered\n"
    "  convert   every frame as an indexed PNG, optionally a sheet of all frames\n"
    "\n"
    "  qxgif --help            this text\n"
    "  qxgif COMMAND --help    the options of a command\n"
    "  qxgif --version         the version\n"
    "\n"
    "Exit status: 0 every file done, 1 a file was refused or not fully written,\n"
    "2 bad usage.\n";

const char *const INFO_USAGE =
    "Usage: qxgif info [--json] [--pad] FILE.gif...\n"
    "\n"
    "For each file: the logical screen in pixels and in inches, the frame count,\n"
    "and one line per frame the reader delivers: number, left, top, width,\n"
    "height, delivered width x height, bits per pixel, row bytes, interlaced,\n"
    "palette kind (color, gray, bilevel) and palette entries.\n"
    "\n"
    "  --json    one JSON document for all files\n"
    "  --pad     ask the reader to pad two-colour frames to multiples of 8\n";

const char *const CONVERT_USAGE =
    "Usage: qxgif convert --out DIR [--pad] [--sheet] [--jobs N] FILE.gif...\n"
    "\n"
    "Writes every frame of every file as an indexed PNG at the delivered depth\n"
    "(1, 4 or 8 bits) with the delivered palette: DIR/<stem>-001.png, ...\n"
    "\n"
    "  --out DIR   where the PNGs go (made when missing)\n"
    "  --pad       ask the reader to pad two-colour frames to multiples of 8\n"
    "  --sheet     also DIR/<stem>-sheet.png: all frames side by side, in RGB\n"
    "  --jobs N    files converted at once (default: one per core)\n";

// from_chars takes digits only, so a sign, a space or empty text fails, and a number too large for
// unsigned sets ec. The check against `end` refuses trailing text: "8x" stops at the x. `jobs` is
// written only on success.
bool parseJobs(const std::string &text, unsigned &jobs) {
    unsigned value = 0;
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || value == 0 || value > MAX_JOBS) return false;
    jobs = value;
    return true;
}

// `ok` keeps its default of false and `line` its defaults, so nothing parsed before the error
// reaches the caller.
ParsedCommandLine failure(std::string error) {
    ParsedCommandLine p;
    p.error = std::move(error);
    return p;
}

// Splits "--name=value" into name and value; false for any other word.
bool splitAssignment(const std::string &word, std::string &name, std::string &value) {
    // The first equals sign splits, so "--out=a=b" gives "--out" and "a=b". Searching backwards
    // from position 0 can only match at the start, which makes rfind a prefix test. On false,
    // `name` and `value` are left untouched.
    const size_t equals = word.find('=');
    if (word.rfind("--", 0) != 0 || equals == std::string::npos) return false;
    name = word.substr(0, equals);
    value = word.substr(equals + 1);
    return true;
}

} // namespace

std::string usageText(Command command) {
    switch (command) {
    case Command::Info: return INFO_USAGE;
    case Command::Convert: return CONVERT_USAGE;
    default: return TOOL_USAGE;
    }
}

// The first argument picks the command; one pass over the rest then sorts files from options and
// returns at the first error. What depends on the whole line, such as a missing file or --out, is
// checked after the loop, since options and files may come in any order.
ParsedCommandLine parseCommandLine(const std::vector<std::string> &arguments) {
    ParsedCommandLine parsed;
    CommandLine &line = parsed.line;
    if (arguments.empty()) return failure("no command given");
    const std::string &first = arguments[0];
    if (first == "--help" || first == "-h" || first == "help") {
        // The defaults already say Help for the whole tool, in both `command` and `helpFor`.
        parsed.ok = true;
        return parsed;
    }
    if (first == "--version") {
        line.command = Command::Version;
        parsed.ok = true;
        return parsed;
    }
    if (first == "info") line.command = Command::Info;
    else if (first == "convert") line.command = Command::Convert;
    else return failure("unknown command '" + first + "'");
    const bool converting = line.command == Command::Convert;

    bool optionsEnded = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // A lone "-" and an empty argument count as files, not options. After "--" everything
        // does, so a file whose name begins with a dash can be given.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            line.files.push_back(argument);
            continue;
        }
        // Starts as the whole argument, which is what it stays when there is nothing to split.
        std::string word = argument;
        std::string value;
        const bool assigned = splitAssignment(argument, word, value);
        const bool takesValue = converting && (word == "--out" || word == "--jobs");
        if (assigned && !takesValue) return failure("option " + word + " takes no value");
        if (takesValue && !assigned) {
            if (i + 1 >= arguments.size()) return failure("option " + word + " needs a value");
            // Moves past the value so that the loop does not see it again. It is taken whatever it
            // looks like: "--out --pad" names a directory "--pad".
            value = arguments[++i];
        }
        if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help" || word == "-h") {
            // A fresh result drops the options and files read so far. Help wins over anything
            // wrong later on the line, but an error before it has already returned.
            ParsedCommandLine help;
            help.ok = true;
            help.line.helpFor = line.command;
            return help;
        } else if (word == "--pad") {
            line.pad = true;
        } else if (word == "--json" && !converting) {
            line.json = true;
        } else if (word == "--sheet" && converting) {
            line.sheet = true;
        } else if (word == "--out" && converting) {
            // Reached with "--out=" or an empty argument after --out. When the option is repeated,
            // the last directory counts.
            if (value.empty()) return failure("option --out needs a directory");
            line.outDir = value;
        } else if (word == "--jobs" && converting) {
            if (!parseJobs(value, line.jobs)) return failure("option --jobs needs a number from 1 to " +
                                                             std::to_string(MAX_JOBS) + ", not '" + value + "'");
        } else {
            return failure("unknown option '" + word + "' for " + first);
        }
    }
    if (line.files.empty()) return failure("no GIF file given");
    if (converting && line.outDir.empty()) return failure("convert needs --out DIR");
    // parseJobs refuses 0, so 0 here means --jobs was not given. hardware_concurrency may return 0
    // when the count is unknown; max turns that into 1.
    if (converting && line.jobs == 0) line.jobs = std::max(1u, std::thread::hardware_concurrency());
    parsed.ok = true;
    return parsed;
}

} // namespace qxtool
