// Where --coalesce may start when the frames asked for begin late: at a
// frame that paints the whole screen, the screen after it is the same
// whatever came before, so the frames before it need no decoding.
#ifndef QXGIF_TOOL_COALESCE_START_H
#define QXGIF_TOOL_COALESCE_START_H

#include <cstdint>

#include "frame_layer.h"
#include "gif_blocks.h"

namespace qxtool {

// The latest frame from 1 to `wanted` that the walk shows covering the
// screen from its corner, without a transparent index, whole in the file,
// and not disposed of to the screen before it (which would bring the past
// back); 1 when there is none.
int32_t coalesceStart(const GifBlocks &blocks, int32_t screenWidth, int32_t screenHeight, int32_t wanted);

// Whether the decoded frame did paint every pixel of the screen: a frame
// that lost rows, or holds indexes beyond its palette, lets the past show.
bool paintsWholeScreen(const FrameLayer &layer, int transparent, int32_t screenWidth, int32_t screenHeight);

} // namespace qxtool

#endif
