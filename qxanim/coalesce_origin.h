// Where --coalesce may start when the frames asked for begin late: at a
// frame that paints the whole screen, the screen after it is the same
// whatever came before, so the frames before it need no decoding.
#ifndef QXANIM_COALESCE_ORIGIN_H
#define QXANIM_COALESCE_ORIGIN_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame_indexes.h"
#include "block_walk.h"

namespace qxanim::detail {

// A frame the walk shows covering the screen from its corner, without a
// transparent index, whole in the file, and not disposed of to the screen
// before it (which would bring the past back).
struct StartCandidate {
    int32_t number = 0;
    BlockFrame block;
};

// Candidates kept from one walk: past them --coalesce starts from frame 1.
constexpr size_t MAX_START_CANDIDATES = 16;

// The latest MAX_START_CANDIDATES candidates from frame 2 to `wanted`,
// latest first, from `walk`, which is walked up to `wanted`.
std::vector<StartCandidate> startCandidates(GifBlockWalk &walk, int32_t screenWidth, int32_t screenHeight, int32_t wanted);

// Whether the decoded frame did paint every pixel of the screen: a frame
// that lost rows, or holds indexes beyond its palette, lets the past show.
bool paintsWholeScreen(const FrameLayer &layer, int transparent, int32_t screenWidth, int32_t screenHeight);

} // namespace qxanim::detail

#endif
