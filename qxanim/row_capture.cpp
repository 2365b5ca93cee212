// Pulling a frame's rows over patterned buffers.
#include "row_capture.h"

#include <algorithm>
#include <cstring>

#include "gif_format.h"
#include "lzw_tables.h"

namespace qxanim::detail {
namespace {

using qxgif::INTERLACE_PASS_COUNT;
using qxgif::INTERLACE_PASSES;
// The first pattern's bytes lie in 0x01-0x7E, the second's are the same
// with the top bit set: neither is a pad row's fill (0x00 or 0xFF), and the
// two differ in every byte.
constexpr uint8_t SECOND_PATTERN_BIT = 0x80;
constexpr uint32_t PATTERN_MULTIPLIER = 2654435761u; // spreads the byte positions
constexpr uint32_t PATTERN_RANGE = 0x7E;
// A code takes at least the first code width: the minimum code size and
// one, when LZW can take that size; else at least a bit.
constexpr int MAX_MINIMUM_CODE_SIZE = 11;

// Calls of the row callback that the data can reach: rows are decoded in
// the order they come, so the data's pixels fill that many rows, one more
// for a part.
int64_t reachableCalls(const FrameInfo &f, int64_t dataPixels) {
    const int64_t all = int64_t(f.deliveredHeight) + EXTRA_ROW_CALLS;
    if (dataPixels == NO_PIXEL_BOUND) return all;
    return std::min(all, dataPixels / std::max(f.width, 1) + 1);
}

} // namespace

int64_t pixelsTheDataCanMake(const BlockFrame *block) {
    if (block == nullptr) return NO_PIXEL_BOUND;
    const int m = block->minimumCodeSize;
    const int64_t bitsPerCode = m >= 1 && m <= MAX_MINIMUM_CODE_SIZE ? m + 1 : 1;
    // No string is longer than the decoder's limit, and a row may be
    // finished from the pixels the decoder held from before.
    const int64_t codes = block->dataBytes * 8 / bitsPerCode;
    return (codes + 1) * int64_t(qxgif::lzw::LIMIT);
}

std::vector<uint8_t> rowPattern(size_t bytes, bool second) {
    std::vector<uint8_t> p(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        const uint32_t spread = (uint32_t(i) + 1) * PATTERN_MULTIPLIER;
        p[i] = uint8_t(1 + (spread >> 24) % PATTERN_RANGE);
        if (second) p[i] |= SECOND_PATTERN_BIT;
    }
    return p;
}

uint8_t padMask(const FrameInfo &f) {
    const int32_t columns = f.deliveredWidth - f.width;
    if (f.bitsPerPixel != 1 || columns <= 0 || columns >= 8) return 0;
    return uint8_t((1u << columns) - 1);
}

int passOf(int32_t row) {
    for (int p = 0; p < INTERLACE_PASS_COUNT; ++p)
        if (uint32_t(row) % INTERLACE_PASSES[p].step == INTERLACE_PASSES[p].firstRow) return p;
    return INTERLACE_PASS_COUNT - 1;
}

int64_t deliveryPosition(const FrameInfo &f, int32_t row) {
    if (!f.interlaced || row >= f.height) return row;
    int64_t before = 0;
    const int pass = passOf(row);
    for (int p = 0; p < pass; ++p) {
        const int64_t first = INTERLACE_PASSES[p].firstRow, step = INTERLACE_PASSES[p].step;
        if (first < f.height) before += (f.height - 1 - first) / step + 1;
    }
    return before + (row - int64_t(INTERLACE_PASSES[pass].firstRow)) / int64_t(INTERLACE_PASSES[pass].step);
}

bool sinksDone(const std::vector<RowSink *> &sinks) {
    return !sinks.empty() && std::all_of(sinks.begin(), sinks.end(), [](const RowSink *s) { return s->done(); });
}

bool untouchedRow(const uint8_t *row, const std::vector<uint8_t> &pattern, uint8_t padMask) {
    const size_t bytes = pattern.size();
    if (bytes == 0) return false;
    const size_t last = bytes - 1;
    return std::memcmp(row, pattern.data(), last) == 0 && ((row[last] ^ pattern[last]) & ~padMask) == 0;
}

namespace {

class Puller {
public:
    Puller(GifSession &session, const FrameInfo &frame, const std::vector<RowSink *> &sinks,
           const std::function<void()> &rowDone, int64_t dataPixels)
        : session_(session), frame_(frame), sinks_(sinks), rowDone_(rowDone), rowBytes_(size_t(frame.rowBytes)),
          height_(frame.deliveredHeight), first_(rowPattern(rowBytes_, false)), padMask_(padMask(frame)),
          reachable_(reachableCalls(frame, dataPixels)), seen_(size_t(height_), false), buffer_(rowBytes_),
          missingRow_(rowBytes_, 0) {}

    RowReport run() {
        int64_t call = 0;
        for (; call < reachable_; ++call) {
            std::memcpy(buffer_.data(), first_.data(), rowBytes_);
            const int32_t r = session_.readRow(buffer_.data());
            rowDone_();
            if (r < 0) break;
            take(r);
            if (sinksDone(sinks_)) return std::move(report_);
        }
        if (call == reachable_) takeUnreachable();
        resolvePending();
        for (size_t i = 0; i < padRows_.size(); ++i) emit(padRows_[i], padBytes_.data() + i * rowBytes_, false);
        emitNeverDelivered();
        // A plain frame's rows were handed on in order already.
        if (frame_.interlaced) {
            std::sort(report_.missing.begin(), report_.missing.end(), [this](int32_t a, int32_t b) {
                return deliveryPosition(frame_, a) < deliveryPosition(frame_, b);
            });
        }
        return std::move(report_);
    }

private:
    bool untouched(const uint8_t *row, const std::vector<uint8_t> &p) const { return untouchedRow(row, p, padMask_); }

    // The rows past what the data reaches are missing, and need no call;
    // but a padded frame's pad rows and pad columns are the reader's, so
    // there its rows are still taken, unlooked at.
    void takeUnreachable() {
        if (padMask_ == 0 && frame_.deliveredHeight == frame_.height) return;
        const int64_t calls = int64_t(height_) + EXTRA_ROW_CALLS;
        for (int64_t call = reachable_; call < calls; ++call) {
            const int32_t r = session_.readRow(buffer_.data());
            rowDone_();
            if (r < 0) break;
            if (r >= frame_.height) take(r);
            else if (rowBytes_ > 0) unreachableLast_ = buffer_[rowBytes_ - 1];
        }
    }

    void take(int32_t r) {
        if (r >= height_ || seen_[size_t(r)]) return; // not a row of this frame, or one seen already
        if (!frame_.interlaced && r < nextPlain_) return;
        seen_[size_t(r)] = true;
        if (r >= frame_.height) {
            // A pad row is the reader's fill whether or not the data ran
            // out: it says nothing of the rows before it, so it waits.
            padRows_.push_back(r);
            padBytes_.insert(padBytes_.end(), buffer_.begin(), buffer_.end());
            return;
        }
        if (untouched(buffer_.data(), first_)) {
            pending_.push_back(r);
            pendingLast_.push_back(buffer_[rowBytes_ - 1]);
            return;
        }
        flushPendingAsWritten();
        emit(r, buffer_.data(), false);
    }

    void emit(int32_t r, const uint8_t *row, bool missing) {
        if (!frame_.interlaced) {
            while (nextPlain_ < r) emitMissing(nextPlain_, unreachableLast_); // rows not taken
            nextPlain_ = r + 1;
        }
        if (sinksDone(sinks_)) return;
        if (missing) report_.missing.push_back(r);
        for (RowSink *sink : sinks_) sink->row(r, row, missing);
    }

    // The missing row stays 0 but for its pad columns: the sinks only read it.
    void emitMissing(int32_t r, uint8_t lastByte) {
        seen_[size_t(r)] = true;
        if (rowBytes_ > 0) missingRow_[rowBytes_ - 1] = uint8_t(lastByte & padMask_);
        emit(r, missingRow_.data(), true);
    }

    // Rows that looked unwritten, but a later row was written: the data went
    // on past them, so they hold the picture, which equals the pattern.
    void flushPendingAsWritten() {
        for (size_t i = 0; i < pending_.size(); ++i) emitWrittenPattern(pending_[i], pendingLast_[i]);
        pending_.clear();
        pendingLast_.clear();
    }

    void emitWrittenPattern(int32_t r, uint8_t lastByte) {
        std::vector<uint8_t> row = first_;
        if (rowBytes_ > 0) row[rowBytes_ - 1] = lastByte;
        emit(r, row.data(), false);
    }

    // The frame's last rows looked unwritten: pulled again over the second
    // pattern, those that hold it too are missing.
    void resolvePending() {
        if (pending_.empty()) return;
        std::vector<bool> stillUntouched(size_t(height_), false);
        bool again = session_.restartFrame();
        if (again) {
            std::vector<bool> wanted(size_t(height_), false);
            for (int32_t r : pending_) wanted[size_t(r)] = true;
            const std::vector<uint8_t> second = rowPattern(rowBytes_, true);
            for (int64_t call = 0; call < reachable_; ++call) {
                std::memcpy(buffer_.data(), second.data(), rowBytes_);
                const int32_t r = session_.readRow(buffer_.data());
                if (r < 0) break;
                if (r < height_ && wanted[size_t(r)]) stillUntouched[size_t(r)] = untouched(buffer_.data(), second);
            }
        }
        for (size_t i = 0; i < pending_.size(); ++i) {
            const int32_t r = pending_[i];
            // Without a second look the row counts as missing: better said than hidden.
            if (!again || stillUntouched[size_t(r)]) emitMissing(r, pendingLast_[i]);
            else emitWrittenPattern(r, pendingLast_[i]);
        }
        pending_.clear();
        pendingLast_.clear();
    }

    void emitNeverDelivered() {
        for (int32_t r = 0; r < height_; ++r)
            if (!seen_[size_t(r)]) emitMissing(r, unreachableLast_);
    }

    GifSession &session_;
    const FrameInfo &frame_;
    const std::vector<RowSink *> &sinks_;
    const std::function<void()> &rowDone_;
    const size_t rowBytes_;
    const int32_t height_;
    const std::vector<uint8_t> first_;
    const uint8_t padMask_;
    const int64_t reachable_; // calls the frame's data can reach
    uint8_t unreachableLast_ = 0; // the last byte the reader left in a row past them
    std::vector<bool> seen_;
    std::vector<uint8_t> buffer_, missingRow_;
    std::vector<int32_t> pending_;     // rows that looked unwritten, in delivery order
    std::vector<int32_t> padRows_;     // pad rows delivered, handed on after the frame's own
    std::vector<uint8_t> padBytes_;
    std::vector<uint8_t> pendingLast_; // their last bytes, pad columns and all
    int32_t nextPlain_ = 0;            // a plain frame's next row to hand on
    RowReport report_;
};

std::string rowsWord(size_t n) { return n == 1 ? " row" : " rows"; }

} // namespace

RowReport pullRows(GifSession &session, const FrameInfo &frame, const std::vector<RowSink *> &sinks,
                   const std::function<void()> &rowDone, int64_t dataPixels) {
    if (frame.rowBytes <= 0 || frame.deliveredHeight <= 0) return {};
    return Puller(session, frame, sinks, rowDone, dataPixels).run();
}

std::string missingRowsText(const FrameInfo &frame, const std::vector<int32_t> &missing) {
    if (missing.empty()) return "";
    const size_t n = missing.size();
    const int32_t first = missing.front();
    const bool tail = std::is_sorted(missing.begin(), missing.end()) &&
                      missing.back() - first + 1 == int32_t(n) && missing.back() == frame.height - 1;
    if (!frame.interlaced && tail) {
        return n == 1 ? "row " + std::to_string(first) + " is missing"
                      : "rows from " + std::to_string(first) + " on are missing";
    }
    std::string text = std::to_string(n) + " of " + std::to_string(frame.deliveredHeight) + rowsWord(size_t(frame.deliveredHeight)) +
                       (n == 1 ? " is" : " are") + " missing";
    if (frame.interlaced && first < frame.height)
        text += " (interlaced: from row " + std::to_string(first) + " of pass " + std::to_string(passOf(first) + 1) + " on)";
    return text;
}

} // namespace qxanim::detail
