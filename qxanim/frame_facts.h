// A frame's facts as the API gives them: its place, size and layout as the
// reader describes its image object, its control and timing as the walk
// found them.
#ifndef QXANIM_FRAME_FACTS_H
#define QXANIM_FRAME_FACTS_H

#include "block_walk.h"
#include "reader_run.h"
#include "qxanim/qxanim.h"

namespace qxanim::detail {

// `block` is null for a frame beyond the walk: no control, no local table
// known.
qxanim::FrameInfo frameFacts(const FrameInfo &frame, const BlockFrame *block);
// The same from the walk alone, without the reader: what info() gives,
// which takes no frame from the reader session.
qxanim::FrameInfo frameFacts(int32_t number, const BlockFrame &block);

} // namespace qxanim::detail

#endif
