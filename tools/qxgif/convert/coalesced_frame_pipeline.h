// Every frame as a viewer shows it: the screen after it as a PNG. With
// room for more than one frame in flight, each screen is copied in frame
// order and written on any thread; else written straight from the canvas.
#ifndef QXGIF_TOOL_COALESCED_FRAME_PIPELINE_H
#define QXGIF_TOOL_COALESCED_FRAME_PIPELINE_H

#include "screen_pipeline.h"

namespace qxtool {

class CoalescedFramePipeline : public ScreenPipeline {
public:
    using ScreenPipeline::ScreenPipeline;

    StepResult encode(size_t item) override;

protected:
    size_t window(size_t threads) override;
    size_t bytesPerPixelInFlight() const override;
    bool drawn(FrameSlot &slot, const FrameControl &control) override;

private:
    bool writeScreen(FrameSlot &slot, const ScreenCanvas &screen);

    bool direct_ = false; // a window of one: each screen written from the canvas
};

} // namespace qxtool

#endif
