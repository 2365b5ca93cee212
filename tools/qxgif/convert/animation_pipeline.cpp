// Coalesced frames into one animated file.
#include "animation_pipeline.h"

namespace qxtool {

bool AnimationPipeline::prepare() {
    animation_.emplace(settings_.animation, parts_);
    return ScreenPipeline::prepare();
}

std::string AnimationPipeline::sizeRefusal(int64_t width, int64_t height) {
    const std::string problem = animation_->sizeProblem(width, height);
    return problem.empty() ? "" : "cannot write " + animationPath() + ": " + problem;
}

int64_t AnimationPipeline::heldBytes(int64_t width, int64_t height) const { return animation_->heldBytes(width, height); }

// The loop count is the walk's: the file's blocks are walked before. The
// animation is the canvas, which may have grown past the screen.
bool AnimationPipeline::begin() {
    Screen screen = screen_;
    screen.width = canvas_->width();
    screen.height = canvas_->height();
    screen.frameCount = int32_t(plan_.choice().count());
    if (animation_->begin(animationPath(), screen, walked_.facts.loopCount)) return true;
    return cannotWriteAnimation();
}

// In frame order, from the screen as drawn; its thumbnail is placed when
// the frame is finished.
bool AnimationPipeline::drawn(FrameSlot &slot, const FrameControl &control) {
    if (!animation_->addFrame(*canvas_, slot.frame, control)) return cannotWriteAnimation();
    if (sheet_) {
        slot.thumbnail.emplace(canvas_->width(), canvas_->height(),
                               thumbnailSize(sheet_.layout(), canvas_->width(), canvas_->height()));
        for (int32_t y = 0; y < canvas_->height(); ++y) slot.thumbnail->addRgbaRow(y, canvas_->row(y));
    }
    return true;
}

void AnimationPipeline::finishFile() {
    if (animation_ && !animation_->finish()) cannotWriteAnimation();
}

std::string AnimationPipeline::animationPath() const {
    return qxtool::animationPath(settings_.outDir, stem_, settings_.animation.format);
}

bool AnimationPipeline::cannotWriteAnimation() {
    const std::string why = animation_->error();
    animation_.reset(); // what was written of it is removed
    return fail("cannot write " + animationPath() + ": " + why);
}

} // namespace qxtool
