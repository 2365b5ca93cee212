// The ordered pipeline: compose and finish in item order, each step once
// per item and in order, never more than `window` items in flight (so
// slot i % window is free when item i is decoded), and an end or a stop
// said by a step is kept.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ordered_pipeline.h"

using qxtool::PipelineOutcome;
using qxtool::StepResult;

namespace {

constexpr size_t NONE = size_t(-1);

class Recorder : public qxtool::PipelineSteps {
public:
    Recorder(size_t count, size_t window, size_t threads, size_t endAt, size_t stopAt)
        : steps_(count, 0), window_(window), threads_(threads), endAt_(endAt), stopAt_(stopAt),
          slotOwner_(window, NONE) {}

    StepResult decode(size_t item, size_t worker) override {
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_LT(worker, threads_);
        EXPECT_EQ(steps_.at(item), 0) << "decode of item " << item;
        steps_[item] = 1;
        // The slot's last item is finished, or this item is past an end.
        size_t &owner = slotOwner_[item % window_];
        EXPECT_TRUE(owner == NONE || steps_[owner] == 4 || item >= endAt_) << "item " << item << " over " << owner;
        owner = item;
        ++inFlight_;
        EXPECT_LE(inFlight_, window_);
        std::this_thread::yield();
        return item == endAt_ ? StepResult::EndHere : StepResult::Go;
    }
    StepResult compose(size_t item) override { return ordered(item, 1, composed_, "compose"); }
    StepResult encode(size_t item) override {
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_EQ(steps_.at(item), 2) << "encode of item " << item;
        steps_[item] = 3;
        return StepResult::Go;
    }
    StepResult finish(size_t item) override {
        const StepResult r = ordered(item, 3, finished_, "finish");
        std::lock_guard<std::mutex> lock(mutex_);
        --inFlight_;
        return r;
    }

    std::vector<size_t> composed_, finished_;
    std::vector<int> steps_; // per item: 0 none yet, 1 decoded, 2 composed, 3 encoded, 4 finished

private:
    StepResult ordered(size_t item, int before, std::vector<size_t> &order, const char *step) {
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_EQ(steps_.at(item), before) << step << " of item " << item;
        steps_[item] = before + 1;
        order.push_back(item);
        return item == stopAt_ && before == 1 ? StepResult::Stop : StepResult::Go;
    }

    size_t window_, threads_, endAt_, stopAt_;
    std::vector<size_t> slotOwner_;
    size_t inFlight_ = 0;
    std::mutex mutex_;
};

std::vector<size_t> upTo(size_t n) {
    std::vector<size_t> items;
    for (size_t i = 0; i < n; ++i) items.push_back(i);
    return items;
}

} // namespace

TEST(OrderedPipeline, ItemsComeOutInOrderWithinTheWindow) {
    struct Case {
        size_t count, threads, window, endAt, stopAt;
        size_t finished;
        bool stopped;
    };
    const Case cases[] = {
        {0, 4, 8, NONE, NONE, 0, false},  {1, 1, 1, NONE, NONE, 1, false},  {50, 1, 1, NONE, NONE, 50, false},
        {50, 1, 4, NONE, NONE, 50, false}, {200, 4, 8, NONE, NONE, 200, false}, {200, 8, 3, NONE, NONE, 200, false},
        {200, 16, 32, NONE, NONE, 200, false},
        {100, 4, 8, 37, NONE, 37, false},  // decode says the file ends at item 37
        {100, 1, 1, 0, NONE, 0, false},
        {100, 4, 8, NONE, 20, 20, true},   // compose of item 20 stops everything: 0-19 are finished at most
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " items, " + std::to_string(c.threads) + " threads, window " +
                     std::to_string(c.window));
        Recorder steps(c.count, c.window, std::min(c.threads, c.window), c.endAt, c.stopAt);
        const PipelineOutcome outcome = qxtool::runPipeline(steps, c.count, c.threads, c.window);
        EXPECT_EQ(outcome.stopped, c.stopped);
        if (c.stopped) {
            EXPECT_LE(outcome.finished, c.finished);
            EXPECT_EQ(steps.finished_, upTo(outcome.finished));
            continue;
        }
        EXPECT_EQ(outcome.finished, c.finished);
        EXPECT_EQ(steps.composed_, upTo(c.finished));
        EXPECT_EQ(steps.finished_, upTo(c.finished));
        for (size_t i = 0; i < c.finished; ++i) EXPECT_EQ(steps.steps_[i], 4) << "item " << i;
    }
}
