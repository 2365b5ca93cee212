// The palette is the RGBA palette's, as qxgif's indexed PNGs take it.
#include "indexed_screen.h"

#include "rgba_palette.h"

namespace qxanim::detail {
namespace {

// Turns the canvas into palette indexes in two passes over its rows. The first gathers colours,
// and make() gives up at the first row the palette refuses. After finish() the palette is copied
// out and the second pass writes the indexes.
constexpr uint8_t OPAQUE = 255;

} // namespace

bool IndexedScreen::make(const ScreenCanvas &canvas) {
    const int32_t width = canvas.width(), height = canvas.height();
    RgbaPalette colours;
    for (int32_t y = 0; y < height; ++y)
        if (!colours.add(canvas.row(y), size_t(width))) return false;
    colours.finish();
    const std::vector<uint8_t> rgb = colours.rgb(), alpha = colours.alpha();
    palette_.resize(colours.size() * 4);
    for (size_t e = 0; e < colours.size(); ++e) {
        for (size_t c = 0; c < 3; ++c) palette_[e * 4 + c] = rgb[e * 3 + c];
        // The alpha list may be shorter than the palette; entries past its end are opaque.
        palette_[e * 4 + 3] = e < alpha.size() ? alpha[e] : OPAQUE;
    }
    indexes_.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) colours.indexRow(canvas.row(y), width, indexes_.data() + size_t(y) * size_t(width));
    return true;
}

} // namespace qxanim::detail
