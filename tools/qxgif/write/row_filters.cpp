// The filters as PNG defines them; a missing neighbour (left of the first
// pixel, above the first row) counts as 0.
#include "row_filters.h"

#include <cstdlib>
#include <cstring>

namespace qxtool {
namespace {

inline int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// A filtered byte's weight in the heuristic: its distance from 0 as a
// signed byte.
inline unsigned weight(uint8_t v) { return v < 128 ? v : 256u - v; }

uint8_t predicted(RowFilter filter, int a, int b, int c) {
    switch (filter) {
    case FILTER_SUB: return uint8_t(a);
    case FILTER_UP: return uint8_t(b);
    case FILTER_AVERAGE: return uint8_t((a + b) / 2);
    case FILTER_PAETH: return uint8_t(paeth(a, b, c));
    default: return 0;
    }
}

} // namespace

void filterRow(RowFilter filter, const uint8_t *row, const uint8_t *above, size_t size, int pixelBytes, uint8_t *out) {
    out[0] = filter;
    uint8_t *to = out + 1;
    if (filter == FILTER_NONE) {
        std::memcpy(to, row, size);
        return;
    }
    const size_t step = size_t(pixelBytes);
    for (size_t i = 0; i < size; ++i) {
        const int a = i >= step ? row[i - step] : 0;
        const int b = above != nullptr ? above[i] : 0;
        const int c = above != nullptr && i >= step ? above[i - step] : 0;
        to[i] = uint8_t(row[i] - predicted(filter, a, b, c));
    }
}

RowFilter filterRowAdaptive(const uint8_t *row, const uint8_t *above, size_t size, int pixelBytes, uint8_t *out) {
    // One pass sums every filter's weights; the winner is then written.
    uint64_t sums[FILTER_COUNT] = {};
    const size_t step = size_t(pixelBytes);
    for (size_t i = 0; i < size; ++i) {
        const int x = row[i];
        const int a = i >= step ? row[i - step] : 0;
        const int b = above != nullptr ? above[i] : 0;
        const int c = above != nullptr && i >= step ? above[i - step] : 0;
        sums[FILTER_NONE] += weight(uint8_t(x));
        sums[FILTER_SUB] += weight(uint8_t(x - a));
        sums[FILTER_UP] += weight(uint8_t(x - b));
        sums[FILTER_AVERAGE] += weight(uint8_t(x - (a + b) / 2));
        sums[FILTER_PAETH] += weight(uint8_t(x - paeth(a, b, c)));
    }
    RowFilter best = FILTER_NONE;
    for (int f = FILTER_SUB; f < FILTER_COUNT; ++f)
        if (sums[f] < sums[best]) best = RowFilter(f);
    filterRow(best, row, above, size, pixelBytes, out);
    return best;
}

} // namespace qxtool
