// The rows of one frame as the host receives them, with the rows the reader
// left unwritten told apart from the rows it wrote. The reader says only a
// row's number, whether or not its data still covered the row; the host
// sees the difference in its own row buffer, which it fills with a pattern
// before each call: a row still holding the pattern was not written. A row
// of the picture could hold the pattern too, so rows that look unwritten
// at the end of the frame are pulled once more over a second pattern that
// differs from the first in every byte: a row that holds both was written.
#ifndef QXANIM_ROW_CAPTURE_H
#define QXANIM_ROW_CAPTURE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reader_run.h"

namespace qxanim::detail {

class RowSink {
public:
    virtual ~RowSink() = default;
    // Row `number` of the delivered frame, rowBytes bytes. A missing row is
    // index 0 but for any pad columns the reader set.
    virtual void row(int32_t number, const uint8_t *packed, bool missing) = 0;
    // True once the sink wants no more rows: the pull ends there, without
    // decoding the rest of the frame.
    virtual bool done() const { return false; }
};

// Every sink is done (and there is one).
bool sinksDone(const std::vector<RowSink *> &sinks);

struct RowReport {
    std::vector<int32_t> missing; // row numbers, in the order the reader would have delivered them
};

// Pulls every delivered row of `frame` from `session`, until the sinks are
// done, and hands each to every sink once: a plain frame's rows in rising order, as they arrive,
// so nothing needs to hold the frame; an interlaced frame's rows in the
// order the reader delivers them, the missing ones last. `rowDone` is
// called after each call of the row callback.
// Rows beyond what `dataPixels` pixels can reach (NO_PIXEL_BOUND: any)
// are missing without a call: a file may declare frames far larger than
// its data, and only the reader's rows of the data cost a call.
constexpr int64_t NO_PIXEL_BOUND = -1;
RowReport pullRows(GifSession &session, const FrameInfo &frame, const std::vector<RowSink *> &sinks,
                   const std::function<void()> &rowDone, int64_t dataPixels = NO_PIXEL_BOUND);

// The most pixels a frame's image data can make, or NO_PIXEL_BOUND
// without its block.
int64_t pixelsTheDataCanMake(const BlockFrame *block);

// Row callback calls beyond the frame's height before the host gives up.
constexpr int64_t EXTRA_ROW_CALLS = 16;

// The patterns a row buffer is filled with before a call of the row
// callback: the first, or the second, which differs from it in every byte.
std::vector<uint8_t> rowPattern(size_t bytes, bool second);
// The pad columns of a padded two-colour frame are the low bits of its
// rows' last byte, which the reader sets on every row, written or not.
uint8_t padMask(const FrameInfo &frame);
// True when `row` still holds `pattern`, but for the pad columns.
bool untouchedRow(const uint8_t *row, const std::vector<uint8_t> &pattern, uint8_t padMask);
// The interlace pass of a frame row, from 0.
int passOf(int32_t row);
// A row's place in the order the reader delivers the frame's rows.
int64_t deliveryPosition(const FrameInfo &frame, int32_t row);

// Where the rows of a frame were lost, for a message: "rows from R on are
// missing", or, for an interlaced frame, how many and from which pass.
std::string missingRowsText(const FrameInfo &frame, const std::vector<int32_t> &missing);

} // namespace qxanim::detail

#endif
