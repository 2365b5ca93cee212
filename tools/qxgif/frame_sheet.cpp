// Laying out and painting the contact sheet.
#include "frame_sheet.h"

#include <algorithm>
#include <cmath>

namespace qxtool {
namespace {

// Arranges frames in a grid of equal cells and paints them into one RGB buffer, turning packed
// palette indexes into colours. The layout is computed first and steers the painting, so both must
// be given the same frames in the same order; a larger or extra frame would not fit its cell or
// the buffer. The buffer starts out as background, which is why gaps and free cell area are never
// painted.
constexpr int RGB_BYTES = 3;

void paintFrame(std::vector<uint8_t> &rgb, const SheetLayout &layout, size_t index, const SheetFrame &frame) {
    const FrameInfo &f = frame.info;
    // The loops below read each row by its offset, so a buffer short of deliveredHeight rows is
    // skipped and its cell stays background. A negative height counts as 0 rather than wrapping to
    // a huge size_t.
    if (f.rowBytes <= 0 || frame.packed.size() < size_t(f.rowBytes) * size_t(std::max(f.deliveredHeight, 0)))
        return;
    const int64_t column = int64_t(index) % layout.columns;
    const int64_t row = int64_t(index) / layout.columns;
    const int64_t originX = SHEET_GAP + column * (layout.cellWidth + SHEET_GAP);
    const int64_t originY = SHEET_GAP + row * (layout.cellHeight + SHEET_GAP);
    const size_t entries = f.palette.size() / RGB_BYTES;
    for (int64_t y = 0; y < f.deliveredHeight; ++y) {
        const uint8_t *packedRow = frame.packed.data() + size_t(y) * size_t(f.rowBytes);
        uint8_t *out = rgb.data() + size_t(((originY + y) * layout.width + originX) * RGB_BYTES);
        for (int64_t x = 0; x < f.deliveredWidth; ++x, out += RGB_BYTES) {
            const size_t i = packedPixel(packedRow, f.bitsPerPixel, x);
            if (i >= entries) continue; // no colour for it: the background shows
            std::copy_n(&f.palette[i * RGB_BYTES], RGB_BYTES, out);
        }
    }
}

} // namespace

uint8_t packedPixel(const uint8_t *row, int32_t bitsPerPixel, int64_t x) {
    switch (bitsPerPixel) {
    case 1: return uint8_t((row[x / 8] >> (7 - x % 8)) & 1);
    // The left pixel sits in the high four bits: byte 0x3A gives 3 for x = 0 and 10 for x = 1.
    case 4: return uint8_t(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
    default: return row[x];
    }
}

SheetLayout layoutSheet(const std::vector<FrameInfo> &frames) {
    SheetLayout layout;
    const int64_t n = int64_t(frames.size());
    // The zero layout is returned here because columns would be 0 and the row count divides by it.
    if (n == 0) return layout;
    for (const FrameInfo &f : frames) {
        layout.cellWidth = std::max<int64_t>(layout.cellWidth, f.deliveredWidth);
        layout.cellHeight = std::max<int64_t>(layout.cellHeight, f.deliveredHeight);
    }
    // Five frames give 3 columns and (5 + 2) / 3 = 2 rows; with 10 x 8 cells the sheet is 3 * 14 +
    // 4 = 46 wide and 2 * 12 + 4 = 28 high.
    layout.columns = int64_t(std::ceil(std::sqrt(double(n))));
    layout.rows = (n + layout.columns - 1) / layout.columns;
    layout.width = layout.columns * (layout.cellWidth + SHEET_GAP) + SHEET_GAP;
    layout.height = layout.rows * (layout.cellHeight + SHEET_GAP) + SHEET_GAP;
    return layout;
}

std::vector<uint8_t> drawSheet(const SheetLayout &layout, const std::vector<SheetFrame> &frames) {
    std::vector<uint8_t> rgb(size_t(layout.pixels()) * RGB_BYTES, SHEET_BACKGROUND);
    for (size_t i = 0; i < frames.size(); ++i) paintFrame(rgb, layout, i, frames[i]);
    return rgb;
}

} // namespace qxtool
