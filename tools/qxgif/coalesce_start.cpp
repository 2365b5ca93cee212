// Choosing the frame --coalesce starts from.
#include "coalesce_start.h"

#include <algorithm>

namespace qxtool {

int32_t coalesceStart(const GifBlocks &blocks, int32_t screenWidth, int32_t screenHeight, int32_t wanted) {
    // A number past the end is brought back to the last frame the walk found: 9 in a file of 5
    // starts the search at 5.
    const int64_t last = std::min<int64_t>(wanted, int64_t(blocks.frames.size()));
    // Stops before frame 1, which needs no test, being the answer when no other fits.
    for (int64_t k = last; k > 1; --k) {
        const BlockFrame &f = blocks.frames[size_t(k - 1)];
        const bool covers = f.left == 0 && f.top == 0 && f.width >= screenWidth && f.height >= screenHeight;
        if (covers && f.control.transparent == NO_TRANSPARENCY && f.control.disposal != DISPOSE_TO_PREVIOUS && !f.dataCut)
            return int32_t(k);
    }
    return 1;
}

bool paintsWholeScreen(const FrameLayer &layer, int transparent, int32_t screenWidth, int32_t screenHeight) {
    // Multiplied in 64 bits, as a screen of 65535 x 65535 does not fit in 32.
    return layer.paintedPixels(transparent) == int64_t(screenWidth) * screenHeight;
}

} // namespace qxtool
