// Each thread's reading of one file.
#include "worker_input.h"

#include <algorithm>

#include "frame_damage.h"
#include "input_stream.h"

namespace qxtool {

// Gives each worker a session, a block walk and a code checker of its own over one file. Worker
// 0's session is opened here; the others are made from it when session() is first called for them.
// walkTo() and dataProblem() dereference the worker's session, so session() must have returned
// non-null for that worker first.
WorkerInputs::WorkerInputs(const std::string &file, bool pad, unsigned threads)
    : workers_(file == STDIN_NAME ? 1 : std::max(1u, threads)) {
    workers_[0].session = std::make_unique<GifSession>(file, pad);
}

// A session that did not open is kept, so a later call returns null again without a second
// attempt.
GifSession *WorkerInputs::session(size_t worker) {
    std::unique_ptr<GifSession> &s = workers_[worker].session;
    if (!s) s = std::make_unique<GifSession>(GifSession::SameBytes{}, *workers_[0].session);
    return s->opened() ? s.get() : nullptr;
}

// The walk goes forward: a worker's frames rise; were they not, it would
// start again.
std::optional<BlockFrame> WorkerInputs::walkTo(size_t worker, int32_t number) {
    WorkerState &state = workers_[worker];
    GifSession &session = *state.session;
    // A walk that has passed 5 frames goes on through 6 and 7 when asked for 8, but is rebuilt
    // when asked for 5 or less.
    if (!state.walk || state.walk->framesWalked() >= number)
        state.walk = std::make_unique<GifBlockWalk>(session.input(), session.repair(), BlockTexts::Drop);
    BlockFrame block;
    bool walked = true;
    while (walked && state.walk->framesWalked() < number) walked = state.walk->nextFrame(block);
    if (!walked || state.walk->framesWalked() != number) return std::nullopt;
    return block;
}

std::string WorkerInputs::dataProblem(size_t worker, const FrameInfo &frame, const BlockFrame *block,
                                      const RowReport &report) {
    WorkerState &state = workers_[worker];
    const CodeCheck codes = block != nullptr ? state.codes.check(state.session->input(), frame, *block) : CodeCheck{};
    return frameDataProblem(frame, block, report, codes);
}

// Workers that never asked for a session have none and are passed over.
std::string WorkerInputs::fault() const {
    for (const WorkerState &w : workers_) {
        const std::string fault = w.session ? w.session->fault() : "";
        if (!fault.empty()) return fault;
    }
    return "";
}

} // namespace qxtool
