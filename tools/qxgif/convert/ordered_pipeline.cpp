// The pipeline's scheduling: one lock, a state per item in the window; a
// free thread takes the ordered steps first, so the window drains, then
// an encode, then a new decode.
#include "ordered_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qxtool {
namespace {

// An item passes through these in order. The -ing states mark a step some thread has taken, so no
// other thread takes it again.
enum class State : unsigned char { Waiting, Decoding, Decoded, Composing, Composed, Encoding, Encoded, Finishing, Done };
enum class Job { None, Decode, Compose, Encode, Finish };

class Scheduler {
public:
    Scheduler(PipelineSteps &steps, size_t count, size_t window)
        : steps_(steps), limit_(count), window_(std::max<size_t>(1, window)), state_(window_, State::Waiting) {}

    // Each worker loops here until a step says Stop or all items below the limit are finished. The
    // lock covers only the choice and the bookkeeping; the steps themselves run without it, so
    // they overlap.
    void work(size_t worker) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (stopped_ || nextFinish_ >= limit_) return;
            size_t item = 0;
            const Job job = take(item);
            if (job == Job::None) {
                wake_.wait(lock);
                continue;
            }
            lock.unlock();
            const StepResult result = run(job, item, worker);
            lock.lock();
            done(job, item, result);
            // One finished job can free several others, such as a compose and a new decode, so all
            // waiting threads look again.
            wake_.notify_all();
        }
    }

    PipelineOutcome outcome() const { return PipelineOutcome{nextFinish_, stopped_}; }

private:
    State &state(size_t item) { return state_[item % window_]; }

    Job take(size_t &item) {
        // nextCompose_ moves on only in done(), so while an item is Composing no other compose can
        // start. nextFinish_ keeps finishes apart in the same way.
        if (nextCompose_ < limit_ && nextCompose_ < nextDecode_ && state(nextCompose_) == State::Decoded) {
            item = nextCompose_;
            state(item) = State::Composing;
            return Job::Compose;
        }
        if (nextFinish_ < nextCompose_ && state(nextFinish_) == State::Encoded) {
            item = nextFinish_;
            state(item) = State::Finishing;
            return Job::Finish;
        }
        if (!composed_.empty()) {
            item = composed_.front();
            composed_.pop_front();
            state(item) = State::Encoding;
            return Job::Encode;
        }
        // With a window of 4 and item 3 unfinished, items up to 6 may start; item 7 would need the
        // slot of item 3. nextDecode_ advances at once, so several decodes can run together.
        if (nextDecode_ < limit_ && nextDecode_ < nextFinish_ + window_) {
            item = nextDecode_++;
            state(item) = State::Decoding;
            return Job::Decode;
        }
        return Job::None;
    }

    StepResult run(Job job, size_t item, size_t worker) {
        switch (job) {
        case Job::Decode: return steps_.decode(item, worker);
        case Job::Compose: return steps_.compose(item);
        case Job::Encode: return steps_.encode(item);
        default: return steps_.finish(item);
        }
    }

    void done(Job job, size_t item, StepResult result) {
        if (result == StepResult::Stop) stopped_ = true;
        if (item >= limit_) return; // decoded past an end found meanwhile: dropped
        if (result == StepResult::EndHere) {
            // Decodes end in any order, so the limit may drop more than once, to the lowest item
            // that ended. Items before it still run through to their finish.
            limit_ = item;
            return;
        }
        switch (job) {
        case Job::Decode: state(item) = State::Decoded; break;
        case Job::Compose:
            state(item) = State::Composed;
            composed_.push_back(item);
            ++nextCompose_;
            break;
        case Job::Encode: state(item) = State::Encoded; break;
        default:
            state(item) = State::Done;
            ++nextFinish_;
            break;
        }
    }

    PipelineSteps &steps_;
    size_t limit_;
    const size_t window_;
    std::vector<State> state_; // of item i at i % window
    std::deque<size_t> composed_;
    size_t nextDecode_ = 0, nextCompose_ = 0, nextFinish_ = 0;
    bool stopped_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
};

} // namespace

// The calling thread works as worker 0, so 8 threads with a window of 3 start two helpers. The
// helpers refer to the local scheduler and must be joined before its outcome is read without the
// lock.
PipelineOutcome runPipeline(PipelineSteps &steps, size_t count, size_t threads, size_t window) {
    Scheduler scheduler(steps, count, window);
    std::vector<std::thread> helpers;
    // More threads than items in the window would only wait.
    const size_t workers = std::max<size_t>(1, std::min(threads, window));
    for (size_t w = 1; w < workers; ++w) helpers.emplace_back([&scheduler, w] { scheduler.work(w); });
    scheduler.work(0);
    for (std::thread &t : helpers) t.join();
    return scheduler.outcome();
}

} // namespace qxtool
