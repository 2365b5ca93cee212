// What `qxgif info` reports for a file, as text and as JSON, written frame
// by frame as the reader delivers them, so that nothing grows with the
// frame count: the file's own facts (loop count, comments, ...) come from a
// first walk of its blocks, each frame's graphic control from a second walk
// in step with the reader.
#ifndef QXGIF_TOOL_INFO_REPORT_H
#define QXGIF_TOOL_INFO_REPORT_H

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "code_check.h"
#include "frame_selection.h"
#include "block_walk.h"
#include "reader_run.h"
#include "units.h"
#include "json_writer.h"

namespace qxtool {

// The version of the JSON document's layout; it changes when keys are
// added or their meaning changes.
constexpr int INFO_JSON_SCHEMA_VERSION = 2;

class PictureReport {
public:
    // Opens the file and walks its blocks once for what it says beyond
    // the frames. What is wrong with a frame's data, as convert says it,
    // goes to `problems` as the frame is taken.
    // With a `list`, only its frames are taken, each reached through the
    // source header's selection.
    PictureReport(const std::string &file, bool pad, std::function<void(const std::string &)> problems = {},
                  const FrameList &list = {});

    const std::string &file() const { return file_; }
    // Why the file was refused; empty when it opened. A refused file has
    // no screen and no frames.
    const std::string &refusal() const { return session_.refusalReason(); }
    bool refused() const { return !session_.opened(); }
    const Screen &screen() const { return session_.screen(); }
    // The walk's facts and its problem; no frames.
    const GifBlocks &facts() const { return facts_; }
    // The list's items that name a frame the file does not have.
    const std::vector<std::string> &absentFrames() const { return choice_.absent; }

    // The next image object the reader delivers, its rows pulled for their
    // report only, and the graphic control that the walk found for it
    // (absent beyond the walk).
    bool nextFrame(FrameInfo &frame, FrameControl &control);

private:
    std::string file_;
    GifSession session_;
    GifBlocks facts_;
    std::optional<GifBlockWalk> controls_;
    std::function<void(const std::string &)> problems_;
    CodeChecker codes_;
    bool chosen_ = false; // only the frames of choice_ are taken
    FrameChoice choice_;
    int64_t nextChosen_ = 0;
};

// The palette kind's name: color, gray, bilevel.
std::string paletteKindName(int32_t kind);

// The report as text, the frames' table line by line.
void writeInfoText(PictureReport &report, std::FILE *out);

// One document: {"schemaVersion", "files": [ {file, version, screen,
// frameCount, loopCount, playCount, comments, commentFrames, applications, frames[,
// problem]}, or {file, error} ]}, keys in that order.
class InfoJson {
public:
    explicit InfoJson(std::FILE *out);
    void add(PictureReport &report);
    void finish();

private:
    JsonWriter json_;
};

} // namespace qxtool

#endif
