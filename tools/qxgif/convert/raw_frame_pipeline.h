// Every frame as the reader delivers it, each to its PNG on the thread
// that decodes it.
#ifndef QXGIF_TOOL_RAW_FRAME_PIPELINE_H
#define QXGIF_TOOL_RAW_FRAME_PIPELINE_H

#include "conversion.h"

namespace qxtool {

class RawFramePipeline : public Conversion {
public:
    using Conversion::Conversion;

    StepResult decode(size_t item, size_t worker) override;
    StepResult compose(size_t) override { return StepResult::Go; }
    StepResult encode(size_t) override { return StepResult::Go; }

protected:
    bool prepare() override;

private:
    bool writeFrame(size_t worker, FrameSlot &slot);
    bool heldInterlaced(const FrameInfo &frame) const;
};

} // namespace qxtool

#endif
