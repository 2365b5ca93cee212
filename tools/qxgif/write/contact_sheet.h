// The contact sheet: every frame of a file as a thumbnail in a near-square
// grid, in RGB. Frames are scaled down, never up, by one factor for the
// whole sheet, so that a cell's longer side stays within the cell size and
// the sheet within MAX_SHEET_SIDE on each side; a long animation gives
// small thumbnails. Scaling is a box filter: each thumbnail pixel is the
// mean of the frame pixels that fall in it.
#ifndef QXGIF_TOOL_CONTACT_SHEET_H
#define QXGIF_TOOL_CONTACT_SHEET_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qxtool {

// Longest side of a cell unless asked otherwise, and the bounds of the option.
constexpr int32_t DEFAULT_SHEET_CELL = 256;
constexpr int32_t MIN_SHEET_CELL = 1;
constexpr int32_t MAX_SHEET_CELL = 4096;
// Neither side of a sheet goes beyond this.
constexpr int64_t MAX_SHEET_SIDE = 4096;
// Pixels between cells and around the grid.
constexpr int64_t SHEET_GAP = 4;
// Colour of the gaps, of cell area a smaller frame leaves free, and under
// transparent pixels.
constexpr uint8_t SHEET_BACKGROUND = 0x80;

struct SheetLayout {
    int64_t columns = 0, rows = 0;
    int64_t cellWidth = 0, cellHeight = 0;
    int64_t width = 0, height = 0; // the whole sheet, gaps included
    double scale = 1;              // thumbnail pixels per frame pixel, at most 1
};

// Cells for `frames` frames of at most maxWidth x maxHeight pixels, frames
// in order along the rows. False when even 1-pixel cells would not fit.
bool layoutSheet(int64_t frames, int64_t maxWidth, int64_t maxHeight, int32_t cell, SheetLayout &layout);

struct ThumbnailSize {
    int64_t width = 0, height = 0;
};
ThumbnailSize thumbnailSize(const SheetLayout &layout, int64_t width, int64_t height);

// One frame being scaled down: its rows come in any order, each once.
class Thumbnail {
public:
    Thumbnail(int64_t frameWidth, int64_t frameHeight, ThumbnailSize size);
    // A packed row of palette indexes: `palette` holds red, green, blue per
    // entry; the transparent index and indexes beyond the palette show the
    // background.
    void addIndexedRow(int64_t y, const uint8_t *packed, int bitsPerPixel, const std::vector<uint8_t> &palette,
                       int transparent);
    // A row of red, green, blue, alpha; alpha 0 shows the background.
    void addRgbaRow(int64_t y, const uint8_t *rgba);
    ThumbnailSize size() const { return size_; }
    // The thumbnail in RGB; pixels no frame pixel fell in show the background.
    std::vector<uint8_t> rgb() const;

private:
    void add(int64_t x, int64_t thumbRow, const uint8_t *rgb);

    int64_t frameWidth_, frameHeight_;
    ThumbnailSize size_;
    std::vector<int64_t> column_;  // thumbnail column of each frame column
    std::vector<uint64_t> sums_;   // red, green, blue, count per thumbnail pixel
};

// The sheet itself, thumbnails painted into their cells.
class Sheet {
public:
    explicit Sheet(const SheetLayout &layout);
    void place(int64_t index, const Thumbnail &thumbnail); // frame `index` from 0
    const SheetLayout &layout() const { return layout_; }
    const uint8_t *row(int64_t y) const { return rgb_.data() + size_t(y * layout_.width) * 3; }

private:
    SheetLayout layout_;
    std::vector<uint8_t> rgb_;
};

} // namespace qxtool

#endif
