// The screen as a browser shows it after a frame: the canvas with the last
// frame drawn and its disposal still to come, so that it can be shown
// again, and the next frame is drawn after it is disposed of.
#ifndef QXANIM_COALESCED_SCREEN_H
#define QXANIM_COALESCED_SCREEN_H

#include <cstdint>

#include "frame_indexes.h"
#include "block_walk.h"
#include "reader_run.h"
#include "screen_canvas.h"

namespace qxanim::detail {

class CoalescedScreen {
public:
    CoalescedScreen(int32_t width, int32_t height) : canvas_(width, height) {}

    // The frame shown; 0 before the first.
    int32_t drawn() const { return drawn_; }
    const ScreenCanvas &canvas() const { return canvas_; }

    // Nothing drawn: every pixel transparent again.
    void clear();
    // Disposes of the frame shown, as its control says, and draws frame
    // `number`: the one after it or, after clear(), any frame.
    void draw(int32_t number, const FrameInfo &frame, const FrameLayer &layer,
              const FrameControl &control);

private:
    ScreenCanvas canvas_;
    int32_t drawn_ = 0;
    FrameInfo shown_; // the frame drawn, and its control, for its disposal
    FrameControl shownControl_;
};

} // namespace qxanim::detail

#endif
