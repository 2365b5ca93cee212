// Coalesced frames, each to its PNG.
#include "coalesced_frame_pipeline.h"

#include "frame_png.h"

namespace qxtool {
namespace {

constexpr size_t RGBA_BYTES = 4;

} // namespace

size_t CoalescedFramePipeline::window(size_t threads) {
    const size_t window = ScreenPipeline::window(threads);
    direct_ = window == 1;
    return window;
}

// A copy of the screen for its PNG, and the frame's indexes.
size_t CoalescedFramePipeline::bytesPerPixelInFlight() const { return RGBA_BYTES + 1; }

bool CoalescedFramePipeline::drawn(FrameSlot &slot, const FrameControl &) {
    if (direct_) return writeScreen(slot, *canvas_);
    if (!slot.paintsAll) slot.screen.copyPixels(*canvas_);
    return true;
}

StepResult CoalescedFramePipeline::encode(size_t item) {
    if (direct_ || !plan_.isWritten(item)) return StepResult::Go;
    FrameSlot &slot = slotOf(item);
    // A frame that paints every pixel is the screen after it: drawn here,
    // on this thread, in place of a copy made in frame order.
    if (slot.paintsAll) slot.screen.drawAlone(slot.layer, slot.control().transparent, canvas_->width(), canvas_->height());
    return writeScreen(slot, slot.screen) ? StepResult::Go : StepResult::Stop;
}

// The screen after a frame: the screen itself, or a copy of it.
bool CoalescedFramePipeline::writeScreen(FrameSlot &slot, const ScreenCanvas &screen) {
    CanvasPng form(screen, settings_.colour, settings_.compression);
    if (form.refused()) {
        slot.skip = Skip::TooColourful;
        return true;
    }
    const std::string path = frameFile(slot.frame.number);
    const PngHeader &header = form.header();
    PngWriter png(parts_);
    if (!png.begin(path, header)) return cannotWrite(path, png);
    if (sheet_) slot.thumbnail.emplace(header.width, header.height, thumbnailSize(sheet_.layout(), header.width, header.height));
    for (int32_t y = 0; y < header.height; ++y) {
        if (!png.writeRow(form.row(y))) return cannotWrite(path, png);
        if (slot.thumbnail) slot.thumbnail->addRgbaRow(y, screen.row(y));
    }
    if (!png.finish()) return cannotWrite(path, png);
    keepWarnings(slot, path, png);
    return true;
}

} // namespace qxtool
