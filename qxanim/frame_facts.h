// A frame's facts as the API gives them: its place, size and layout as the
// reader describes its image object, its control and timing as the walk
// found them.
#ifndef QXANIM_FRAME_FACTS_H
#define QXANIM_FRAME_FACTS_H

#include "gif_blocks.h"
#include "gif_session.h"
#include "input_stream.h"
#include "qxanim/qxanim.h"

namespace qxanim::detail {

// `block` is null for a frame beyond the walk: no control, no local table
// known. `input` holds the file's bytes.
FrameInfo frameFacts(const qxtool::FrameInfo &frame, const qxtool::BlockFrame *block, qxtool::InputStream &input);

// Whether the frame's descriptor gives it a colour table of its own.
bool hasLocalTable(qxtool::InputStream &input, const qxtool::BlockFrame &block);

} // namespace qxanim::detail

#endif
