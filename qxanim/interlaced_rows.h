// An interlaced frame's rows top to bottom without holding the frame: the
// reader delivers them pass by pass, so four reader sources over the same
// file go through the frame in step, one per pass. Each is selected on the
// frame and keeps only its own pass's rows; display row y comes from the
// source of y's pass. Source p decodes the passes before its own too, so
// the four cost less than two decodes of the frame (1/8 + 2/8 + 4/8 + 8/8),
// and memory is a row per source; the first source then takes the rest of
// the frame, so that later frames are decoded as by a single source.
// A damaged frame whose codes reach into the table of the frame decoded
// before may show other pixels in passes 2-4 than a single source gives. A row that still holds the first pattern
// is pulled once more over the second by a checking source of its pass,
// opened only when needed, which goes through the frame in step as well.
#ifndef QXANIM_INTERLACED_ROWS_H
#define QXANIM_INTERLACED_ROWS_H

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "row_capture.h"
#include "gif_format.h"
#include "reader_run.h"

namespace qxanim::detail {

// Interlaced frames of up to this many bytes of rows are held whole and
// handed out in order, as one decode is quicker than the four sources'
// two; larger ones go through the sources, row by row.
constexpr int64_t MAX_HELD_INTERLACED_BYTES = int64_t(16) << 20;

class InterlacedRows {
public:
    InterlacedRows();
    ~InterlacedRows();

    // Pulls the rows of `frame`, the image object that `first`, the file's
    // session, just described, and hands them to every sink in rising
    // order, the missing ones as missing, until the sinks are done. The other sources are opened over
    // first's bytes when a frame first needs them, and kept for the file's
    // later frames: give the same `first` every time. False, with why(),
    // when another source could not be opened or selected on the frame.
    bool pull(GifSession &first, const FrameInfo &frame, const std::vector<RowSink *> &sinks,
              const std::function<void()> &rowDone, RowReport &report);
    const std::string &why() const { return why_; }

private:
    static constexpr int LANES = 2 * qxgif::INTERLACE_PASS_COUNT; // one per pass, then a checker per pass
    class Frame;
    // The session of lane `index`, opened when first asked for; null when it cannot be.
    GifSession *session(int index, GifSession &first);

    std::array<std::unique_ptr<GifSession>, LANES> others_; // lane 0 is first_
    std::string why_;
};

} // namespace qxanim::detail

#endif
