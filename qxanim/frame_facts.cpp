// The reader's image object and the walk's record, as one frame's facts.
#include "frame_facts.h"

#include "frame_timing.h"

namespace qxanim::detail {
namespace {

// The control's facts, and the local table's.
void addWalkFacts(qxanim::FrameInfo &info, const BlockFrame *block) {
    // Without the walk's block, the palette, disposal, transparency and raw delay keep the
    // defaults of FrameInfo. The played delay is still worked out, as for a frame with a delay of
    // 0.
    if (block == nullptr) {
        info.playedDelayMs = playedDelayMs(0);
        return;
    }
    info.localPalette = block->localTable;
    info.delayCs = block->control.delay;
    info.playedDelayMs = playedDelayMs(block->control.delay);
    info.disposal = block->control.disposal;
    info.transparent = block->control.transparent;
}

} // namespace

// Place, size and interlacing come from the reader's frame and only the rest from the walk, so if
// the two differ the reader's geometry is reported.
qxanim::FrameInfo frameFacts(const FrameInfo &frame, const BlockFrame *block) {
    qxanim::FrameInfo info;
    info.number = frame.number;
    info.left = frame.left;
    info.top = frame.top;
    info.width = frame.width;
    info.height = frame.height;
    info.interlaced = frame.interlaced;
    addWalkFacts(info, block);
    return info;
}

// Needs no reader session: all but the number, which the caller supplies, is taken from the walk's
// block.
qxanim::FrameInfo frameFacts(int32_t number, const BlockFrame &block) {
    qxanim::FrameInfo info;
    info.number = number;
    info.left = block.left;
    info.top = block.top;
    info.width = block.width;
    info.height = block.height;
    info.interlaced = block.interlaced;
    addWalkFacts(info, &block);
    return info;
}

} // namespace qxanim::detail
