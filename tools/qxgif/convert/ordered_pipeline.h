// Items worked on by several threads in four steps: decode in any order,
// compose one at a time in item order, encode in any order, finish one at
// a time in item order. At most `window` items are between the start of
// their decode and the end of their finish, so item i may keep its data
// in slot i % window.
#ifndef QXGIF_TOOL_ORDERED_PIPELINE_H
#define QXGIF_TOOL_ORDERED_PIPELINE_H

#include <cstddef>

namespace qxtool {

enum class StepResult {
    Go,      // the item goes on to its next step
    EndHere, // decode only: this item and those after it are not taken; those before are finished
    Stop,    // nothing more is started
};

class PipelineSteps {
public:
    virtual ~PipelineSteps() = default;
    // `worker` is from 0 to threads - 1; worker 0 is the calling thread.
    virtual StepResult decode(size_t item, size_t worker) = 0;
    virtual StepResult compose(size_t item) = 0;
    virtual StepResult encode(size_t item) = 0;
    virtual StepResult finish(size_t item) = 0;
};

struct PipelineOutcome {
    size_t finished = 0;  // items finished, from 0 on
    bool stopped = false; // a step said Stop
};

PipelineOutcome runPipeline(PipelineSteps &steps, size_t count, size_t threads, size_t window);

} // namespace qxtool

#endif
