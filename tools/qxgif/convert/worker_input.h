// How each thread reads one file: a reader session of its own over the
// bytes the first opened, a walk of the blocks that goes forward with the
// thread's frames, four reader sources for interlaced rows, and a code
// checker, all judged through the session that decoded the frame.
#ifndef QXGIF_TOOL_WORKER_INPUT_H
#define QXGIF_TOOL_WORKER_INPUT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "block_walk.h"
#include "code_check.h"
#include "interlaced_rows.h"
#include "reader_run.h"
#include "units.h"

namespace qxtool {

// What one thread keeps from frame to frame of a file. The session is
// declared first, so the others, which read its bytes, end before it.
struct WorkerState {
    std::unique_ptr<GifSession> session;
    std::unique_ptr<GifBlockWalk> walk; // goes forward with the thread's frames, which rise
    InterlacedRows interlaced;
    CodeChecker codes;
};

class WorkerInputs {
public:
    // One state per thread; the first opens `file`. Standard input cannot
    // be opened a second time: one thread for it.
    WorkerInputs(const std::string &file, bool pad, unsigned threads);

    size_t count() const { return workers_.size(); }
    GifSession &first() { return *workers_[0].session; }
    WorkerState &state(size_t worker) { return workers_[worker]; }
    // The worker's session, made on its own thread the first time, the
    // only one that touches its state until the pipeline ends; null when
    // it did not open.
    GifSession *session(size_t worker);
    // The walk's record of frame `number` from the worker's own walk; none
    // when the walk ends before the frame.
    std::optional<BlockFrame> walkTo(size_t worker, int32_t number);
    // What went wrong with a frame's data, its codes judged through the
    // worker's session.
    std::string dataProblem(size_t worker, const FrameInfo &frame, const BlockFrame *block, const RowReport &report);
    // The first worker's fault (the host ran out of memory), or empty.
    std::string fault() const;

private:
    std::vector<WorkerState> workers_;
};

} // namespace qxtool

#endif
