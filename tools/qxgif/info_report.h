// What `qxgif info` reports for a file, as text and as JSON.
#ifndef QXGIF_TOOL_INFO_REPORT_H
#define QXGIF_TOOL_INFO_REPORT_H

#include <string>
#include <vector>

#include "gif_session.h"

namespace qxtool {

struct PictureReport {
    std::string file;
    Refusal refusal = Refusal::None; // a refused file has no screen and no frames
    Screen screen;
    std::vector<FrameInfo> frames;   // the frames delivered, fewer than frameCount when the reader stopped early
};

// Opens the file and takes every image object, without pulling rows.
PictureReport describePicture(const std::string &file, bool pad);

// The palette kind's name: color, gray, bilevel.
std::string paletteKindName(int32_t kind);

std::string infoText(const PictureReport &report);
// One document: {"files": [ {file, screen, frameCount, frames}, or {file, error} ]}.
std::string infoJson(const std::vector<PictureReport> &reports);

} // namespace qxtool

#endif
