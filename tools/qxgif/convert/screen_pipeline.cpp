// The canvas and the frames drawn on it.
#include "screen_pipeline.h"

#include <algorithm>
#include <cstdint>

#include "block_walk.h"

namespace qxtool {
namespace {

// Bytes of frames in flight beyond the first: each holds its frame's
// pixels, and a copy of the screen for its PNG when it has one.
constexpr size_t IN_FLIGHT_BYTES = size_t(32) << 20;
constexpr int RGBA_BYTES = 4;
// The most one vector can hold, and so the address space of a 32-bit
// process: a screen's bytes beyond it would wrap in size_t.
constexpr int64_t MAX_HELD_BYTES = int64_t(PTRDIFF_MAX);
constexpr int ADDRESS_BITS = int(sizeof(void *) * 8);
constexpr int LAYER_BYTES = 1; // a decoded frame's index per pixel of the screen

// Bytes as --max-memory takes them: 512M, 3G, 1536K, or plain bytes.
std::string memoryText(int64_t bytes) {
    const char *const units[] = {"G", "M", "K"};
    const int shifts[] = {30, 20, 10};
    for (int i = 0; i < 3; ++i) {
        const int64_t unit = int64_t(1) << shifts[i];
        if (bytes % unit == 0) return std::to_string(bytes / unit) + units[i];
    }
    // Not a whole number of kibibytes: rounded up to one.
    if (bytes > (int64_t(1) << 20)) return std::to_string((bytes + (int64_t(1) << 20) - 1) >> 20) + "M";
    return std::to_string(bytes);
}

std::string sizeText(int64_t width, int64_t height) { return std::to_string(width) + " x " + std::to_string(height); }

} // namespace

// The frames from the last one before those asked for that paints the
// whole screen.
bool ScreenPipeline::prepare() {
    if (!makeCanvas(screen_)) return false;
    const FrameChoice &choice = plan_.choice();
    plan_.decodeDrawnFrom(choice.count() == 0 ? 1 : firstToDraw(choice.ranges.front().first));
    return begin();
}

size_t ScreenPipeline::window(size_t threads) {
    const size_t perFrame = size_t(canvas_->width()) * size_t(canvas_->height()) * bytesPerPixelInFlight();
    return std::clamp<size_t>(IN_FLIGHT_BYTES / perFrame, 1, Conversion::window(threads));
}

void ScreenPipeline::largestFrame(int64_t &width, int64_t &height) const {
    width = canvas_->width();
    height = canvas_->height();
}

StepResult ScreenPipeline::decode(size_t item, size_t worker) {
    GifSession *session = inputs_.session(worker);
    FrameSlot &slot = slotOf(item);
    if (session == nullptr || !session->selectFrame(plan_.frameOf(item), slot.frame)) return StepResult::EndHere;
    startFrame(slot, worker);
    slot.layer.make(slot.frame, canvas_->width(), canvas_->height());
    slot.report = pullRows(*session, slot.frame, {&slot.layer}, [this] { console_.rowDone(); }, slot.dataPixels());
    slot.problem = frameDataProblem(worker, slot);
    slot.paintsAll = paintsWholeScreen(slot.layer, slot.control().transparent, canvas_->width(), canvas_->height());
    return StepResult::Go;
}

StepResult ScreenPipeline::compose(size_t item) {
    FrameSlot &slot = slotOf(item);
    const FrameControl control = slot.control();
    canvas_->beginFrame(control);
    canvas_->draw(slot.layer, control.transparent);
    const bool written = !plan_.isWritten(item) || drawn(slot, control);
    canvas_->dispose(slot.frame, control);
    return written ? StepResult::Go : StepResult::Stop;
}

// The canvas (canvasSize: the screen, or the frames' extent when the
// screen has no pixels). Held only within --max-memory, with every copy of
// its size: the screen kept for a disposal to previous, a decoded frame's
// indexes, and what the output holds. Refused before anything is allocated.
bool ScreenPipeline::makeCanvas(const Screen &screen) {
    const CanvasSize size = canvasSize(screen.width, screen.height, walked_.right, walked_.bottom);
    const int64_t width = size.width, height = size.height;
    const bool restores = walked_.restores;
    if (width <= 0 || height <= 0) return fail("neither the logical screen nor its frames have pixels: nothing to coalesce");
    const std::string refusal = sizeRefusal(width, height);
    if (!refusal.empty()) return fail(refusal);
    const int64_t bytes = width * height * (RGBA_BYTES * (restores ? 2 : 1) + LAYER_BYTES) + heldBytes(width, height);
    if (bytes > settings_.maxMemory) {
        return fail("the coalesced screen of " + sizeText(width, height) + " pixels needs " + memoryText(bytes) +
                    ", more than --max-memory " + memoryText(settings_.maxMemory) +
                    "; not converted (a larger --max-memory lets it through)");
    }
    if (bytes > MAX_HELD_BYTES) {
        return fail("the coalesced screen of " + sizeText(width, height) + " pixels needs " + memoryText(bytes) +
                    ", more than a " + std::to_string(ADDRESS_BITS) + "-bit process can hold; not converted");
    }
    if (width != screen.width || height != screen.height) {
        console_.message(file_ + ": note: the logical screen of " + sizeText(screen.width, screen.height) +
                         " pixels does not show every frame; frames are coalesced on " + sizeText(width, height) +
                         ", the frames' extent");
    }
    canvas_.emplace(int32_t(width), int32_t(height));
    return true;
}

// The latest frame up to `wanted` after which the screen is the same
// whatever came before. The walk names candidates; only its pixels tell
// whether one did paint every pixel, so each is decoded to see, the latest
// first.
int32_t ScreenPipeline::firstToDraw(int32_t wanted) {
    GifSession &session = inputs_.first();
    GifBlockWalk walk(session.input(), session.repair(), BlockTexts::Drop);
    for (const StartCandidate &c : startCandidates(walk, canvas_->width(), canvas_->height(), wanted)) {
        FrameInfo frame;
        if (!session.selectFrame(c.number, frame)) continue;
        countDecoded();
        FrameLayer layer;
        layer.make(frame, canvas_->width(), canvas_->height());
        pullRows(session, frame, {&layer}, [] {}, pixelsTheDataCanMake(&c.block));
        if (paintsWholeScreen(layer, c.block.control.transparent, canvas_->width(), canvas_->height())) return c.number;
    }
    return 1;
}

} // namespace qxtool
