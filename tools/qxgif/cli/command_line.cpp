// Parsing the qxgif command line with CLI11. Options may come before or
// after the files; "--" ends the options; "--name=value" and "--name value"
// both work, and so do -o DIR, -oDIR, -j N and -jN.
#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <regex>

#include <CLI/CLI.hpp>

#include "contact_sheet.h"
#include "usable_cpus.h"

namespace qxtool {
namespace {

// More parallel files than this only adds memory use.
constexpr unsigned MAX_JOBS = 1024;
// 2^50 bytes: more than any machine holds, and far from overflow.
constexpr int64_t MAX_MEMORY_SIZE = int64_t(1) << 50;
// The largest frame a GIF can declare, 65535 x 65535.
constexpr int64_t MAX_GIF_FRAME_PIXELS = int64_t(65535) * 65535;

// usageText returns this for every command other than Info and Convert.
const char *const TOOL_USAGE =
    "Usage: qxgif COMMAND [OPTIONS] FILE.gif...\n"
    "\n"
    "Reads GIF pictures through the QXGIFRDR reader, as a conversion host does.\n"
    "\n"
    "Commands:\n"
    "  info      screen, loop count, comments and a table of the frames delivered\n"
    "  convert   every frame as a PNG, optionally a sheet of all frames, or the\n"
    "            animation as one animated WebP or APNG\n"
    "\n"
    "  qxgif --help            this text\n"
    "  qxgif COMMAND --help    the options of a command\n"
    "  qxgif --version         the version\n"
    "\n"
    "A FILE of - is standard input.\n"
    "Exit status: 0 every file done, 1 a file was refused or not fully written\n"
    "(or standard output was not), 2 bad usage, 130 or 143 interrupted, 141 its\n"
    "messages met a closed pipe.\n";

// A macro and not a constant, because string literals are joined only when they stand side by side
// in the source. Both command texts take it in that way.
#define FRAMES_HELP \
    "\n" \
    "Frames are numbered from 1, as in the output names and in info's table; a\n" \
    "negative number counts from the end, -1 being the last frame. LIST is numbers\n" \
    "and ranges with commas between: 3, 2-5, 7- (7 to the last), -3- (the last\n" \
    "three), 1,4,9. Each frame is taken once, in the file's order.\n"

// Written by hand, so an option added in addCommonOptions or parseCommand has to be added here
// too.
const char *const INFO_USAGE =
    "Usage: qxgif info [--json] [--pad] [--frames LIST] [--files-from LIST] FILE.gif...\n"
    "\n"
    "For each file: the logical screen in pixels and in inches, the frame count,\n"
    "the loop count and the comments, and one line per frame the reader delivers:\n"
    "number, left, top, width, height, delivered width x height, bits per pixel,\n"
    "row bytes, interlaced, palette kind (color, gray, bilevel), palette entries,\n"
    "and from its graphic control extension the transparent index, the delay in\n"
    "hundredths of a second, the disposal method and the user input flag; then the\n"
    "delay as browsers play it, in ms (a stored 0 or 1 plays as 100 ms). The loop\n"
    "count is followed by how many times the animation plays (JSON: delayCs,\n"
    "playedDelayMs, playCount, 0 for forever).\n"
    "\n"
    "  --json              one JSON document for all files\n"
    "  --pad               ask the reader to pad two-colour frames to multiples of 8\n"
    "  --frames LIST       only these frames in the table (see below)\n"
    "  --files-from LIST   also the files named in LIST, one a line (- : stdin)\n"
    FRAMES_HELP;

// The ranges and defaults in this text are typed out, while the checks use named constants such as
// MAX_JOBS and MAX_SHEET_CELL. Changing one of those means changing the text as well.
const char *const CONVERT_USAGE =
    "Usage: qxgif convert -o DIR [--pad] [--coalesce] [--sheet] [--cell N] [-j N]\n"
    "                     [--name TEMPLATE] [--rgba | --indexed] [--compression N]\n"
    "                     [--frames LIST] [--max-frame-pixels N] [--max-memory SIZE]\n"
    "                     [--to webp|apng [--quality Q] [--raw-delays]]\n"
    "                     [--files-from LIST] FILE.gif...\n"
    "\n"
    "Writes every frame of every file as DIR/<stem>-001.png, ... (as many digits as\n"
    "the frame count has, 3 at least): an indexed PNG at the delivered depth (1, 4\n"
    "or 8 bits) with the delivered palette, transparent where the frame's\n"
    "transparent index is, with its offset on the screen (oFFs). The stem of\n"
    "standard input is stdin.\n"
    "\n"
    "  -o, --out DIR       where the PNGs go (made when missing)\n"
    "  --pad               ask the reader to pad two-colour frames to multiples of 8\n"
    "  --coalesce          each frame as a viewer shows it: the whole screen, drawn\n"
    "                      over the frames before it as their disposal says; an\n"
    "                      indexed PNG where it has 256 colours or fewer, else RGBA\n"
    "  --name TEMPLATE     frame file names: %s the file's stem, %d or %0Nd the\n"
    "                      frame number (N digits at least), %% a %; such as\n"
    "                      %s-%04d.png (default: %s-<number>.png)\n"
    "  --rgba              every frame's PNG in RGBA\n"
    "  --indexed           every frame's PNG indexed; a coalesced frame of more than\n"
    "                      256 colours is then not written\n"
    "  --compression N     PNG level, 0 (none, fastest) to 9 (smallest; default 6)\n"
    "  --sheet             also DIR/<stem>-sheet.png: all frames scaled down side by\n"
    "                      side, in RGB, at most 4096 x 4096 pixels\n"
    "  --cell N            longest side of a sheet cell, 1 to 4096 (default 256)\n"
    "  -j, --jobs N        threads, 1 to 1024 (default: one per CPU it may use):\n"
    "                      files at once, and the frames of one file when there are\n"
    "                      fewer files\n"
    "  --frames LIST       only these frames (see below); with --coalesce the screen\n"
    "                      is drawn from the last frame before them that paints it all\n"
    "  --max-frame-pixels N\n"
    "                      frames of more pixels are not written (default 1073741824,\n"
    "                      2^30; 0: no limit)\n"
    "  --max-memory SIZE   the most held at once for a --coalesce screen or an\n"
    "                      interlaced frame, in bytes or with K, M, G (default 512M);\n"
    "                      a larger screen is refused, a larger interlaced frame is\n"
    "                      read row by row instead\n"
    "  --to webp|apng      instead of PNGs, DIR/<stem>.webp or DIR/<stem>.png: one\n"
    "                      animated file with every coalesced frame, its delay and\n"
    "                      the loop count; WebP is lossless unless --quality is given\n"
    "  --quality Q         lossy WebP of quality 0 to 100 (with --to webp)\n"
    "  --raw-delays        the delays as stored; by default as browsers play them\n"
    "                      (a delay of 0 or 1 hundredth shows for 10 hundredths)\n"
    "  --files-from LIST   also the files named in LIST, one a line (- : stdin)\n"
    FRAMES_HELP
    "\n"
    "Examples:\n"
    "  qxgif convert -o out --coalesce --sheet a.gif\n"
    "  qxgif convert -o out --to webp a.gif             (out/a.webp, lossless)\n"
    "  qxgif convert -o out --to webp --quality 80 a.gif\n"
    "  qxgif convert -o out --to apng --raw-delays a.gif (out/a.png)\n"
    "  qxgif convert -o out --coalesce --frames -1 a.gif (only the last frame)\n"
    "  qxgif convert -o out --coalesce -j 8 a.gif       (eight threads for one file)\n";

// The whole text must be a decimal number: from_chars takes no leading space or plus sign, and the
// test on ptr refuses "12x". Empty text and numbers too large for 64 bits fail through ec. On a
// false result `value` may still have been overwritten, as with a number outside the range, so
// callers use it only after true.
bool parseNumber(const std::string &text, int64_t min, int64_t max, int64_t &value) {
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && value >= min && value <= max;
}

// A size in bytes, or with a K, M or G (1024-based) after it.
bool parseSize(const std::string &text, int64_t &bytes) {
    // At most 15 digits, so stoll below cannot overflow. A sign, a fraction or a space makes the
    // match fail.
    static const std::regex size("([0-9]{1,15})([KkMmGg]?)");
    std::smatch m;
    if (!std::regex_match(text, m, size)) return false;
    const std::string unit = m[2].str();
    // The exponent of the unit as a power of two. The pattern lets through nothing but K, M and G,
    // so what is left at the end is G.
    const int shift = unit.empty() ? 0 : unit == "K" || unit == "k" ? 10 : unit == "M" || unit == "m" ? 20 : 30;
    bytes = std::stoll(m[1].str());
    // The limit is shifted down instead of the number up, so the comparison itself cannot
    // overflow. For "512M" the shift is 20 and the limit 2^30; 512 passes and becomes 536870912.
    // The largest size with G is 1048576.
    if (bytes < 1 || bytes > (MAX_MEMORY_SIZE >> shift)) return false;
    bytes <<= shift;
    return true;
}

// `in` is the command whose usage the error belongs to; Command::Help stands for the tool as a
// whole. The line in the result stays at its defaults.
ParsedCommandLine failure(Command in, std::string error) {
    ParsedCommandLine p;
    p.errorIn = in;
    p.error = std::move(error);
    return p;
}

// Gives only the text, for checks that return a string; badNumber wraps the same text for those
// that return a parse result. For --jobs 0 it reads: option --jobs needs a number from 1 to 1024,
// not '0'.
std::string numberNeeded(const char *option, int64_t min, int64_t max, const std::string &text) {
    return std::string("option ") + option + " needs a number from " + std::to_string(min) + " to " +
           std::to_string(max) + ", not '" + text + "'";
}

ParsedCommandLine badNumber(Command in, const char *option, int64_t min, int64_t max, const std::string &text) {
    return failure(in, numberNeeded(option, min, max, text));
}

ParsedCommandLine success(const CommandLine &line) {
    ParsedCommandLine p;
    p.ok = true;
    p.line = line;
    return p;
}

// CLI11's messages said in the tool's words; any other as it is, in lower case.
std::string plainWords(const std::string &command, const std::string &message) {
    // These patterns follow the wording of CLI11's own messages. If that wording changes they stop
    // matching, and the user gets the library's sentence from the end of this function instead.
    // They are static so that each is compiled once.
    static const std::regex unexpected("The following arguments? (?:was|were) not expected: (\\S+).*");
    static const std::regex missingValue("(-[-\\w]+): \\d+ required \\w+ missing");
    static const std::regex flagValue("([-\\w]+) was given a disallowed flag override");
    std::smatch m;
    if (std::regex_match(message, m, unexpected)) {
        const std::string word = m[1].str();
        // The pattern captures at least one character, so word[0] exists. Only the first of
        // several unexpected arguments is named.
        return word[0] == '-' ? "unknown option '" + word + "' for " + command : "unexpected argument '" + word + "'";
    }
    if (std::regex_match(message, m, missingValue)) return "option " + m[1].str() + " needs a value";
    // The dashes are added here, since the message is expected to give the flag's bare name.
    if (std::regex_match(message, m, flagValue)) return "option --" + m[1].str() + " takes no value";
    std::string text = message;
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold.
    if (!text.empty()) text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// "--name=" with nothing after it: CLI11 would take the next word as the
// value, so it is refused here.
std::string emptyAssignment(const std::vector<std::string> &arguments) {
    for (const std::string &a : arguments) {
        // After "--" the words are file names, and a file may well be called "--x=".
        if (a == "--") break;
        // The only equals sign must be the last character, so "--name=a=" passes with the value
        // "a=". The size test leaves out "--=", which names no option.
        if (a.size() > 3 && a.rfind("--", 0) == 0 && a.back() == '=' && a.find('=') == a.size() - 1)
            return "option " + a.substr(0, a.size() - 1) + " needs a value";
    }
    return "";
}

// Everything typed as text, checked here in the tool's own words.
struct RawOptions {
    // The numeric options stay strings so that a bad one is reported by numberNeeded with the text
    // as typed, and not by CLI11's conversion.
    bool help = false;
    std::string outDir, jobs, cell, maxFramePixels, to, quality, name, compression, maxMemory, frames;
    bool rgba = false, indexed = false;
};

// Registers what info and convert share. CLI11 keeps references to `line` and `raw` and fills them
// during parse, so both must outlive the app's parsing.
void addCommonOptions(CLI::App &command, CommandLine &line, RawOptions &raw) {
    // disable_flag_override refuses a value on a flag, so "--help=false" is an error; plainWords
    // turns that message into "takes no value".
    command.add_flag("-h,--help", raw.help)->disable_flag_override();
    command.add_flag("--pad", line.pad)->disable_flag_override();
    command.add_option("--files-from", line.filesFrom);
    command.add_option("--frames", raw.frames);
    // A name without dashes makes this the positional argument, which collects the files.
    command.add_option("files", line.files);
}

// Which of the options that take a value were given.
struct Given {
    // Kept apart from the text because an option given with an empty value looks the same in
    // RawOptions as one left out. parseCommand fills this struct by position, so the order of the
    // fields matters there.
    bool out = false, jobs = false, cell = false, maxFramePixels = false, to = false, quality = false,
         name = false, compression = false, maxMemory = false, frames = false;
};

// --to, --quality and --raw-delays; empty when they agree.
std::string checkAnimation(const RawOptions &raw, const Given &given, AnimationSettings &animation) {
    if (given.to) {
        if (raw.to == "webp") animation.format = AnimationFormat::Webp;
        else if (raw.to == "apng") animation.format = AnimationFormat::Apng;
        else return "option --to takes webp or apng, not '" + raw.to + "'";
    }
    // Runs after --to has set the format, so it catches both --quality alone and --quality with
    // apng. The pairing is checked before the number, so "--to apng --quality x" is told about the
    // pairing.
    if (given.quality && animation.format != AnimationFormat::Webp) return "option --quality goes with --to webp";
    // rawDelays was set by CLI11 directly in the settings, which is why it is read from
    // `animation` and not from `raw`.
    if (animation.rawDelays && animation.format == AnimationFormat::None)
        return "option --raw-delays goes with --to webp or --to apng";
    int64_t value = 0;
    if (given.quality && !parseNumber(raw.quality, MIN_QUALITY, MAX_QUALITY, value))
        return numberNeeded("--quality", MIN_QUALITY, MAX_QUALITY, raw.quality);
    // Without --quality the WebP is lossless, so LOSSLESS has to stay distinct from the qualities
    // a user can ask for.
    animation.quality = given.quality ? int(value) : LOSSLESS;
    return "";
}

// --name, --rgba, --indexed and --compression into `line`; what is wrong
// with them, or nothing.
std::string checkOutputForm(CommandLine &line, const RawOptions &raw, const Given &given) {
    // Picks one option to name in the message, in this order, when several are given. It stays
    // null when there is none.
    const char *framesOnly = given.name ? "--name" : raw.rgba ? "--rgba" : raw.indexed ? "--indexed"
                           : given.compression ? "--compression" : nullptr;
    // Reads the format that checkAnimation sets, so that function has to run first.
    if (framesOnly != nullptr && line.animation.format != AnimationFormat::None)
        return std::string("option ") + framesOnly + " is for the frames' PNGs, not for --to";
    std::string why;
    // The parser writes the template into line.names and, when it refuses, its reason into `why`.
    if (given.name && !NameTemplate::parse(raw.name, line.names, why)) return why;
    if (raw.rgba && raw.indexed) return "options --rgba and --indexed exclude each other";
    // Fit is the choice when neither flag is given. Both at once was refused just above, so the
    // order of the tests here hides nothing.
    line.colour = raw.rgba ? ColourChoice::Rgba : raw.indexed ? ColourChoice::Indexed : ColourChoice::Fit;
    int64_t value = 0;
    if (given.compression && !parseNumber(raw.compression, MIN_PNG_COMPRESSION, MAX_PNG_COMPRESSION, value))
        return numberNeeded("--compression", MIN_PNG_COMPRESSION, MAX_PNG_COMPRESSION, raw.compression);
    line.compression = given.compression ? int(value) : DEFAULT_PNG_COMPRESSION;
    return "";
}

// Turns the typed text into a finished CommandLine and stops at the first thing wrong, so the
// order of the checks decides which message a user with several mistakes sees. `line` is a copy,
// filled in step by step and handed back only on success. For info the options of convert all
// count as not given, and their fields get the defaults.
ParsedCommandLine check(Command command, CommandLine line, const RawOptions &raw, const Given &given) {
    const bool converting = command == Command::Convert;
    // Tells an empty directory, as from -o "", apart from a missing option, which gets the next
    // message.
    if (converting && given.out && raw.outDir.empty()) return failure(command, "option --out needs a directory");
    if (converting && !given.out) return failure(command, "convert needs --out DIR");
    line.outDir = raw.outDir;
    // One variable serves all the numbers below. Each is moved into `line` before the next parse
    // overwrites it.
    int64_t value = 0;
    if (given.jobs && !parseNumber(raw.jobs, 1, MAX_JOBS, value)) return badNumber(command, "--jobs", 1, MAX_JOBS, raw.jobs);
    // The count of CPUs is capped at the limit that holds for a typed number.
    line.jobs = given.jobs ? unsigned(value) : std::min(MAX_JOBS, usableCpus());
    if (given.cell && !parseNumber(raw.cell, MIN_SHEET_CELL, MAX_SHEET_CELL, value))
        return badNumber(command, "--cell", MIN_SHEET_CELL, MAX_SHEET_CELL, raw.cell);
    line.cell = given.cell ? int32_t(value) : DEFAULT_SHEET_CELL;
    if (given.maxFramePixels && !parseNumber(raw.maxFramePixels, 0, MAX_GIF_FRAME_PIXELS, value))
        return badNumber(command, "--max-frame-pixels", 0, MAX_GIF_FRAME_PIXELS, raw.maxFramePixels);
    // -1 marks the option as not given. It cannot be typed, because the range starts at 0, and 0
    // itself is a real choice, no limit.
    line.maxFramePixels = given.maxFramePixels ? int64_t(value) : -1;
    const std::string animation = checkAnimation(raw, given, line.animation);
    if (!animation.empty()) return failure(command, animation);
    // Without the option line.maxMemory keeps the default it was made with. A refused size may
    // leave a half-made number there, but then the line is dropped.
    if (given.maxMemory && !parseSize(raw.maxMemory, line.maxMemory)) {
        return failure(command, "option --max-memory needs a size in bytes, or with K, M or G after it, from 1 to 1048576G, "
                                "not '" + raw.maxMemory + "'");
    }
    // Comes after checkAnimation, whose format decides whether the options for PNG frames are
    // allowed.
    if (converting) {
        const std::string wrong = checkOutputForm(line, raw, given);
        if (!wrong.empty()) return failure(command, wrong);
    }
    std::string framesError;
    if (given.frames && !parseFrameList(raw.frames, line.frames, framesError)) return failure(command, framesError);
    // Either source of names is enough here. Whether the list in --files-from names any file is
    // not known yet.
    if (line.files.empty() && line.filesFrom.empty()) return failure(command, "no GIF file given");
    // Set last, so `line` bears the command only once every check has passed.
    line.command = command;
    return success(line);
}

// Registers the options of one command, lets CLI11 fill `line` and `raw`, and passes both to
// check. Options of the other command are never registered, so CLI11 reports them as unexpected
// and plainWords calls them unknown for this command.
ParsedCommandLine parseCommand(Command command, const std::vector<std::string> &arguments) {
    CommandLine line;
    RawOptions raw;
    CLI::App app;
    // Called without arguments this removes CLI11's built-in help flag. addCommonOptions can then
    // register -h and --help as a plain flag, and asking for help does not end in an exception.
    app.set_help_flag();
    addCommonOptions(app, line, raw);
    // These stay null for info, and `used` below reads null as not given.
    CLI::Option *out = nullptr, *jobs = nullptr, *cell = nullptr, *maxFramePixels = nullptr, *to = nullptr,
                *quality = nullptr, *name = nullptr, *compression = nullptr, *maxMemory = nullptr;
    // Looked up by name, since addCommonOptions returns no pointers. get_option throws for an
    // unknown name, so that call has to come first.
    CLI::Option *frames = app.get_option("--frames");
    if (command == Command::Info) {
        app.add_flag("--json", line.json)->disable_flag_override();
    } else {
        out = app.add_option("-o,--out", raw.outDir);
        jobs = app.add_option("-j,--jobs", raw.jobs);
        cell = app.add_option("--cell", raw.cell);
        maxFramePixels = app.add_option("--max-frame-pixels", raw.maxFramePixels);
        maxMemory = app.add_option("--max-memory", raw.maxMemory);
        app.add_flag("--sheet", line.sheet)->disable_flag_override();
        app.add_flag("--coalesce", line.coalesce)->disable_flag_override();
        to = app.add_option("--to", raw.to);
        quality = app.add_option("--quality", raw.quality);
        app.add_flag("--raw-delays", line.animation.rawDelays)->disable_flag_override();
        name = app.add_option("--name", raw.name);
        compression = app.add_option("--compression", raw.compression);
        app.add_flag("--rgba", raw.rgba)->disable_flag_override();
        app.add_flag("--indexed", raw.indexed)->disable_flag_override();
    }
    // Must come before parse, while the arguments are still as typed. It also comes before the
    // help flag is looked at, so "convert --name= --help" is an error.
    const std::string empty = emptyAssignment(arguments);
    if (!empty.empty()) return failure(command, empty);
    // CLI11 skips the first entry as the program's name. arguments[0] is the command itself, so
    // copying starts at 1. The pointers lead into `arguments`, which outlives the parse.
    std::vector<const char *> argv = {"qxgif"};
    for (size_t i = 1; i < arguments.size(); ++i) argv.push_back(arguments[i].c_str());
    try {
        app.parse(int(argv.size()), argv.data());
    } catch (const CLI::ParseError &e) {
        // ParseError is the base of CLI11's parsing errors, so each of them ends here as a message
        // and not as an exception for the caller.
        return failure(command, plainWords(arguments[0], e.what()));
    }
    // Has to come before check, or "convert --help" would be refused for lack of --out. Everything
    // else typed is dropped: the fresh line holds only the command whose text is wanted.
    if (raw.help) {
        CommandLine help;
        help.helpFor = command;
        return success(help);
    }
    // count() says how often the option appeared, so an option with an empty value still counts as
    // given.
    const auto used = [](const CLI::Option *o) { return o != nullptr && o->count() > 0; };
    // The values are matched to the fields of Given by position. All are bools, so two swapped
    // ones would compile and blame the wrong option.
    return check(command, line, raw,
                 Given{used(out), used(jobs), used(cell), used(maxFramePixels), used(to), used(quality), used(name),
                       used(compression), used(maxMemory), used(frames)});
}

} // namespace

std::string usageText(Command command) {
    switch (command) {
    case Command::Info: return INFO_USAGE;
    case Command::Convert: return CONVERT_USAGE;
    default: return TOOL_USAGE;
    }
}

// Goes with the command stored in errorIn, pointing the user to the help that fits the mistake.
std::string usageHint(Command command) {
    switch (command) {
    case Command::Info: return "Try 'qxgif info --help'.";
    case Command::Convert: return "Try 'qxgif convert --help'.";
    default: return "Try 'qxgif --help'.";
    }
}

// The command comes first; each has a parser of its own.
ParsedCommandLine parseCommandLine(const std::vector<std::string> &arguments) {
    // Everything below reads arguments[0], so an empty list has to leave here.
    if (arguments.empty()) return failure(Command::Help, "no command given");
    const std::string &first = arguments[0];
    // Words after a leading help request are ignored, while --version refuses them. A help flag
    // after a command is handled in parseCommand.
    if (first == "--help" || first == "-h" || first == "help") return success(CommandLine{});
    if (first == "--version") {
        if (arguments.size() > 1) return failure(Command::Help, "--version takes nothing more");
        CommandLine version;
        version.command = Command::Version;
        return success(version);
    }
    // The whole list is passed on, command included, because parseCommand skips the first word
    // itself and uses it in its messages.
    if (first == "info") return parseCommand(Command::Info, arguments);
    if (first == "convert") return parseCommand(Command::Convert, arguments);
    // An option placed before the command also ends here: "--pad info a.gif" is reported as the
    // unknown command '--pad'.
    return failure(Command::Help, "unknown command '" + first + "'");
}

} // namespace qxtool
