// Choosing the frame --coalesce starts from.
#include "coalesce_origin.h"

#include <deque>

namespace qxanim::detail {

namespace {

bool mayStartScreen(const BlockFrame &f, int32_t screenWidth, int32_t screenHeight) {
    // The frame may reach past the screen but not start inside it: on a 100 by 100 screen, 120 by
    // 100 at 0,0 covers, while 120 by 100 at 1,0 leaves column 0 to the past.
    const bool covers = f.left == 0 && f.top == 0 && f.width >= screenWidth && f.height >= screenHeight;
    return covers && f.control.transparent == NO_TRANSPARENCY && f.control.disposal != DISPOSE_TO_PREVIOUS && !f.dataCut;
}

} // namespace

std::vector<StartCandidate> startCandidates(GifBlockWalk &walk, int32_t screenWidth, int32_t screenHeight, int32_t wanted) {
    std::deque<StartCandidate> latest;
    BlockFrame f;
    while (walk.framesWalked() < wanted && walk.nextFrame(f)) {
        // framesWalked() already counts f here, so it is f's number. Frame 1 is passed over, since
        // starting there would skip nothing.
        if (walk.framesWalked() < 2 || !mayStartScreen(f, screenWidth, screenHeight)) continue;
        // Dropping the oldest keeps those nearest `wanted`: of 20 candidates, the first 4 go.
        if (latest.size() == MAX_START_CANDIDATES) latest.pop_front();
        latest.push_back({walk.framesWalked(), f});
    }
    return std::vector<StartCandidate>(latest.rbegin(), latest.rend());
}

bool paintsWholeScreen(const FrameLayer &layer, int transparent, int32_t screenWidth, int32_t screenHeight) {
    // Widened before multiplying: 65535 by 65535 does not fit in 32 bits.
    return layer.paintedPixels(transparent) == int64_t(screenWidth) * screenHeight;
}

} // namespace qxanim::detail
