// The contact sheet: every frame of a file side by side in a grid, in RGB,
// each at its delivered size with its own palette.
#ifndef QXGIF_TOOL_FRAME_SHEET_H
#define QXGIF_TOOL_FRAME_SHEET_H

#include <cstdint>
#include <vector>

#include "gif_session.h"

namespace qxtool {

struct SheetFrame {
    FrameInfo info;
    std::vector<uint8_t> packed; // deliveredHeight x rowBytes, as readRows gives it
};

struct SheetLayout {
    int64_t columns = 0, rows = 0;
    int64_t cellWidth = 0, cellHeight = 0; // the largest delivered width and height
    int64_t width = 0, height = 0;         // the whole sheet, gaps included
    int64_t pixels() const { return width * height; }
};

// Pixels between cells and around the grid.
constexpr int64_t SHEET_GAP = 4;
// Colour of the gaps and of cell area a smaller frame leaves free.
constexpr uint8_t SHEET_BACKGROUND = 0x80;

// A near-square grid, frames in order along the rows.
SheetLayout layoutSheet(const std::vector<FrameInfo> &frames);
// Frame k's cell begins at column k mod columns, row k / columns.
std::vector<uint8_t> drawSheet(const SheetLayout &layout, const std::vector<SheetFrame> &frames);

// Palette index of pixel x of a packed row, high bits first.
uint8_t packedPixel(const uint8_t *row, int32_t bitsPerPixel, int64_t x);

} // namespace qxtool

#endif
