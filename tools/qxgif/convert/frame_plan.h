// Which frames one file's pipeline decodes, and which of them it writes.
// Items map to frames through the choice's ranges: nothing is held per
// frame, whatever the frame count.
#ifndef QXGIF_TOOL_FRAME_PLAN_H
#define QXGIF_TOOL_FRAME_PLAN_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "frame_selection.h"
#include "units.h"

namespace qxtool {

class FramePlan {
public:
    void choose(FrameChoice choice) { choice_ = std::move(choice); }
    const FrameChoice &choice() const { return choice_; }
    // The frames asked for, each once, in order.
    void decodeChosen();
    // Every frame from `firstDrawn` to the last one asked for: a screen is
    // drawn from them, and only those asked for are written.
    void decodeDrawnFrom(int32_t firstDrawn);

    size_t items() const { return items_; }
    int32_t frameOf(size_t item) const;
    bool isWritten(size_t item) const;

private:
    FrameChoice choice_;
    bool drawn_ = false;     // decodeDrawnFrom
    int32_t firstDrawn_ = 1; // with a drawn screen: the first frame to decode
    size_t items_ = 0;       // frames to decode
};

} // namespace qxtool

#endif
