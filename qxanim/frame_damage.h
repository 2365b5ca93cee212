// What went wrong with a frame's image data, in the one line that `convert`
// and `info` both say: rows the reader left unwritten (the file ends inside
// the data, the data ends early, its minimum code size is invalid), codes
// that no decoder accepts.
#ifndef QXANIM_FRAME_DAMAGE_H
#define QXANIM_FRAME_DAMAGE_H

#include <string>
#include <vector>

#include "code_check.h"
#include "row_capture.h"
#include "block_walk.h"
#include "reader_run.h"

namespace qxanim::detail {

// The line for a frame whose rows were pulled (`rows`), judged by its codes
// (`codes`); empty when nothing went wrong. `block` may be null.
std::string frameDataProblem(const FrameInfo &frame, const BlockFrame *block, const RowReport &rows,
                             const CodeCheck &codes);

// Pulls the frame's rows for nothing but the report, checks its codes and
// says the line: `info`'s way to the words of `convert`. `block` may be null.
std::string frameDataProblem(GifSession &session, const FrameInfo &frame, const BlockFrame *block,
                             CodeChecker &checker);

} // namespace qxanim::detail

#endif
