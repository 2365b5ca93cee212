// Stored timing to played timing.
#include "frame_timing.h"

#include "block_walk.h"

namespace qxanim::detail {
namespace {

// Delays up to this many hundredths are played as PLAYED_SHORT_DELAY_CS.
constexpr int32_t SHORTEST_KEPT_DELAY_CS = 1;
constexpr int32_t PLAYED_SHORT_DELAY_CS = 10;

} // namespace

int32_t playedDelayCs(int32_t storedCs) {
    return storedCs <= SHORTEST_KEPT_DELAY_CS ? PLAYED_SHORT_DELAY_CS : storedCs;
}

int64_t playCount(int loopCount) {
    if (loopCount == NO_LOOP_COUNT) return 1;
    return loopCount == 0 ? PLAYS_FOREVER : int64_t(loopCount) + 1;
}

} // namespace qxanim::detail
