// What goes into a frame's PNG, from the colour type asked for: its header
// and its rows as the PNG takes them. A coalesced screen becomes an indexed
// PNG when its colours fit a palette; a raw frame is written with its own
// palette, or expanded to RGBA.
#ifndef QXGIF_TOOL_FRAME_PNG_H
#define QXGIF_TOOL_FRAME_PNG_H

#include <cstdint>
#include <vector>

#include "reader_run.h"
#include "png_file.h"
#include "rgba_palette.h"
#include "screen_canvas.h"
#include "units.h"

namespace qxtool {

// The screen as it is now.
class CanvasPng {
public:
    CanvasPng(const ScreenCanvas &canvas, ColourChoice choice, int compression);
    // Indexed was asked for and the screen has more colours than a palette holds.
    bool refused() const { return refused_; }
    const PngHeader &header() const { return header_; }
    // Row y as the PNG takes it; valid until the next call.
    const uint8_t *row(int32_t y);

private:
    const ScreenCanvas &canvas_;
    RgbaPalette palette_;
    bool indexed_ = false, refused_ = false;
    PngHeader header_;
    std::vector<uint8_t> packed_;
};

// A frame as the reader delivers it, its rows packed at its depth.
class RawFramePng {
public:
    RawFramePng(const FrameInfo &frame, int transparent, ColourChoice choice, int compression);
    const PngHeader &header() const { return header_; }
    // The delivered row as the PNG takes it; valid until the next call.
    const uint8_t *row(const uint8_t *packed);

private:
    const FrameInfo &frame_;
    int transparent_;
    PngHeader header_;
    std::vector<uint8_t> rgba_;
};

} // namespace qxtool

#endif
