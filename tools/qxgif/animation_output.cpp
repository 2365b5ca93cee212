// The frames of an animated output, and the areas they change.
#include "animation_output.h"

#include <algorithm>
#include <filesystem>

#include "apng_file.h"
#include "frame_timing.h"
#include "webp_animation.h"

namespace qxtool {
namespace {

// Edges are added in 64 bits, because a left near the int32 limit plus a width would overflow. The
// result fits int32 again, since it is no larger than either input. On a screen 100 wide, a frame
// at left 90 with width 20 is cut to 90..100, width 10. Rectangles that only touch or lie apart
// give the all-zero rectangle.
PixelRect intersect(const PixelRect &a, const PixelRect &b) {
    const int64_t left = std::max(a.left, b.left), top = std::max(a.top, b.top);
    const int64_t right = std::min<int64_t>(int64_t(a.left) + a.width, int64_t(b.left) + b.width);
    const int64_t bottom = std::min<int64_t>(int64_t(a.top) + a.height, int64_t(b.top) + b.height);
    if (right <= left || bottom <= top) return PixelRect{};
    return PixelRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

PixelRect unite(const PixelRect &a, const PixelRect &b) {
    // An empty rectangle has its corner at 0,0, so taking the minimum with it would stretch the
    // union to the top left of the screen.
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int32_t left = std::min(a.left, b.left), top = std::min(a.top, b.top);
    const int32_t right = std::max(a.left + a.width, b.left + b.width);
    const int32_t bottom = std::max(a.top + a.height, b.top + b.height);
    return PixelRect{left, top, right - left, bottom - top};
}

std::unique_ptr<AnimationEncoder> makeEncoder(const AnimationSettings &settings, PartFiles &parts) {
    // Any format other than Apng gets the WebP writer, and only that one takes the quality.
    if (settings.format == AnimationFormat::Apng) return std::make_unique<ApngEncoder>(parts);
    return std::make_unique<WebpEncoder>(parts, settings.quality);
}

} // namespace

AnimationOutput::AnimationOutput(const AnimationSettings &settings, PartFiles &parts)
    : settings_(settings), encoder_(makeEncoder(settings, parts)) {}

bool AnimationOutput::begin(const std::string &path, const Screen &screen, int loopCount) {
    screen_ = PixelRect{0, 0, screen.width, screen.height};
    AnimationHeader header;
    header.width = screen.width;
    header.height = screen.height;
    header.plays = playCount(loopCount);
    header.frameCount = screen.frameCount;
    return encoder_->begin(path, header);
}

bool AnimationOutput::addFrame(const ScreenCanvas &canvas, const FrameInfo &frame, const FrameControl &control) {
    const PixelRect own = intersect(screen_, PixelRect{frame.left, frame.top, frame.width, frame.height});
    // The first frame has no picture below it, so it covers the whole screen whatever its own
    // rectangle is.
    PixelRect area = first_ ? screen_ : unite(disposed_, own);
    // A frame that changes nothing still shows, for its delay: one pixel
    // written over with itself.
    if (area.empty()) area = PixelRect{0, 0, 1, 1};
    first_ = false;
    const bool givesBack = control.disposal == DISPOSE_TO_BACKGROUND || control.disposal == DISPOSE_TO_PREVIOUS;
    // Kept for the next call: the canvas is disposed of after this one, so the next frame must
    // also rewrite these pixels.
    disposed_ = givesBack ? own : PixelRect{};
    const int32_t delay = settings_.rawDelays ? control.delay : playedDelayCs(control.delay);
    return encoder_->addFrame(canvas, area, delay);
}

std::string animationPath(const std::string &outDir, const std::string &stem, AnimationFormat format) {
    const char *extension = format == AnimationFormat::Apng ? ".png" : ".webp";
    return (std::filesystem::path(outDir) / (stem + extension)).string();
}

} // namespace qxtool
