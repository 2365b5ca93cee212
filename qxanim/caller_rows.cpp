// Unpacking rows for the function, straight or from the held frame.
#include "caller_rows.h"

#include <algorithm>

#include "packed_pixel.h"

namespace qxanim::detail {
namespace {

// Each row unpacked to one index a pixel, then to the function.
class FunctionRows : public RowSink {
public:
    // Keeps references to the frame and the function, so both must outlive this object. A negative
    // width gives an empty row buffer.
    FunctionRows(const FrameInfo &frame, const RowFunction &function)
        : frame_(frame), function_(function), indexes_(size_t(std::max(frame.width, 0))) {}

    void row(int32_t number, const uint8_t *packed, bool missing) override {
        // Rows that still come after the function said stop are dropped here, so it is not called
        // again.
        if (stopped_ || number < 0 || number >= frame_.height) return; // a pad row is not the frame's
        if (missing) {
            // The buffer is reused from row to row: without the fill a missing row would show the
            // indexes of the one before it.
            std::fill(indexes_.begin(), indexes_.end(), 0);
        } else if (frame_.bitsPerPixel == 8) {
            std::copy_n(packed, indexes_.size(), indexes_.begin());
        } else {
            for (size_t x = 0; x < indexes_.size(); ++x) indexes_[x] = packedPixel(packed, frame_.bitsPerPixel, int64_t(x));
        }
        stopped_ = !function_(number, indexes_.data(), !missing);
        handed_ = number + 1;
    }
    bool done() const override { return stopped_; }
    // A stop at the last row is not early: with height 10, a stop at row 9 leaves handed_ at 10, a
    // stop at row 8 leaves it at 9. This relies on rows coming top to bottom.
    bool stoppedEarly() const { return stopped_ && handed_ < frame_.height; }

private:
    const FrameInfo &frame_;
    const RowFunction &function_;
    std::vector<uint8_t> indexes_;
    bool stopped_ = false;
    int32_t handed_ = 0;
};

// An interlaced frame's packed rows, each at its place, and which were missing.
class HeldRows : public RowSink {
public:
    explicit HeldRows(const FrameInfo &frame)
        : rowBytes_(size_t(frame.rowBytes)), packed_(rowBytes_ * size_t(frame.deliveredHeight)),
          missing_(size_t(frame.deliveredHeight), false) {}
    // Rows may come in any order, but `number` must lie within deliveredHeight, as nothing checks
    // it here. A missing row is copied too, so `packed` must hold rowBytes_ bytes even then.
    void row(int32_t number, const uint8_t *packed, bool missing) override {
        std::copy_n(packed, rowBytes_, packed_.begin() + std::ptrdiff_t(size_t(number) * rowBytes_));
        missing_[size_t(number)] = missing;
    }
    // `height` must not exceed the frame's deliveredHeight, the number of rows held.
    void handTo(RowSink &sink, int32_t height) const {
        for (int32_t y = 0; y < height && !sink.done(); ++y) sink.row(y, packed_.data() + size_t(y) * rowBytes_, missing_[size_t(y)]);
    }

private:
    size_t rowBytes_;
    std::vector<uint8_t> packed_;
    std::vector<bool> missing_;
};

} // namespace

RowsOutcome handRows(GifSession &session, InterlacedRows &interlaced, const FrameInfo &frame,
                     const BlockFrame *block, int64_t holdable, const RowFunction &function) {
    RowsOutcome outcome;
    FunctionRows rows(frame, function);
    const auto nothing = [] {};
    const int64_t dataPixels = pixelsTheDataCanMake(block);
    if (!frame.interlaced) {
        outcome.report = pullRows(session, frame, {&rows}, nothing, dataPixels);
    } else if (heldBytes(frame) <= holdable) {
        // The function sees its first row only after the whole pull, so its stop cuts short the
        // handing out, not the reading.
        HeldRows held(frame);
        outcome.report = pullRows(session, frame, {&held}, nothing, dataPixels);
        held.handTo(rows, frame.height);
    } else if (!interlaced.pull(session, frame, {&rows}, nothing, outcome.report)) {
        outcome.fault = interlaced.why();
    }
    outcome.stopped = rows.stoppedEarly();
    return outcome;
}

} // namespace qxanim::detail
