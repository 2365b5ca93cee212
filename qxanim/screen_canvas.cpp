// Drawing frames over the screen and disposing of them.
#include "screen_canvas.h"

#include <algorithm>
#include <cstring>
#include <iterator>


namespace qxanim::detail {
namespace {

constexpr int RGBA_BYTES = 4;
constexpr uint8_t OPAQUE = 255;
constexpr size_t INDEXES = 256; // a pixel is one byte

} // namespace

CanvasSize canvasSize(int64_t screenWidth, int64_t screenHeight, int64_t right, int64_t bottom) {
    if (screenWidth > 0 && screenHeight > 0) return {screenWidth, screenHeight};
    return {std::max(screenWidth, right), std::max(screenHeight, bottom)};
}

ScreenCanvas::ScreenCanvas(int32_t width, int32_t height)
    : width_(width), height_(height), rgba_(size_t(width) * size_t(height) * RGBA_BYTES, 0) {}

void ScreenCanvas::beginFrame(const FrameControl &control) {
    if (control.disposal == DISPOSE_TO_PREVIOUS) saved_ = rgba_;
}

void ScreenCanvas::draw(const FrameLayer &layer, int transparent) {
    const FrameInfo &frame = layer.frame();
    // Each index's RGBA once as a word, and the bits of the screen it keeps:
    // none, or all for the frame's transparent index and indexes beyond its
    // palette, which are not drawn. A pixel is then one load and one store,
    // with no branch on what the frame holds there.
    const size_t entries = std::min<size_t>(frame.palette.size() / 3, INDEXES);
    uint32_t colours[INDEXES] = {}, kept[INDEXES];
    std::fill(std::begin(kept), std::end(kept), ~uint32_t(0));
    for (size_t i = 0; i < entries; ++i) {
        if (int(i) == transparent) continue;
        const uint8_t rgba[RGBA_BYTES] = {frame.palette[i * 3], frame.palette[i * 3 + 1], frame.palette[i * 3 + 2], OPAQUE};
        std::memcpy(&colours[i], rgba, RGBA_BYTES);
        kept[i] = 0;
    }
    for (int32_t y = 0; y < layer.height(); ++y) {
        if (!layer.has(y)) continue;
        const uint8_t *indexes = layer.indexes(y);
        uint8_t *out = rgba_.data() + (size_t(frame.top + y) * size_t(width_) + size_t(frame.left)) * RGBA_BYTES;
        for (int32_t x = 0; x < layer.width(); ++x, out += RGBA_BYTES) {
            uint32_t pixel;
            std::memcpy(&pixel, out, RGBA_BYTES);
            pixel = colours[indexes[x]] | (pixel & kept[indexes[x]]);
            std::memcpy(out, &pixel, RGBA_BYTES);
        }
    }
}

void ScreenCanvas::drawAlone(const FrameLayer &layer, int transparent, int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    rgba_.assign(size_t(width) * size_t(height) * RGBA_BYTES, 0);
    saved_.clear();
    draw(layer, transparent);
}

void ScreenCanvas::dispose(const FrameInfo &frame, const FrameControl &control) {
    if (control.disposal == DISPOSE_TO_PREVIOUS && !saved_.empty()) {
        rgba_.swap(saved_);
        saved_.clear();
        return;
    }
    if (control.disposal != DISPOSE_TO_BACKGROUND) return;
    const int64_t x0 = std::clamp<int64_t>(frame.left, 0, width_);
    const int64_t x1 = std::clamp<int64_t>(int64_t(frame.left) + frame.width, 0, width_);
    const int64_t y0 = std::clamp<int64_t>(frame.top, 0, height_);
    const int64_t y1 = std::clamp<int64_t>(int64_t(frame.top) + frame.height, 0, height_);
    for (int64_t y = y0; y < y1; ++y)
        std::memset(rgba_.data() + size_t(y * width_ + x0) * RGBA_BYTES, 0, size_t(x1 - x0) * RGBA_BYTES);
}

} // namespace qxanim::detail
