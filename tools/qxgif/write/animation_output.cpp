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
    // The screen as shown, what a frame covered before it where the
    // format gives that back, and the encoder's work.
    const int64_t copies = encoder_->disposes(FrameDisposal::Previous) ? 2 : 1;
    return width * height * int64_t(RGBA_BYTES) * copies + encoder_->heldBytes(width, height);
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

// What the player would show at (x, y) once the last frame is disposed of.
const uint8_t *AnimationOutput::shownPixel(int32_t x, int32_t y, FrameDisposal disposal) const {
    static const uint8_t transparent[RGBA_BYTES] = {};
    const bool inLast = x >= last_.left && x < last_.left + last_.width && y >= last_.top && y < last_.top + last_.height;
    if (inLast && disposal == FrameDisposal::Background) return transparent;
    if (inLast && disposal == FrameDisposal::Previous)
        return before_.data() + (size_t(y - last_.top) * size_t(last_.width) + size_t(x - last_.left)) * RGBA_BYTES;
    return shown_.data() + (size_t(y) * size_t(screen_.width) + size_t(x)) * RGBA_BYTES;
}

// The pixels within `region` that differ from what the player would show
// after `disposal` of the last frame.
AnimationOutput::Change AnimationOutput::changes(const ScreenCanvas &canvas, const PixelRect &region,
                                                 FrameDisposal disposal) const {
    int32_t left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
    bool opaque = true;
    for (int32_t y = region.top; y < region.top + region.height; ++y) {
        const uint8_t *now = canvas.row(y);
        for (int32_t x = region.left; x < region.left + region.width; ++x) {
            const uint8_t *pixel = now + size_t(x) * RGBA_BYTES;
            if (std::memcmp(pixel, shownPixel(x, y, disposal), RGBA_BYTES) == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
            opaque = opaque && pixel[3] == OPAQUE;
        }
    }
    Change c;
    c.opaque = opaque;
    if (right >= 0) c.area = PixelRect{left, top, right - left + 1, bottom - top + 1};
    return c;
}

// The disposal of the last frame that leaves the smallest rectangle to
// draw (one that can be drawn over before one that cannot, then None,
// Background, Previous), and that rectangle's change.
FrameDisposal AnimationOutput::bestDisposal(const ScreenCanvas &canvas, const PixelRect &candidates, Change &change) const {
    const auto cost = [](const Change &c) { return std::pair<int64_t, bool>(int64_t(c.area.width) * c.area.height, !c.opaque); };
    FrameDisposal best = FrameDisposal::None;
    change = changes(canvas, candidates, best);
    for (const FrameDisposal d : {FrameDisposal::Background, FrameDisposal::Previous}) {
        if (!encoder_->disposes(d)) continue;
        // A disposal changes what shows in the last frame's rectangle only.
        const Change c = changes(canvas, unite(candidates, last_), d);
        if (cost(c) < cost(change)) best = d, change = c;
    }
    return best;
}

// What the player shows once the last frame is disposed of.
void AnimationOutput::dispose(FrameDisposal disposal) {
    for (int32_t y = last_.top; y < last_.top + last_.height; ++y) {
        uint8_t *row = shown_.data() + (size_t(y) * size_t(screen_.width) + size_t(last_.left)) * RGBA_BYTES;
        const size_t bytes = size_t(last_.width) * RGBA_BYTES;
        if (disposal == FrameDisposal::Background) std::memset(row, 0, bytes);
        else std::memcpy(row, before_.data() + size_t(y - last_.top) * bytes, bytes);
    }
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

// What the player shows in `area` before the frame drawn there, for its
// disposal to Previous.
void AnimationOutput::keepBefore(const PixelRect &area) {
    const size_t rowBytes = size_t(area.width) * RGBA_BYTES;
    before_.resize(rowBytes * size_t(area.height));
    for (int32_t y = 0; y < area.height; ++y) {
        const uint8_t *was = shown_.data() + (size_t(area.top + y) * size_t(screen_.width) + size_t(area.left)) * RGBA_BYTES;
        std::memcpy(before_.data() + size_t(y) * rowBytes, was, rowBytes);
    }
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
    // Only the frame's own area and the one the GIF's frame before gave
    // back can differ from the screen before.
    const PixelRect own = intersect(screen_, PixelRect{frame.left, frame.top, frame.width, frame.height});
    Change change;
    change.area = screen_;
    if (!first_) {
        const FrameDisposal disposal = bestDisposal(canvas, unite(disposed_, own), change);
        if (disposal != FrameDisposal::None) {
            if (!encoder_->disposeLast(disposal)) return false;
            dispose(disposal);
        }
    }
    PixelRect area = change.area;
    // A frame that changes nothing still shows, for its delay: one pixel
    // drawn over with nothing.
    if (area.empty()) area = PixelRect{0, 0, 1, 1};
    if (!first_ && encoder_->evenOffsets()) {
        area.width += area.left & 1;
        area.height += area.top & 1;
        area.left &= ~1;
        area.top &= ~1;
    }
    const bool blendable = !first_ && change.opaque;
    first_ = false;
    const bool givesBack = control.disposal == DISPOSE_TO_BACKGROUND || control.disposal == DISPOSE_TO_PREVIOUS;
    disposed_ = givesBack ? own : PixelRect{};
    AnimationFrame out;
    out.area = area;
    out.row = [&](int32_t y, uint8_t *rgba) { pictureRow(canvas, area, false, y, rgba); };
    if (blendable) out.blendedRow = [&](int32_t y, uint8_t *rgba) { pictureRow(canvas, area, true, y, rgba); };
    out.screen = screen_;
    out.screenRow = [&](int32_t y, uint8_t *rgba) { pictureRow(canvas, screen_, false, y, rgba); };
    out.delayCs = settings_.rawDelays ? control.delay : playedDelayCs(control.delay);
    if (!encoder_->addFrame(out)) return false;
    last_ = encoder_->lastArea();
    if (encoder_->disposes(FrameDisposal::Previous)) keepBefore(last_);
    keepShown(canvas, last_);
    return true;
}

std::string animationPath(const std::string &outDir, const std::string &stem, AnimationFormat format) {
    const char *extension = format == AnimationFormat::Apng ? ".png" : ".webp";
    return (std::filesystem::path(outDir) / (stem + extension)).string();
}

} // namespace qxtool
