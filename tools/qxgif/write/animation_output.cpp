// The frames of an animated output, and the areas they change.
#include "animation_output.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "apng_file.h"
#include "frame_timing.h"
#include "units.h"
#include "webp_animation.h"

namespace qxtool {
namespace {

PixelRect intersect(const PixelRect &a, const PixelRect &b) {
    const int64_t left = std::max(a.left, b.left), top = std::max(a.top, b.top);
    const int64_t right = std::min<int64_t>(int64_t(a.left) + a.width, int64_t(b.left) + b.width);
    const int64_t bottom = std::min<int64_t>(int64_t(a.top) + a.height, int64_t(b.top) + b.height);
    if (right <= left || bottom <= top) return PixelRect{};
    return PixelRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

PixelRect unite(const PixelRect &a, const PixelRect &b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int32_t left = std::min(a.left, b.left), top = std::min(a.top, b.top);
    const int32_t right = std::max(a.left + a.width, b.left + b.width);
    const int32_t bottom = std::max(a.top + a.height, b.top + b.height);
    return PixelRect{left, top, right - left, bottom - top};
}

constexpr size_t RGBA_BYTES = 4;
constexpr uint8_t OPAQUE = 255;

std::unique_ptr<AnimationEncoder> makeEncoder(const AnimationSettings &settings, AtomicFiles &parts) {
    if (settings.format == AnimationFormat::Apng) return std::make_unique<ApngEncoder>(parts);
    return std::make_unique<WebpEncoder>(parts, settings.quality);
}

} // namespace

AnimationOutput::AnimationOutput(const AnimationSettings &settings, AtomicFiles &parts)
    : settings_(settings), encoder_(makeEncoder(settings, parts)) {}

int64_t AnimationOutput::heldBytes(int64_t width, int64_t height) const {
    return width * height * (int64_t(RGBA_BYTES) + encoder_->bytesPerPixel()); // the screen as shown, and the encoder's
}

bool AnimationOutput::begin(const std::string &path, const Screen &screen, int loopCount) {
    screen_ = PixelRect{0, 0, screen.width, screen.height};
    AnimationHeader header;
    header.width = screen.width;
    header.height = screen.height;
    header.plays = playCount(loopCount);
    header.frameCount = screen.frameCount;
    shown_.assign(size_t(screen.width) * size_t(screen.height) * RGBA_BYTES, 0); // the screen starts transparent
    return encoder_->begin(path, header);
}

// The bounds of the pixels within `candidates` that differ from the screen
// as shown; empty when none does.
PixelRect AnimationOutput::changedArea(const ScreenCanvas &canvas, const PixelRect &candidates) const {
    int32_t left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
    for (int32_t y = candidates.top; y < candidates.top + candidates.height; ++y) {
        const uint8_t *now = canvas.row(y);
        const uint8_t *was = shown_.data() + size_t(y) * size_t(screen_.width) * RGBA_BYTES;
        for (int32_t x = candidates.left; x < candidates.left + candidates.width; ++x) {
            if (std::memcmp(now + size_t(x) * RGBA_BYTES, was + size_t(x) * RGBA_BYTES, RGBA_BYTES) == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return PixelRect{};
    return PixelRect{left, top, right - left + 1, bottom - top + 1};
}

// Whether every pixel of `area` that changed is opaque, so that drawing it
// over what shows gives it exactly.
bool AnimationOutput::opaqueChanges(const ScreenCanvas &canvas, const PixelRect &area) const {
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        const uint8_t *now = canvas.row(y) + size_t(area.left) * RGBA_BYTES;
        const uint8_t *was = shown_.data() + (size_t(y) * size_t(screen_.width) + size_t(area.left)) * RGBA_BYTES;
        for (size_t i = 0; i < size_t(area.width) * RGBA_BYTES; i += RGBA_BYTES)
            if (now[i + 3] != OPAQUE && std::memcmp(now + i, was + i, RGBA_BYTES) != 0) return false;
    }
    return true;
}

// Row y of the frame's picture: the screen's pixels, with those that did
// not change transparent when it blends.
void AnimationOutput::pictureRow(const ScreenCanvas &canvas, const PixelRect &area, bool blend, int32_t y,
                                 uint8_t *out) const {
    const size_t rowBytes = size_t(area.width) * RGBA_BYTES;
    const uint8_t *now = canvas.row(area.top + y) + size_t(area.left) * RGBA_BYTES;
    const uint8_t *was = shown_.data() + (size_t(area.top + y) * size_t(screen_.width) + size_t(area.left)) * RGBA_BYTES;
    std::memcpy(out, now, rowBytes);
    if (!blend) return;
    for (size_t i = 0; i < rowBytes; i += RGBA_BYTES)
        if (std::memcmp(now + i, was + i, RGBA_BYTES) == 0) std::memset(out + i, 0, RGBA_BYTES);
}

// The screen as shown becomes the screen.
void AnimationOutput::keepShown(const ScreenCanvas &canvas, const PixelRect &area) {
    const size_t rowBytes = size_t(area.width) * RGBA_BYTES;
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        uint8_t *was = shown_.data() + (size_t(y) * size_t(screen_.width) + size_t(area.left)) * RGBA_BYTES;
        std::memcpy(was, canvas.row(y) + size_t(area.left) * RGBA_BYTES, rowBytes);
    }
}

bool AnimationOutput::addFrame(const ScreenCanvas &canvas, const FrameInfo &frame, const FrameControl &control) {
    // Only the frame's own area and the one the frame before gave back can
    // have changed.
    const PixelRect own = intersect(screen_, PixelRect{frame.left, frame.top, frame.width, frame.height});
    PixelRect area = first_ ? screen_ : changedArea(canvas, unite(disposed_, own));
    // A frame that changes nothing still shows, for its delay: one pixel
    // drawn over with nothing.
    if (area.empty()) area = PixelRect{0, 0, 1, 1};
    if (!first_ && encoder_->evenOffsets()) {
        area.width += area.left & 1;
        area.height += area.top & 1;
        area.left &= ~1;
        area.top &= ~1;
    }
    const bool blend = !first_ && opaqueChanges(canvas, area);
    first_ = false;
    const bool givesBack = control.disposal == DISPOSE_TO_BACKGROUND || control.disposal == DISPOSE_TO_PREVIOUS;
    disposed_ = givesBack ? own : PixelRect{};
    AnimationFrame out;
    out.area = area;
    out.row = [&](int32_t y, uint8_t *rgba) { pictureRow(canvas, area, blend, y, rgba); };
    out.blend = blend;
    out.delayCs = settings_.rawDelays ? control.delay : playedDelayCs(control.delay);
    if (!encoder_->addFrame(out)) return false;
    keepShown(canvas, area);
    return true;
}

std::string animationPath(const std::string &outDir, const std::string &stem, AnimationFormat format) {
    const char *extension = format == AnimationFormat::Apng ? ".png" : ".webp";
    return (std::filesystem::path(outDir) / (stem + extension)).string();
}

} // namespace qxtool
