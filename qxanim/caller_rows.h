// A frame's rows handed to an application's function top to bottom, as
// palette indexes one byte a pixel, without holding the frame: a plain
// frame's rows as the reader delivers them; an interlaced one's held whole
// when that is cheap, else through four reader sources in step, one per
// pass (interlaced_rows.h). The pull ends when the function says stop.
#ifndef QXANIM_CALLER_ROWS_H
#define QXANIM_CALLER_ROWS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "row_capture.h"
#include "block_walk.h"
#include "reader_run.h"
#include "interlaced_rows.h"

namespace qxanim::detail {

using RowFunction = std::function<bool(int32_t y, const uint8_t *indexes, bool reached)>;

struct RowsOutcome {
    RowReport report;
    bool stopped = false; // the function said stop before the last row
    std::string fault;    // a further source could not take the frame; empty when none
};

// The rows of `frame`, just selected in `session`, to `function`. An
// interlaced frame is held when its packed rows take at most `holdable`
// bytes; `interlaced` keeps its further sources from frame to frame.
RowsOutcome handRows(GifSession &session, InterlacedRows &interlaced, const FrameInfo &frame,
                     const BlockFrame *block, int64_t holdable, const RowFunction &function);

// The bytes an interlaced frame is held in.
inline int64_t heldBytes(const FrameInfo &frame) { return int64_t(frame.rowBytes) * frame.deliveredHeight; }

} // namespace qxanim::detail

#endif
