// The animation as one animated file (WebP or APNG): every screen drawn
// goes to the encoder in frame order, straight from the canvas.
#ifndef QXGIF_TOOL_ANIMATION_PIPELINE_H
#define QXGIF_TOOL_ANIMATION_PIPELINE_H

#include <optional>
#include <string>

#include "animation_output.h"
#include "screen_pipeline.h"

namespace qxtool {

class AnimationPipeline : public ScreenPipeline {
public:
    using ScreenPipeline::ScreenPipeline;

protected:
    bool prepare() override;
    std::string sizeRefusal(int64_t width, int64_t height) override;
    int64_t heldBytes(int64_t width, int64_t height) const override;
    bool begin() override;
    size_t bytesPerPixelInFlight() const override { return 1; } // the frame's indexes: no copy of the screen
    bool drawn(FrameSlot &slot, const FrameControl &control) override;
    void finishFile() override;

private:
    std::string animationPath() const;
    bool cannotWriteAnimation();

    std::optional<AnimationOutput> animation_;
};

} // namespace qxtool

#endif
