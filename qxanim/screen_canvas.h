// Frames as a viewer shows them: the logical screen in RGBA, transparent at
// first; each frame drawn over it where its pixels are not transparent,
// shown, then disposed of as its graphic control extension says, the way
// browsers do it: keep it, restore its rectangle to the background
// (transparent), or restore the screen as it was before the frame.
#ifndef QXANIM_SCREEN_CANVAS_H
#define QXANIM_SCREEN_CANVAS_H

#include <cstdint>
#include <vector>

#include "frame_indexes.h"
#include "block_walk.h"
#include "reader_run.h"

namespace qxanim::detail {

struct CanvasSize {
    int64_t width = 0, height = 0;
};

// The canvas a logical screen is drawn on: the screen, grown to the
// frames' extent (`right`, `bottom`) when it has no pixels, as ImageMagick
// and Pillow show such files; a frame partly or wholly outside a screen
// that has pixels is cut, as browsers and Pillow cut it.
CanvasSize canvasSize(int64_t screenWidth, int64_t screenHeight, int64_t right, int64_t bottom);

class ScreenCanvas {
public:
    ScreenCanvas(int32_t width, int32_t height);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // Before the frame's rows: keeps the screen when the frame is to be
    // restored to it afterwards.
    void beginFrame(const FrameControl &control);
    // The frame's pixels on the screen but its transparent ones and those
    // beyond its palette.
    void draw(const FrameLayer &layer, int transparent);
    // After the frame was shown.
    void dispose(const FrameInfo &frame, const FrameControl &control);

    const uint8_t *row(int32_t y) const { return rgba_.data() + size_t(y) * size_t(width_) * 4; }
    // Becomes a screen of this size with only the frame drawn on it.
    void drawAlone(const FrameLayer &layer, int transparent, int32_t width, int32_t height);
    // Becomes a copy of `other`'s screen (not of what it keeps for a
    // disposal), to be written while the next frames are drawn.
    void copyPixels(const ScreenCanvas &other) {
        width_ = other.width_;
        height_ = other.height_;
        rgba_ = other.rgba_;
        saved_.clear();
    }

private:
    int32_t width_, height_;
    std::vector<uint8_t> rgba_;
    std::vector<uint8_t> saved_; // the screen before the frame, for DISPOSE_TO_PREVIOUS
};

} // namespace qxanim::detail

#endif
