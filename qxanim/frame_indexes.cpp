// Unpacking a frame's rows onto its part of the screen.
#include "frame_indexes.h"

#include <algorithm>

#include "packed_pixel.h"

namespace qxanim::detail {

// Unpacks a frame's rows to one palette index a pixel, cut to the part that falls on the screen.
// make() has to come first, since it sets the size that row() fills and paintedPixels() goes over.
// A flag per row tells a row never delivered from one that is all index 0.
void FrameLayer::make(const FrameInfo &frame, int32_t screenWidth, int32_t screenHeight) {
    frame_ = frame;
    // A frame 10 wide at left 95 on a screen 100 wide keeps 5 columns; at left 120 the difference
    // is -20, and the clamp makes it 0.
    width_ = int32_t(std::clamp<int64_t>(int64_t(screenWidth) - frame.left, 0, frame.width));
    height_ = int32_t(std::clamp<int64_t>(int64_t(screenHeight) - frame.top, 0, frame.height));
    indexes_.assign(size_t(width_) * size_t(height_), 0);
    present_.assign(size_t(height_), 0);
}

void FrameLayer::row(int32_t number, const uint8_t *packed, bool missing) {
    if (missing || number < 0 || number >= height_) return;
    uint8_t *out = indexes_.data() + size_t(number) * size_t(width_);
    if (frame_.bitsPerPixel == 8) std::copy_n(packed, size_t(width_), out);
    else
        for (int32_t x = 0; x < width_; ++x) out[x] = packedPixel(packed, frame_.bitsPerPixel, x);
    present_[size_t(number)] = 1;
}

int64_t FrameLayer::paintedPixels(int transparent) const {
    const size_t entries = frame_.palette.size() / 3;
    int64_t painted = 0;
    for (int32_t y = 0; y < height_; ++y) {
        if (!has(y)) continue;
        const uint8_t *p = indexes(y);
        for (int32_t x = 0; x < width_; ++x) painted += int(p[x]) != transparent && p[x] < entries;
    }
    return painted;
}

} // namespace qxanim::detail
