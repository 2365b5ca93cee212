// The info report: the screen, the frame count and a table of the frames.
#include "info_report.h"

#include <cstdarg>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace qxtool {
namespace {

constexpr int JSON_INDENT = 2;

std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *pattern, ...) {
    char line[256];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(line, sizeof line, pattern, arguments);
    va_end(arguments);
    return line;
}

nlohmann::json frameJson(const FrameInfo &f) {
    return {{"frame", f.number},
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
            {"paletteEntries", f.paletteEntries}};
}

nlohmann::json pictureJson(const PictureReport &r) {
    if (r.refusal != Refusal::None) return {{"file", r.file}, {"error", refusalText(r.refusal)}};
    nlohmann::json frames = nlohmann::json::array();
    for (const FrameInfo &f : r.frames) frames.push_back(frameJson(f));
    return {{"file", r.file},
            {"screen",
             {{"width", r.screen.width},
              {"height", r.screen.height},
              {"widthInches", r.screen.widthInches},
              {"heightInches", r.screen.heightInches}}},
            {"frameCount", r.screen.frameCount},
            {"frames", frames}};
}

} // namespace

PictureReport describePicture(const std::string &file, bool pad) {
    PictureReport report;
    report.file = file;
    GifSession session(file, pad);
    report.refusal = session.refusal();
    if (!session.opened()) return report;
    report.screen = session.screen();
    FrameInfo frame;
    while (session.nextFrame(frame)) report.frames.push_back(frame);
    return report;
}

std::string paletteKindName(int32_t kind) {
    switch (kind) {
    case PALETTE_COLOR: return "color";
    case PALETTE_GRAY: return "gray";
    case PALETTE_BILEVEL: return "bilevel";
    default: return "kind " + std::to_string(kind);
    }
}

std::string infoText(const PictureReport &r) {
    std::string text = r.file + "\n";
    text += format("  screen  %d x %d pixels, %.4f x %.4f inches\n", r.screen.width, r.screen.height,
                   r.screen.widthInches, r.screen.heightInches);
    text += format("  frames  %d\n", r.screen.frameCount);
    text += "  frame   left    top  width height      delivered  bits  row bytes  interlaced  palette  entries\n";
    for (const FrameInfo &f : r.frames) {
        const std::string delivered = format("%d x %d", f.deliveredWidth, f.deliveredHeight);
        text += format("  %5d %6d %6d %6d %6d  %13s  %4d  %9d  %-10s  %-7s  %7d\n", f.number, f.left, f.top,
                       f.width, f.height, delivered.c_str(), f.bitsPerPixel, f.rowBytes,
                       f.interlaced ? "yes" : "no", paletteKindName(f.paletteKind).c_str(), f.paletteEntries);
    }
    return text;
}

std::string infoJson(const std::vector<PictureReport> &reports) {
    nlohmann::json files = nlohmann::json::array();
    for (const PictureReport &r : reports) files.push_back(pictureJson(r));
    // File names need not be UTF-8: their odd bytes are replaced, not fatal.
    return nlohmann::json{{"files", files}}.dump(JSON_INDENT, ' ', false, nlohmann::json::error_handler_t::replace) +
           "\n";
}

} // namespace qxtool
