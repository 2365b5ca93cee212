// The walk at the start, and the cursor over the frames.
#include "frame_walk.h"

#include <algorithm>

namespace qxanim::detail {

// Reads a GIF's blocks in two ways. walkFile() goes through every frame once and keeps only totals
// over them, while FrameWalk::at() moves to a single frame's record. That record lives in the
// cursor, so a later at() call that moves it overwrites what the earlier pointer shows.
FileWalk walkFile(InputStream &input, const ChainRepair &repair) {
    FileWalk file;
    GifBlockWalk walk(input, repair, BlockTexts::Drop);
    BlockFrame f;
    while (walk.nextFrame(f)) {
        file.right = std::max<int64_t>(file.right, int64_t(f.left) + f.width);
        file.bottom = std::max<int64_t>(file.bottom, int64_t(f.top) + f.height);
        file.widest = std::max<int64_t>(file.widest, f.width);
        file.tallest = std::max<int64_t>(file.tallest, f.height);
        file.restores = file.restores || f.control.disposal == DISPOSE_TO_PREVIOUS;
    }
    file.facts = walk.facts();
    file.frames = walk.framesWalked();
    return file;
}

FrameWalk::FrameWalk(InputStream &input, const ChainRepair &repair) : input_(input), repair_(repair) {}

FrameWalk::~FrameWalk() = default;

const BlockFrame *FrameWalk::at(int32_t number) {
    if (number < 1) return nullptr;
    // A walk only goes forward: after at(5), at(7) reads two more frames, while at(3) needs a new
    // walk and reads three.
    if (walk_ == nullptr || number < number_) {
        walk_ = std::make_unique<GifBlockWalk>(input_, repair_, BlockTexts::Drop);
        number_ = 0;
        over_ = false;
    }
    while (number_ < number && !over_) {
        if (walk_->nextFrame(frame_)) ++number_;
        else over_ = true;
    }
    return number_ == number ? &frame_ : nullptr;
}

} // namespace qxanim::detail
