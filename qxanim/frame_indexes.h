// A frame's pixels that fall on the logical screen, kept as palette
// indexes: what --coalesce draws, decoded apart from the drawing so that
// frames can be decoded on several threads and drawn in order.
#ifndef QXANIM_FRAME_INDEXES_H
#define QXANIM_FRAME_INDEXES_H

#include <cstdint>
#include <vector>

#include "row_capture.h"
#include "reader_run.h"

namespace qxanim::detail {

class FrameLayer : public RowSink {
public:
    // Empty; make() sizes it for a frame.
    FrameLayer() = default;
    void make(const FrameInfo &frame, int32_t screenWidth, int32_t screenHeight);

    // A missing row stays undrawn, so the screen shows through.
    void row(int32_t number, const uint8_t *packed, bool missing) override;

    const FrameInfo &frame() const { return frame_; }
    int32_t width() const { return width_; }   // columns on the screen, from the frame's left
    int32_t height() const { return height_; } // rows on the screen, from the frame's top
    bool has(int32_t y) const { return present_[size_t(y)] != 0; }
    const uint8_t *indexes(int32_t y) const { return indexes_.data() + size_t(y) * size_t(width_); }
    // Pixels this frame paints: present, in the palette and not `transparent`.
    int64_t paintedPixels(int transparent) const;

private:
    FrameInfo frame_;
    int32_t width_ = 0, height_ = 0;
    std::vector<uint8_t> indexes_;
    std::vector<uint8_t> present_;
};

} // namespace qxanim::detail

#endif
