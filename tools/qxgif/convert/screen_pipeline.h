// The pipelines that draw the screen as a viewer shows it (coalesced
// frames, the animated file): every frame is decoded on any thread, drawn
// on the one canvas in frame order, and disposed of as its control says.
#ifndef QXGIF_TOOL_SCREEN_PIPELINE_H
#define QXGIF_TOOL_SCREEN_PIPELINE_H

#include <cstdint>
#include <optional>
#include <string>

#include "conversion.h"

namespace qxtool {

class ScreenPipeline : public Conversion {
public:
    using Conversion::Conversion;

    StepResult decode(size_t item, size_t worker) override;
    StepResult compose(size_t item) override;
    StepResult encode(size_t) override { return StepResult::Go; }

protected:
    bool prepare() override;
    size_t window(size_t threads) override;
    void largestFrame(int64_t &width, int64_t &height) const override;

    // Before the canvas is made: why the output cannot take a screen of
    // this size (the whole message), or empty; and the bytes it holds for one.
    virtual std::string sizeRefusal(int64_t, int64_t) { return ""; }
    virtual int64_t heldBytes(int64_t, int64_t) const { return 0; }
    // After the canvas and the plan, before the first frame.
    virtual bool begin() { return true; }
    // Bytes each frame in flight holds per pixel of the canvas.
    virtual size_t bytesPerPixelInFlight() const = 0;
    // A frame asked for, drawn on the canvas, before its disposal; false
    // when nothing more of this file should be written.
    virtual bool drawn(FrameSlot &slot, const FrameControl &control) = 0;

    std::optional<ScreenCanvas> canvas_;

private:
    bool makeCanvas(const Screen &screen);
    int32_t firstToDraw(int32_t wanted);
};

} // namespace qxtool

#endif
