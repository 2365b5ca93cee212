// One frame taken from a reader session: selected, its rows pulled into a
// frame layer, its codes checked, and what it lost said in the tool's
// words. Every session decodes a frame the same way whatever it decoded
// before, so frames decoded on any thread, in any order, are the same.
#ifndef QXANIM_FRAME_DECODE_H
#define QXANIM_FRAME_DECODE_H

#include <cstdint>
#include <optional>
#include <string>

#include "code_check.h"
#include "frame_indexes.h"
#include "row_capture.h"
#include "block_walk.h"
#include "reader_run.h"

namespace qxanim::detail {


// A frame decoded onto the canvas, as one thread hands it to another.
struct DecodedFrame {
    FrameInfo frame;         // the reader's
    std::optional<BlockFrame> block; // the walk's, when it reached the frame
    FrameLayer layer;                // clipped to the canvas
    std::string damage;              // what the frame lost; empty when whole
    std::string fault;               // why it could not be decoded; empty when it was

    const BlockFrame *blockOrNull() const { return block ? &*block : nullptr; }
};

class FrameDecoder {
public:
    // `session` must outlive the decoder. Without `checkCodes` a frame's
    // codes are not judged: only its rows say what it lost.
    FrameDecoder(GifSession &session, bool checkCodes) : session_(session), checkCodes_(checkCodes) {}
    GifSession &session() { return session_; }

    // Selects frame `number`; false with `fault` in words.
    bool select(int32_t number, FrameInfo &frame, std::string &fault);
    // The rows of the frame just selected into `layer`, made for it: what
    // it lost, in words. A fault of the session is told by fault().
    std::string pull(const FrameInfo &frame, const BlockFrame *block, FrameLayer &layer);
    // What a frame whose rows were pulled lost, its codes checked here when asked.
    std::string damage(const FrameInfo &frame, const BlockFrame *block, const RowReport &rows);
    // A read error or a failed allocation of the session, in words; empty when none.
    std::string fault() const { return session_.fault(); }

    // Frame `number` onto a canvas of the size given, into `out`.
    void decode(int32_t number, const std::optional<BlockFrame> &block, int32_t canvasWidth, int32_t canvasHeight,
                DecodedFrame &out);

private:
    GifSession &session_;
    const bool checkCodes_;
    CodeChecker checker_;
};

} // namespace qxanim::detail

#endif
