// The items of a file's pipeline, as frames.
#include "frame_plan.h"

namespace qxtool {

void FramePlan::decodeChosen() {
    drawn_ = false;
    items_ = size_t(choice_.count());
}

void FramePlan::decodeDrawnFrom(int32_t firstDrawn) {
    drawn_ = true;
    firstDrawn_ = firstDrawn;
    // Both ends count: drawing from 3 to 10 gives 8 items. An empty choice has no last range to
    // read.
    items_ = choice_.count() == 0 ? 0 : size_t(choice_.ranges.back().last - firstDrawn_ + 1);
}

int32_t FramePlan::frameOf(size_t item) const {
    return drawn_ ? firstDrawn_ + int32_t(item) : choice_.at(int64_t(item));
}

// Frames drawn only to build up the screen are not in the choice.
bool FramePlan::isWritten(size_t item) const { return !drawn_ || choice_.indexOf(frameOf(item)) >= 0; }

} // namespace qxtool
