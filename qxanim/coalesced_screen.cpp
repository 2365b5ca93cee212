// Drawing frames in order, with the disposal of each left for the next.
#include "coalesced_screen.h"

namespace qxanim::detail {

void CoalescedScreen::clear() {
    // A screen of its size with no frame drawn on it.
    canvas_.drawAlone(FrameLayer{}, NO_TRANSPARENCY, canvas_.width(), canvas_.height());
    drawn_ = 0;
}

void CoalescedScreen::draw(int32_t number, const FrameInfo &frame, const FrameLayer &layer,
                           const FrameControl &control) {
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

} // namespace qxanim::detail
