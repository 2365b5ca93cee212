// The info report: the screen, the frame count, the loop count and comments,
// and a table of the frames with their graphic controls.
#include "info_report.h"

#include <cstdarg>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "frame_problems.h"
#include "frame_timing.h"

namespace qxtool {
namespace {

using Json = nlohmann::ordered_json; // keys in the order written
constexpr int JSON_INDENT = 2;
constexpr const char *ABSENT = "-";

// The attribute sits on a separate declaration because GCC does not take it on a function
// definition. It has the compiler check each call's arguments against the pattern, the first
// parameter, starting from the second.
std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
// The result holds at most 511 characters, and vsnprintf cuts what is longer. File names and
// comments have no such bound, so infoText joins them as strings instead of passing them through
// here.
std::string format(const char *pattern, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(line, sizeof line, pattern, arguments);
    va_end(arguments);
    return line;
}

// A comment on one line, as gifsicle --info prints one: backslashes and the
// usual control characters by their C escapes, every other byte outside
// printable ASCII as a 3-digit octal escape, and a NUL that ends the text
// (a C string's terminator) left out.
std::string escaped(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Taken as unsigned so that bytes from 0x80 up do not turn negative: 0xE9 is 233 and
        // prints as \351.
        const unsigned char u = static_cast<unsigned char>(text[i]);
        switch (u) {
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
            // This break leaves the switch, not the loop. Only a NUL in the last position is
            // dropped; one before it falls through to the octal form, so "a", NUL, NUL prints as
            // a\000.
            if (u == 0 && i + 1 == text.size()) break;
            if (u < 0x20 || u >= 0x7F) out += format("\\%03o", u);
            else out += char(u);
        }
    }
    return out;
}

// Null stands for two different things here: the whole object is null when the frame has no
// graphic control, while transparentIndex alone is null when a control is present but names no
// transparent colour.
Json controlJson(const FrameControl &c) {
    if (!c.present) return nullptr;
    return Json{{"transparentIndex", c.transparent == NO_TRANSPARENCY ? Json(nullptr) : Json(c.transparent)},
                {"delay", c.delay},
                {"disposal", disposalName(c.disposal)},
                {"userInput", c.userInput}};
}

// Without a control, "control" and "delayCs" are null, yet "playedDelayMs" is still a number,
// worked out from the delay in the FrameControl passed in.
Json frameJson(const FrameInfo &f, const FrameControl &control) {
    return Json{{"frame", f.number},
                {"left", f.left},
                {"top", f.top},
                {"width", f.width},
                {"height", f.height},
                {"deliveredWidth", f.deliveredWidth},
                {"deliveredHeight", f.deliveredHeight},
                {"bitsPerPixel", f.bitsPerPixel},
                {"rowBytes", f.rowBytes},
                {"interlaced", f.interlaced},
                {"paletteKind", paletteKindName(f.paletteKind)},
                {"paletteEntries", f.paletteEntries},
                {"control", controlJson(control)},
                {"delayCs", control.present ? Json(control.delay) : Json(nullptr)},
                {"playedDelayMs", playedDelayMs(control.delay)}};
}

// A refused file yields just its name and the error, so a consumer has to look for "error" before
// it reads any other key.
Json pictureJson(const PictureReport &r) {
    if (r.refused()) return Json{{"file", r.file}, {"error", r.refusal}};
    // Made an array explicitly, because a default Json is null and a file with no delivered frames
    // would then show null instead of [].
    Json frames = Json::array();
    for (size_t k = 0; k < r.frames.size(); ++k) frames.push_back(frameJson(r.frames[k], r.control(k)));
    Json picture = {{"file", r.file},
                    {"screen",
                     {{"width", r.screen.width},
                      {"height", r.screen.height},
                      {"widthInches", r.screen.widthInches},
                      {"heightInches", r.screen.heightInches}}},
                    {"frameCount", r.screen.frameCount},
                    {"loopCount", r.blocks.loopCount == NO_LOOP_COUNT ? Json(nullptr) : Json(r.blocks.loopCount)},
                    {"playCount", playCount(r.blocks.loopCount)},
                    {"comments", r.blocks.comments},
                    {"frames", frames}};
    // Added after the other keys so that it comes last in the ordered object, and left out
    // altogether when the walk met no problem.
    if (!r.blocks.problem.empty()) picture["problem"] = r.blocks.problem;
    return picture;
}

// The stored count, then how it plays: "3 (plays 4 times)".
std::string loopText(int loopCount) {
    const int64_t plays = playCount(loopCount);
    // Endless play gets no suffix, since the word "forever" printed for a stored 0 already says
    // it.
    const std::string played = plays == PLAYS_FOREVER ? "" : plays == 1 ? " (plays once)" : " (plays " + std::to_string(plays) + " times)";
    if (loopCount == NO_LOOP_COUNT) return "none" + played;
    return (loopCount == 0 ? "forever" : std::to_string(loopCount)) + played;
}

std::string controlColumns(const FrameControl &c) {
    // These widths (11, 5, 11, 5, each after two spaces) have to match the format below and the
    // heading in infoText, or the columns shift for frames without a control.
    if (!c.present) return format("  %11s  %5s  %-11s  %5s", ABSENT, ABSENT, ABSENT, ABSENT);
    const std::string transparent = c.transparent == NO_TRANSPARENCY ? ABSENT : std::to_string(c.transparent);
    return format("  %11s  %5d  %-11s  %5s", transparent.c_str(), c.delay, disposalName(c.disposal).c_str(),
                  c.userInput ? "yes" : "no");
}

} // namespace

// The frames come from the reader and the controls from a separate block walk, paired by position
// alone. The two lists may differ in length, so an index past the walk's end gets a default
// FrameControl instead of an out-of-range read.
FrameControl PictureReport::control(size_t k) const {
    return k < blocks.frames.size() ? blocks.frames[k].control : FrameControl{};
}

// Everything is stored in the report by value, because the session is local and ends with this
// call. A refused file returns early with its name and refusal set and the other members at their
// defaults.
PictureReport describePicture(const std::string &file, bool pad) {
    PictureReport report;
    report.file = file;
    GifSession session(file, pad);
    report.refusal = session.refusalReason();
    if (!session.opened()) return report;
    report.screen = session.screen();
    // The walk has to come before the frame loop, as frameDataProblem is given its result for each
    // frame.
    report.blocks = walkGifBlocks(session.input());
    FrameInfo frame;
    while (session.nextFrame(frame)) {
        report.frames.push_back(frame);
        // Checked inside the loop, while the session still stands at this frame and before the
        // next call of nextFrame moves it on. A problem is recorded and the loop goes on, so one
        // bad frame does not hide those after it.
        const std::string problem = frameDataProblem(session, frame, report.blocks);
        if (!problem.empty()) report.frameProblems.push_back(problem);
    }
    return report;
}

// A kind outside the three known ones keeps its number, so 7 gives "kind 7".
std::string paletteKindName(int32_t kind) {
    switch (kind) {
    case PALETTE_COLOR: return "color";
    case PALETTE_GRAY: return "gray";
    case PALETTE_BILEVEL: return "bilevel";
    default: return "kind " + std::to_string(kind);
    }
}

// The refusal is not looked at here; runInfo calls this only for files that opened, and a refused
// one would print a default screen and an empty table.
std::string infoText(const PictureReport &r) {
    std::string text = r.file + "\n";
    text += format("  screen  %d x %d pixels, %.4f x %.4f inches\n", r.screen.width, r.screen.height,
                   r.screen.widthInches, r.screen.heightInches);
    // This is the count from the screen, while the table below has a row for each frame delivered,
    // so the two can differ.
    text += format("  frames  %d\n", r.screen.frameCount);
    text += "  loop    " + loopText(r.blocks.loopCount) + "\n";
    for (const std::string &comment : r.blocks.comments) text += "  comment " + escaped(comment) + "\n";
    text += "  frame   left    top  width height      delivered  bits  row bytes  interlaced  palette  entries"
            "  transparent  delay  disposal     input  played ms\n";
    for (size_t k = 0; k < r.frames.size(); ++k) {
        const FrameInfo &f = r.frames[k];
        // Joined into one string first so that the pair is padded as a single 13-character column:
        // "320 x 200" gets four spaces before it.
        const std::string delivered = format("%d x %d", f.deliveredWidth, f.deliveredHeight);
        text += format("  %5d %6d %6d %6d %6d  %13s  %4d  %9d  %-10s  %-7s  %7d", f.number, f.left, f.top, f.width,
                       f.height, delivered.c_str(), f.bitsPerPixel, f.rowBytes, f.interlaced ? "yes" : "no",
                       paletteKindName(f.paletteKind).c_str(), f.paletteEntries) +
                controlColumns(r.control(k)) + format("  %9d", playedDelayMs(r.control(k).delay)) + "\n";
    }
    return text;
}

// Refused files keep their place in the array, so entries match the order of the reports. With no
// reports the document still has "files": [].
std::string infoJson(const std::vector<PictureReport> &reports) {
    Json files = Json::array();
    for (const PictureReport &r : reports) files.push_back(pictureJson(r));
    // File names and comments need not be UTF-8: their odd bytes are replaced, not fatal.
    return Json{{"files", files}}.dump(JSON_INDENT, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace qxtool
