// PNG's five row filters, and libpng's heuristic for choosing one a row:
// the filter whose bytes, taken as signed, sum smallest in magnitude.
#ifndef QXGIF_TOOL_ROW_FILTERS_H
#define QXGIF_TOOL_ROW_FILTERS_H

#include <cstddef>
#include <cstdint>

namespace qxtool {

enum RowFilter : uint8_t { FILTER_NONE, FILTER_SUB, FILTER_UP, FILTER_AVERAGE, FILTER_PAETH, FILTER_COUNT };

// Writes `row` (`size` bytes, pixels `pixelBytes` apart: 1 for depths below
// 8) under `filter` into `out`, after the filter's type byte: size + 1
// bytes. `above` is the row before, unfiltered, or null for the first.
void filterRow(RowFilter filter, const uint8_t *row, const uint8_t *above, size_t size, int pixelBytes, uint8_t *out);

// The same under the filter the heuristic picks for the row; returns it.
RowFilter filterRowAdaptive(const uint8_t *row, const uint8_t *above, size_t size, int pixelBytes, uint8_t *out);

} // namespace qxtool

#endif
