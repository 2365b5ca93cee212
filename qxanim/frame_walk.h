// The block walk as a reading of a whole file takes it: once at the start,
// for what the file says beyond its frames, and what a canvas and a sheet
// need of all of them; then as a cursor that
// gives a frame's record by number, going on from where it is for a later
// frame and starting again for an earlier one. Nothing is kept per frame.
#ifndef QXANIM_FRAME_WALK_H
#define QXANIM_FRAME_WALK_H

#include <cstdint>
#include <memory>

#include "block_walk.h"
#include "input_stream.h"

namespace qxanim::detail {


struct FileWalk {
    GifBlocks facts;                 // everything but the frames and the texts
    int32_t frames = 0;              // frames walked
    int64_t right = 0, bottom = 0;   // the frames' extent on the screen
    int64_t widest = 0, tallest = 0; // of every frame
    bool restores = false;           // a frame is disposed of to the screen before it
};

FileWalk walkFile(InputStream &input, const ChainRepair &repair);

class FrameWalk {
public:
    // `input` must outlive the walk.
    FrameWalk(InputStream &input, const ChainRepair &repair);
    ~FrameWalk();
    // Frame `number`'s record, from 1; null beyond the walk.
    const BlockFrame *at(int32_t number);

private:
    InputStream &input_;
    ChainRepair repair_;
    std::unique_ptr<GifBlockWalk> walk_;
    BlockFrame frame_;
    int32_t number_ = 0; // the frame in frame_; 0 before the first
    bool over_ = false;
};

} // namespace qxanim::detail

#endif
