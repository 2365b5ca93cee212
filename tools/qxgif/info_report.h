// What `qxgif info` reports for a file, as text and as JSON.
#ifndef QXGIF_TOOL_INFO_REPORT_H
#define QXGIF_TOOL_INFO_REPORT_H

#include <string>
#include <vector>

#include "gif_blocks.h"
#include "gif_session.h"

namespace qxtool {

struct PictureReport {
    std::string file;
    std::string refusal;           // why the file was refused; empty when it opened
    Screen screen;                 // a refused file has no screen and no frames
    std::vector<FrameInfo> frames; // the frames delivered, fewer than frameCount when the reader stopped early
    GifBlocks blocks;              // the tool's own walk: controls, loop count, comments, a problem
    std::vector<std::string> frameProblems; // what is wrong with frames' data, as convert says it

    bool refused() const { return !refusal.empty(); }
    // The graphic control of delivered frame k (from 0); absent beyond the walk.
    FrameControl control(size_t k) const;
};

// Opens the file, walks its blocks, takes every image object and pulls its
// rows for their report.
PictureReport describePicture(const std::string &file, bool pad);

// The palette kind's name: color, gray, bilevel.
std::string paletteKindName(int32_t kind);

std::string infoText(const PictureReport &report);
// One document: {"files": [ {file, screen, frameCount, loopCount, comments,
// frames[, problem]}, or {file, error} ]}, keys in that order.
std::string infoJson(const std::vector<PictureReport> &reports);

} // namespace qxtool

#endif
