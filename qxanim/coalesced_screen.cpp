// Drawing frames in order, with the disposal of each left for the next.
#include "coalesced_screen.h"

#include "coalesce_start.h"

namespace qxanim::detail {

void CoalescedScreen::clear() {
    // A screen of its size with no frame drawn on it.
    canvas_.drawAlone(qxtool::FrameLayer{}, qxtool::NO_TRANSPARENCY, canvas_.width(), canvas_.height());
    drawn_ = 0;
}

void CoalescedScreen::draw(int32_t number, const qxtool::FrameInfo &frame, const qxtool::FrameLayer &layer,
                           const qxtool::FrameControl &control) {
    if (drawn_ > 0) canvas_.dispose(shown_, shownControl_);
    canvas_.beginFrame(control);
    canvas_.draw(layer, control.transparent);
    drawn_ = number;
    // The disposal needs the frame's place only.
    shown_.left = frame.left;
    shown_.top = frame.top;
    shown_.width = frame.width;
    shown_.height = frame.height;
    shownControl_ = control;
}

bool mayStartAnew(const qxtool::BlockFrame &frame, int32_t width, int32_t height) {
    // The rule is coalesceStart's, asked of the frame alone: frame 2 of a
    // walk whose frame 1 is nothing.
    qxtool::GifBlocks one;
    one.frames = {qxtool::BlockFrame{}, frame};
    return qxtool::coalesceStart(one, width, height, 2) == 2;
}

} // namespace qxanim::detail
