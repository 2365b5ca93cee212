// Four reader sources in step over an interlaced frame.
#include "interlaced_rows.h"

#include <algorithm>
#include <cstring>

namespace qxanim::detail {
namespace {

using qxgif::INTERLACE_PASS_COUNT;
using qxgif::INTERLACE_PASSES;

constexpr int32_t NO_ROW = -1;

// The last pass that holds rows of the frame: its source goes on to the
// pad rows below the frame.
int lastPass(int32_t height) {
    int last = 0;
    for (int p = 0; p < INTERLACE_PASS_COUNT; ++p)
        if (int64_t(INTERLACE_PASSES[p].firstRow) < height) last = p;
    return last;
}

bool sameLayout(const FrameInfo &a, const FrameInfo &b) {
    return a.rowBytes == b.rowBytes && a.deliveredHeight == b.deliveredHeight && a.height == b.height &&
           a.interlaced == b.interlaced;
}

// One source's walk through the frame: the rows it was asked for come in
// rising order, which is the order it delivers the rows of its pass.
struct Lane {
    GifSession *session = nullptr;
    std::vector<uint8_t> buffer;
    int32_t held = NO_ROW; // a row delivered beyond the one asked for, kept in buffer
    bool ended = false;
    int64_t callsLeft = 0;
};

} // namespace

class InterlacedRows::Frame {
public:
    Frame(InterlacedRows &owner, GifSession &first, const FrameInfo &frame)
        : owner_(owner), first_(first), frame_(frame), rowBytes_(size_t(frame.rowBytes)), padMask_(padMask(frame)),
          firstPattern_(rowPattern(rowBytes_, false)), secondPattern_(rowPattern(rowBytes_, true)), missingRow_(rowBytes_, 0) {}

    bool run(const std::vector<RowSink *> &sinks, const std::function<void()> &rowDone, RowReport &report) {
        const int last = lastPass(frame_.height);
        for (int32_t y = 0; y < frame_.deliveredHeight; ++y) {
            const int pass = y < frame_.height ? passOf(y) : last;
            Lane *source = lane(pass);
            if (source == nullptr) return false;
            const bool delivered = pull(*source, y, firstPattern_);
            bool missing = !delivered;
            if (delivered && untouchedRow(source->buffer.data(), firstPattern_, padMask_)) {
                Lane *checker = lane(INTERLACE_PASS_COUNT + pass);
                if (checker == nullptr) return false;
                // Written rows hold the picture, which cannot equal both patterns.
                missing = !pull(*checker, y, secondPattern_) || untouchedRow(checker->buffer.data(), secondPattern_, padMask_);
            }
            const uint8_t *row = source->buffer.data();
            if (missing) {
                std::fill(missingRow_.begin(), missingRow_.end(), 0);
                if (delivered && rowBytes_ > 0) missingRow_[rowBytes_ - 1] = uint8_t(source->buffer[rowBytes_ - 1] & padMask_);
                row = missingRow_.data();
                report.missing.push_back(y);
            }
            for (RowSink *sink : sinks) sink->row(y, row, missing);
            rowDone();
            if (sinksDone(sinks)) break; // the rest of the frame is not decoded
        }
        if (!sinksDone(sinks)) drain(lanes_[0]);
        std::sort(report.missing.begin(), report.missing.end(), [this](int32_t a, int32_t b) {
            return deliveryPosition(frame_, a) < deliveryPosition(frame_, b);
        });
        return true;
    }

private:
    // Lane `index`, selected on the frame when first asked for.
    Lane *lane(int index) {
        Lane &l = lanes_[size_t(index)];
        if (l.session != nullptr) return &l;
        GifSession *session = owner_.session(index, first_);
        if (session == nullptr) return nullptr;
        FrameInfo again;
        if (index > 0 && (!session->selectFrame(frame_.number, again) || !sameLayout(again, frame_))) {
            owner_.why_ = "frame " + std::to_string(frame_.number) +
                          ": a further reader source over the file could not take the frame for its interlaced rows";
            const std::string fault = session->fault();
            if (!fault.empty()) owner_.why_ += ": " + fault;
            return nullptr;
        }
        l.session = session;
        l.buffer.resize(rowBytes_);
        l.callsLeft = int64_t(frame_.deliveredHeight) + EXTRA_ROW_CALLS;
        return &l;
    }

    // The first source takes the rest of the frame, as if it alone had
    // delivered it: a damaged frame's codes may reach into the table the
    // frame before left, so what later frames show stays as a single
    // source gives it.
    void drain(Lane &lane) {
        while (lane.session != nullptr && !lane.ended && lane.callsLeft > 0) {
            --lane.callsLeft;
            if (lane.session->readRow(lane.buffer.data()) < 0) lane.ended = true;
        }
    }

    // Row y into the lane's buffer, delivered over `pattern`; false when
    // the source does not deliver it.
    bool pull(Lane &lane, int32_t y, const std::vector<uint8_t> &pattern) {
        if (lane.held == y) {
            lane.held = NO_ROW;
            return true;
        }
        if (lane.held != NO_ROW && deliveryPosition(frame_, lane.held) > deliveryPosition(frame_, y)) return false;
        return drop(lane, y, pattern);
    }

    // Pulls rows, dropping those before y, until y comes; a row beyond it
    // is held for a later call.
    bool drop(Lane &lane, int32_t y, const std::vector<uint8_t> &pattern) {
        lane.held = NO_ROW;
        const int64_t wanted = deliveryPosition(frame_, y);
        while (!lane.ended && lane.callsLeft > 0) {
            std::memcpy(lane.buffer.data(), pattern.data(), rowBytes_);
            const int32_t r = lane.session->readRow(lane.buffer.data());
            --lane.callsLeft;
            if (r < 0) lane.ended = true;
            else if (r == y) return true;
            else if (r < frame_.deliveredHeight && deliveryPosition(frame_, r) > wanted) {
                lane.held = r;
                return false;
            }
        }
        return false;
    }

    InterlacedRows &owner_;
    GifSession &first_;
    const FrameInfo &frame_;
    const size_t rowBytes_;
    const uint8_t padMask_;
    const std::vector<uint8_t> firstPattern_, secondPattern_;
    std::vector<uint8_t> missingRow_;
    std::array<Lane, LANES> lanes_;
};

InterlacedRows::InterlacedRows() = default;
InterlacedRows::~InterlacedRows() = default;

GifSession *InterlacedRows::session(int index, GifSession &first) {
    if (index == 0) return &first;
    std::unique_ptr<GifSession> &s = others_[size_t(index)];
    if (!s) s = std::make_unique<GifSession>(GifSession::SameBytes{}, first);
    if (!s->opened()) {
        why_ = "a further reader source over the file, for its interlaced rows, could not be opened: " +
               s->refusalReason();
        return nullptr;
    }
    return s.get();
}

bool InterlacedRows::pull(GifSession &first, const FrameInfo &frame, const std::vector<RowSink *> &sinks,
                          const std::function<void()> &rowDone, RowReport &report) {
    why_.clear();
    report = RowReport{};
    if (frame.rowBytes <= 0 || frame.deliveredHeight <= 0) return true;
    return Frame(*this, first, frame).run(sinks, rowDone, report);
}

} // namespace qxanim::detail
