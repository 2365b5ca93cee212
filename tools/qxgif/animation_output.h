// One animated file (WebP or APNG) for a whole GIF: every coalesced frame
// becomes a frame of it, none merged with the one before, each with its
// delay, and the animation plays as often as the GIF does. A frame is
// written as the rectangle of the screen that may have changed since the
// frame before (the previous frame's area when it was disposed of, and its
// own area), replacing what was there, so each frame shows exactly the
// coalesced screen while the file stays small. Frames go to the file as
// they come: nothing of earlier frames is kept but the screen itself.
#ifndef QXGIF_TOOL_ANIMATION_OUTPUT_H
#define QXGIF_TOOL_ANIMATION_OUTPUT_H

#include <cstdint>
#include <memory>
#include <string>

#include "animation_settings.h"
#include "gif_blocks.h"
#include "gif_session.h"
#include "part_files.h"
#include "screen_canvas.h"

namespace qxtool {

struct PixelRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

struct AnimationHeader {
    int32_t width = 0, height = 0; // the screen
    int64_t plays = 1;             // PLAYS_FOREVER, or how many times
    int32_t frameCount = 0;        // as expected; the file says how many were written
};

// A writer of one format.
class AnimationEncoder {
public:
    virtual ~AnimationEncoder() = default;
    // Starts the file at PATH; false with error() set.
    virtual bool begin(const std::string &path, const AnimationHeader &header) = 0;
    // The next frame: `area` of the canvas replaces that area of the
    // picture, and the picture shows for `delayCs` hundredths of a second.
    virtual bool addFrame(const ScreenCanvas &canvas, const PixelRect &area, int32_t delayCs) = 0;
    // Ends the file and gives it its name; false with error() set.
    virtual bool finish() = 0;
    virtual const std::string &error() const = 0;
};

class AnimationOutput {
public:
    AnimationOutput(const AnimationSettings &settings, PartFiles &parts);
    bool begin(const std::string &path, const Screen &screen, int loopCount);
    // After the frame was drawn on the canvas, before it is disposed of.
    bool addFrame(const ScreenCanvas &canvas, const FrameInfo &frame, const FrameControl &control);
    bool finish() { return encoder_->finish(); }
    const std::string &error() const { return encoder_->error(); }

private:
    AnimationSettings settings_;
    std::unique_ptr<AnimationEncoder> encoder_;
    PixelRect screen_;
    bool first_ = true;
    PixelRect disposed_; // the area the frame before gave back when it was disposed of
};

// DIR/<stem>.webp, or DIR/<stem>.png for APNG (a PNG reader shows its first frame).
std::string animationPath(const std::string &outDir, const std::string &stem, AnimationFormat format);

} // namespace qxtool

#endif
