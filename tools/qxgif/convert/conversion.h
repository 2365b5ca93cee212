// What the three pipelines of `qxgif convert` share for one file: opening
// it on every worker, the frames chosen, the window of frames in flight,
// the skipped frames, the sheet, and the run in four steps (see
// ordered_pipeline.h). Frames are written as they are delivered, so what
// is written stays written whatever happens to later frames or files.
#ifndef QXGIF_TOOL_CONVERSION_H
#define QXGIF_TOOL_CONVERSION_H

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "convert_file.h"
#include "coalesce_origin.h"
#include "frame_indexes.h"
#include "frame_plan.h"
#include "frame_walk.h"
#include "ordered_pipeline.h"
#include "png_file.h"
#include "row_capture.h"
#include "screen_canvas.h"
#include "sheet_output.h"
#include "skip_report.h"
#include "units.h"
#include "worker_input.h"

namespace qxtool {

// What one frame in flight holds between its steps.
struct FrameSlot {
    FrameInfo frame;
    std::optional<BlockFrame> block; // the walk's record of it; none beyond the walk
    Skip skip = Skip::None;
    RowReport report;
    std::string problem;          // what went wrong with its data, judged on the decoding thread
    FrameLayer layer;             // a drawn screen: the decoded frame
    ScreenCanvas screen{0, 0};    // coalesced frames: the screen after it, to be written
    bool paintsAll = false;       // a drawn screen: the frame alone makes the screen after it
    std::optional<Thumbnail> thumbnail;
    std::vector<std::string> warnings; // libpng's, with the path

    const BlockFrame *blockOf() const { return block ? &*block : nullptr; }
    int64_t dataPixels() const { return pixelsTheDataCanMake(blockOf()); }
    FrameControl control() const { return block ? block->control : FrameControl{}; }
};

class Conversion : public PipelineSteps {
public:
    Conversion(const std::string &file, const std::string &stem, const ConvertSettings &settings,
               FileConsole &console, AtomicFiles &parts, ConvertStats *stats);
    // True when the file was read whole and everything written.
    bool run();

    StepResult finish(size_t item) override;

protected:
    // Between the choice of frames and the sheet: what the pipeline needs
    // before its first frame, and the plan; false when nothing is written.
    virtual bool prepare() = 0;
    // Items in flight at once.
    virtual size_t window(size_t threads);
    // After the last frame: what the pipeline writes last.
    virtual void finishFile() {}
    // The largest frame a sheet cell shows.
    virtual void largestFrame(int64_t &width, int64_t &height) const;

    bool fail(const std::string &why);
    FrameSlot &slotOf(size_t item) { return slots_[item % slots_.size()]; }
    // Clears what the slot's last frame left, for a frame just selected.
    void startFrame(FrameSlot &slot, size_t worker);
    void countDecoded();
    std::string frameFile(int32_t frameNumber) const;
    bool cannotWrite(const std::string &path, const PngWriter &png);
    void keepWarnings(FrameSlot &slot, const std::string &path, const PngWriter &png);
    std::string frameDataProblem(size_t worker, const FrameSlot &slot);

    const std::string &file_;
    const std::string &stem_;
    const ConvertSettings &settings_;
    FileConsole &console_;
    AtomicFiles &parts_;
    ConvertStats *stats_;
    WorkerInputs inputs_; // the first worker's session opens the file
    FileWalk walked_;     // what the file says beyond its frames, and their extent
    Screen screen_;
    FramePlan plan_;
    SheetOutput sheet_;

private:
    void writeSheet();

    std::atomic<bool> ok_{true}; // failures may come from any worker
    std::vector<FrameSlot> slots_; // the window of frames in flight
    SkipReport skips_;
};

} // namespace qxtool

#endif
