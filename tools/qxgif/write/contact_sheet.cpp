// Laying out the sheet, scaling frames down, painting thumbnails.
#include "contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "packed_pixel.h"
#include "units.h"

namespace qxtool {
namespace {

// Fits a number of equal cells into a near-square grid and averages frames down into them.
// layoutSheet() picks the grid and the one scale that thumbnailSize() then applies to each frame.
// A Thumbnail adds every source pixel to the running sums of the thumbnail pixel it falls in, and
// rgb() divides those sums by their counts, so it is called after the last row. Sheet::place()
// copies the result into its cell on a buffer already filled with the background.
constexpr int RGB_BYTES = 3;
constexpr int RGBA_BYTES = 4;
constexpr size_t SUM_FIELDS = 4; // red, green, blue, count
constexpr uint8_t BACKGROUND_RGB[RGB_BYTES] = {SHEET_BACKGROUND, SHEET_BACKGROUND, SHEET_BACKGROUND};

// Rounding may give 0 for a thin frame or pass the limit by one; the clamp keeps the result from 1
// to `limit`.
int64_t scaled(int64_t length, double scale, int64_t limit) {
    return std::clamp<int64_t>(int64_t(std::lround(double(length) * scale)), 1, std::max<int64_t>(limit, 1));
}

// Each cell brings one gap and one more closes the grid: 4 cells of 256 take 4 * 260 + 4 = 1044.
int64_t sheetSide(int64_t cells, int64_t cell) { return cells * (cell + SHEET_GAP) + SHEET_GAP; }

// The largest cell side that lets `cells` cells fit in the sheet.
int64_t fittingCell(int64_t cells) { return (MAX_SHEET_SIDE - SHEET_GAP) / cells - SHEET_GAP; }

} // namespace

// For 10 frames of 640x480 and cell 256: 4 columns, 3 rows, scale 0.4, cells of 256x192, a sheet
// of 1044x592. On false, `layout` may be partly filled.
bool layoutSheet(int64_t frames, int64_t maxWidth, int64_t maxHeight, int32_t cell, SheetLayout &layout) {
    if (frames <= 0) return false;
    maxWidth = std::max<int64_t>(maxWidth, 1);
    maxHeight = std::max<int64_t>(maxHeight, 1);
    layout.columns = int64_t(std::ceil(std::sqrt(double(frames))));
    layout.rows = (frames + layout.columns - 1) / layout.columns;
    const int64_t fitWidth = fittingCell(layout.columns), fitHeight = fittingCell(layout.rows);
    // 818 cells on a side still leave 1 pixel each; 819 leave 0.
    if (fitWidth < 1 || fitHeight < 1) return false;
    double scale = std::min(1.0, double(cell) / double(std::max(maxWidth, maxHeight)));
    scale = std::min({scale, double(fitWidth) / double(maxWidth), double(fitHeight) / double(maxHeight)});
    layout.scale = scale;
    layout.cellWidth = scaled(maxWidth, scale, fitWidth);
    layout.cellHeight = scaled(maxHeight, scale, fitHeight);
    layout.width = sheetSide(layout.columns, layout.cellWidth);
    layout.height = sheetSide(layout.rows, layout.cellHeight);
    return true;
}

ThumbnailSize thumbnailSize(const SheetLayout &layout, int64_t width, int64_t height) {
    return {scaled(width, layout.scale, layout.cellWidth), scaled(height, layout.scale, layout.cellHeight)};
}

Thumbnail::Thumbnail(int64_t frameWidth, int64_t frameHeight, ThumbnailSize size)
    : frameWidth_(frameWidth), frameHeight_(frameHeight), size_(size), column_(size_t(std::max<int64_t>(frameWidth, 0))),
      sums_(size_t(size.width * size.height) * SUM_FIELDS, 0) {
    // Worked out once for all rows: 5 frame columns on 2 thumbnail columns give 0, 0, 0, 1, 1.
    for (int64_t x = 0; x < frameWidth_; ++x) column_[size_t(x)] = x * size_.width / frameWidth_;
}

// Checks no bounds: callers pass x below the frame width and a row derived from a checked y.
void Thumbnail::add(int64_t x, int64_t thumbRow, const uint8_t *rgb) {
    uint64_t *sum = &sums_[size_t(thumbRow * size_.width + column_[size_t(x)]) * SUM_FIELDS];
    sum[0] += rgb[0];
    sum[1] += rgb[1];
    sum[2] += rgb[2];
    sum[3] += 1;
}

void Thumbnail::addIndexedRow(int64_t y, const uint8_t *packed, int bitsPerPixel, const std::vector<uint8_t> &palette,
                              int transparent) {
    if (y < 0 || y >= frameHeight_) return;
    const int64_t thumbRow = y * size_.height / frameHeight_;
    const size_t entries = palette.size() / RGB_BYTES;
    for (int64_t x = 0; x < frameWidth_; ++x) {
        const size_t i = packedPixel(packed, bitsPerPixel, x);
        // Hidden pixels are counted as background, not skipped, so edges blend into the grey.
        const bool shown = i < entries && int(i) != transparent;
        add(x, thumbRow, shown ? &palette[i * RGB_BYTES] : BACKGROUND_RGB);
    }
}

void Thumbnail::addRgbaRow(int64_t y, const uint8_t *rgba) {
    if (y < 0 || y >= frameHeight_) return;
    const int64_t thumbRow = y * size_.height / frameHeight_;
    for (int64_t x = 0; x < frameWidth_; ++x, rgba += RGBA_BYTES) add(x, thumbRow, rgba[3] != 0 ? rgba : BACKGROUND_RGB);
}

std::vector<uint8_t> Thumbnail::rgb() const {
    std::vector<uint8_t> out(size_t(size_.width * size_.height) * RGB_BYTES, SHEET_BACKGROUND);
    for (size_t p = 0; p < size_t(size_.width * size_.height); ++p) {
        const uint64_t *sum = &sums_[p * SUM_FIELDS];
        // No row reached this pixel: it keeps the background, and the division below is avoided.
        if (sum[3] == 0) continue;
        // Half the count is added to round to nearest: a sum of 5 over 2 pixels gives 3.
        for (int c = 0; c < RGB_BYTES; ++c) out[p * RGB_BYTES + size_t(c)] = uint8_t((sum[c] + sum[3] / 2) / sum[3]);
    }
    return out;
}

Sheet::Sheet(const SheetLayout &layout)
    : layout_(layout), rgb_(size_t(layout.width * layout.height) * RGB_BYTES, SHEET_BACKGROUND) {}

void Sheet::place(int64_t index, const Thumbnail &thumbnail) {
    if (index < 0 || index >= layout_.columns * layout_.rows) return;
    // Index 5 in 4 columns of 256x192 cells is column 1, row 1: origin 264, 200.
    const int64_t originX = SHEET_GAP + (index % layout_.columns) * (layout_.cellWidth + SHEET_GAP);
    const int64_t originY = SHEET_GAP + (index / layout_.columns) * (layout_.cellHeight + SHEET_GAP);
    const ThumbnailSize size = thumbnail.size();
    const int64_t width = std::min(size.width, layout_.cellWidth), height = std::min(size.height, layout_.cellHeight);
    const std::vector<uint8_t> pixels = thumbnail.rgb();
    for (int64_t y = 0; y < height; ++y) {
        std::memcpy(&rgb_[size_t(((originY + y) * layout_.width + originX) * RGB_BYTES)],
                    &pixels[size_t(y * size.width) * RGB_BYTES], size_t(width) * RGB_BYTES);
    }
}

} // namespace qxtool
