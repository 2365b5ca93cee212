// Drawing frames over the screen and disposing of them.
#include "screen_canvas.h"

#include <algorithm>
#include <cstring>

#include "frame_sheet.h"

namespace qxtool {
namespace {

// Builds up GIF frames on an RGBA picture of the whole screen that starts out transparent. Each
// frame needs beginFrame, then drawRow for its rows, then dispose. beginFrame keeps a copy when
// the frame is to be undone, and dispose puts that copy back or clears the frame's rectangle, so
// the finished picture has to be taken before dispose.
constexpr int RGBA_BYTES = 4;
constexpr uint8_t OPAQUE = 255;

} // namespace

ScreenCanvas::ScreenCanvas(int32_t width, int32_t height)
    : width_(width), height_(height), rgba_(size_t(width) * size_t(height) * RGBA_BYTES, 0) {}

void ScreenCanvas::beginFrame(const FrameControl &control) {
    if (control.disposal == DISPOSE_TO_PREVIOUS) saved_ = rgba_;
}

void ScreenCanvas::drawRow(const FrameInfo &frame, int32_t y, const uint8_t *packed, int transparent) {
    const int64_t screenY = int64_t(frame.top) + y;
    if (y >= frame.height || screenY < 0 || screenY >= height_) return;
    const size_t entries = frame.palette.size() / 3;
    // Clips the row to the screen: a left of -3 starts at x = 3, and a 10-wide frame at left 5 on
    // an 8-wide screen stops before x = 3.
    const int64_t from = std::max<int64_t>(0, -int64_t(frame.left));
    const int64_t to = std::min<int64_t>(frame.width, int64_t(width_) - frame.left);
    uint8_t *out = rgba_.data() + size_t(screenY * width_) * RGBA_BYTES;
    for (int64_t x = from; x < to; ++x) {
        const size_t i = packedPixel(packed, frame.bitsPerPixel, x);
        // Skipped pixels keep what earlier frames left there.
        if (int(i) == transparent || i >= entries) continue;
        uint8_t *pixel = out + size_t(frame.left + x) * RGBA_BYTES;
        std::memcpy(pixel, &frame.palette[i * 3], 3);
        pixel[3] = OPAQUE;
    }
}

void ScreenCanvas::dispose(const FrameInfo &frame, const FrameControl &control) {
    if (control.disposal == DISPOSE_TO_PREVIOUS && !saved_.empty()) {
        // Swapping avoids a second copy, and the clear marks the saved picture as used.
        rgba_.swap(saved_);
        saved_.clear();
        return;
    }
    if (control.disposal != DISPOSE_TO_BACKGROUND) return;
    // Both edges are clamped, so a rectangle wholly off the screen becomes empty.
    const int64_t x0 = std::clamp<int64_t>(frame.left, 0, width_);
    const int64_t x1 = std::clamp<int64_t>(int64_t(frame.left) + frame.width, 0, width_);
    const int64_t y0 = std::clamp<int64_t>(frame.top, 0, height_);
    const int64_t y1 = std::clamp<int64_t>(int64_t(frame.top) + frame.height, 0, height_);
    for (int64_t y = y0; y < y1; ++y)
        std::memset(rgba_.data() + size_t(y * width_ + x0) * RGBA_BYTES, 0, size_t(x1 - x0) * RGBA_BYTES);
}

} // namespace qxtool
