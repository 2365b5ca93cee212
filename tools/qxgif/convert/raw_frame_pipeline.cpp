// A plain frame goes straight from the reader into its PNG, row by row; an
// interlaced one is held whole when that is cheap, else read through four
// reader sources in step.
#include "raw_frame_pipeline.h"

#include <algorithm>
#include <vector>

#include "frame_png.h"

namespace qxtool {
namespace {

// Frames a PNG can hold: sizes above 0, a known depth, a palette, a row
// length that holds the row.
bool writable(const FrameInfo &f) {
    if (f.deliveredWidth <= 0 || f.deliveredHeight <= 0 || f.paletteEntries <= 0) return false;
    if (f.bitsPerPixel != 1 && f.bitsPerPixel != 4 && f.bitsPerPixel != 8) return false;
    return int64_t(f.rowBytes) * 8 >= int64_t(f.deliveredWidth) * f.bitsPerPixel;
}

// Straight into the frame's PNG: a plain frame's rows come in order.
class PngRows : public RowSink {
public:
    PngRows(PngWriter &png, RawFramePng &form) : png_(png), form_(form) {}
    void row(int32_t, const uint8_t *packed, bool) override { ok_ = ok_ && png_.writeRow(form_.row(packed)); }
    bool ok() const { return ok_; }

private:
    PngWriter &png_;
    RawFramePng &form_;
    bool ok_ = true;
};

// The whole frame, each row at its place: an interlaced frame's rows do not
// come in order.
class FrameBuffer : public RowSink {
public:
    explicit FrameBuffer(const FrameInfo &f) : rowBytes_(size_t(f.rowBytes)), packed_(rowBytes_ * size_t(f.deliveredHeight)) {}
    void row(int32_t number, const uint8_t *packed, bool) override {
        std::copy_n(packed, rowBytes_, packed_.begin() + std::ptrdiff_t(size_t(number) * rowBytes_));
    }
    const uint8_t *row(int32_t number) const { return packed_.data() + size_t(number) * rowBytes_; }

private:
    size_t rowBytes_;
    std::vector<uint8_t> packed_;
};

class ThumbnailRows : public RowSink {
public:
    ThumbnailRows(Thumbnail &thumbnail, const FrameInfo &f, int transparent)
        : thumbnail_(thumbnail), frame_(f), transparent_(transparent) {}
    void row(int32_t number, const uint8_t *packed, bool) override {
        thumbnail_.addIndexedRow(number, packed, frame_.bitsPerPixel, frame_.palette, transparent_);
    }

private:
    Thumbnail &thumbnail_;
    const FrameInfo &frame_;
    int transparent_;
};

} // namespace

bool RawFramePipeline::prepare() {
    plan_.decodeChosen();
    return true;
}

StepResult RawFramePipeline::decode(size_t item, size_t worker) {
    GifSession *session = inputs_.session(worker);
    FrameSlot &slot = slotOf(item);
    if (session == nullptr || !session->selectFrame(plan_.frameOf(item), slot.frame)) return StepResult::EndHere;
    startFrame(slot, worker);
    if (!writeFrame(worker, slot)) return StepResult::Stop;
    if (slot.skip == Skip::None) slot.problem = frameDataProblem(worker, slot);
    return StepResult::Go;
}

// False when nothing more of this file should be written.
bool RawFramePipeline::writeFrame(size_t worker, FrameSlot &slot) {
    WorkerState &state = inputs_.state(worker);
    GifSession &session = *state.session;
    const FrameInfo &frame = slot.frame;
    if (!writable(frame)) {
        slot.skip = Skip::Empty;
        return true;
    }
    if (settings_.maxFramePixels > 0 && frame.deliveredPixels() > settings_.maxFramePixels) {
        slot.skip = Skip::OverLimit;
        return true;
    }
    const FrameControl control = slot.control();
    RawFramePng form(frame, control.transparent, settings_.colour, settings_.compression);
    const std::string path = frameFile(frame.number);
    PngWriter png(parts_);
    if (!png.begin(path, form.header())) return cannotWrite(path, png);

    std::vector<RowSink *> sinks;
    PngRows direct(png, form);
    std::optional<FrameBuffer> buffer;
    const bool held = frame.interlaced && heldInterlaced(frame);
    if (held) sinks.push_back(&buffer.emplace(frame));
    else sinks.push_back(&direct);
    std::optional<ThumbnailRows> thumbnailRows;
    if (sheet_) {
        const ThumbnailSize size = thumbnailSize(sheet_.layout(), frame.deliveredWidth, frame.deliveredHeight);
        slot.thumbnail.emplace(frame.deliveredWidth, frame.deliveredHeight, size);
        sinks.push_back(&thumbnailRows.emplace(*slot.thumbnail, frame, control.transparent));
    }
    const auto rowDone = [this] { console_.rowDone(); };
    if (!frame.interlaced || held) {
        slot.report = pullRows(session, frame, sinks, rowDone, slot.dataPixels());
    } else if (!state.interlaced.pull(session, frame, sinks, rowDone, slot.report)) {
        return fail(state.interlaced.why());
    }
    bool written = direct.ok();
    for (int32_t y = 0; buffer && written && y < frame.deliveredHeight; ++y)
        written = png.writeRow(form.row(buffer->row(y)));
    if (!written || !png.finish()) return cannotWrite(path, png);
    keepWarnings(slot, path, png);
    return true;
}

// Cheap: within the reader's bound for a held frame and --max-memory.
bool RawFramePipeline::heldInterlaced(const FrameInfo &frame) const {
    const int64_t bytes = int64_t(frame.rowBytes) * frame.deliveredHeight;
    return bytes <= std::min(MAX_HELD_INTERLACED_BYTES, settings_.maxMemory);
}

} // namespace qxtool
