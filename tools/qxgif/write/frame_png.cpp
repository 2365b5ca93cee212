// The colour type of each frame's PNG and the rows in it.
#include "frame_png.h"

#include <cstring>

#include "packed_pixel.h"
#include "units.h"

namespace qxtool {
namespace {

// Settles a PNG's header when the object is built, then converts rows one at a time to match it.
// The screen's colours are all gathered before any row is packed, since the bit depth depends on
// them; a raw frame brings its own palette and depth. Both classes keep a reference to their
// source, which has to outlive them, and reuse one row buffer.
constexpr int TRUE_COLOUR_DEPTH = 8;
constexpr size_t RGBA_BYTES = 4;
constexpr uint8_t OPAQUE = 255;

} // namespace

CanvasPng::CanvasPng(const ScreenCanvas &canvas, ColourChoice choice, int compression) : canvas_(canvas) {
    header_.width = canvas.width();
    header_.height = canvas.height();
    header_.compression = compression;
    if (choice != ColourChoice::Rgba) {
        // The screen's rows lie one after the other.
        const bool fits = palette_.add(canvas.row(0), size_t(canvas.width()) * size_t(canvas.height()));
        // Too many colours lead to RGBA; only an explicit Indexed also counts as refused, and the
        // header is still filled in as RGBA.
        indexed_ = fits;
        refused_ = !fits && choice == ColourChoice::Indexed;
    }
    if (indexed_) {
        // The depth, colours and alpha are read only after finish().
        palette_.finish();
        header_.colour = PngColour::Indexed;
        header_.bitDepth = palette_.bitDepth();
        header_.palette = palette_.rgb();
        header_.alpha = palette_.alpha();
        // Rounded up to whole bytes: 5 pixels at 2 bits are 10 bits, so 2 bytes.
        packed_.resize((size_t(header_.width) * size_t(header_.bitDepth) + 7) / 8);
    } else {
        header_.colour = PngColour::Rgba;
        header_.bitDepth = TRUE_COLOUR_DEPTH;
    }
}

const uint8_t *CanvasPng::row(int32_t y) {
    // RGBA rows are the canvas's own memory, not a copy.
    if (!indexed_) return canvas_.row(y);
    palette_.packRow(canvas_.row(y), header_.width, packed_.data());
    return packed_.data();
}

RawFramePng::RawFramePng(const FrameInfo &frame, int transparent, ColourChoice choice, int compression)
    : frame_(frame), transparent_(transparent) {
    header_.width = frame.deliveredWidth;
    header_.height = frame.deliveredHeight;
    header_.left = frame.left;
    header_.top = frame.top;
    header_.compression = compression;
    if (choice == ColourChoice::Rgba) {
        header_.colour = PngColour::Rgba;
        header_.bitDepth = TRUE_COLOUR_DEPTH;
        rgba_.resize(size_t(frame.deliveredWidth) * RGBA_BYTES);
    } else {
        header_.bitDepth = frame.bitsPerPixel;
        header_.palette = frame.palette;
        header_.alpha = transparentEntryAlpha(transparent, frame.palette.size() / 3);
    }
}

// As a PNG reader shows the indexed PNG: an index beyond the palette is
// opaque black.
const uint8_t *RawFramePng::row(const uint8_t *packed) {
    // Indexed rows pass through as the caller's pointer, so they last only as long as its buffer.
    if (header_.colour != PngColour::Rgba) return packed;
    const size_t entries = frame_.palette.size() / 3;
    for (int32_t x = 0; x < frame_.deliveredWidth; ++x) {
        const size_t i = packedPixel(packed, frame_.bitsPerPixel, x);
        uint8_t *out = rgba_.data() + size_t(x) * RGBA_BYTES;
        if (i < entries) std::memcpy(out, &frame_.palette[i * 3], 3);
        else std::memset(out, 0, 3);
        // With 4 entries and transparent index 4, a pixel of 4 stays opaque, as it is beyond the
        // palette.
        out[3] = i < entries && int(i) == transparent_ ? 0 : OPAQUE;
    }
    return rgba_.data();
}

} // namespace qxtool
