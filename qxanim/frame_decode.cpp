// Selecting, pulling and judging one frame.
#include "frame_decode.h"

#include "frame_damage.h"

namespace qxanim::detail {

bool FrameDecoder::select(int32_t number, FrameInfo &frame, std::string &fault) {
    if (session_.selectFrame(number, frame)) return true;
    fault = "frame " + std::to_string(number) + " could not be selected";
    // The session's reason is added only when it has one, so the line never ends in a bare colon.
    const std::string why = session_.fault();
    if (!why.empty()) fault += ": " + why;
    return false;
}

std::string FrameDecoder::pull(const FrameInfo &frame, const BlockFrame *block, FrameLayer &layer) {
    const RowReport rows = pullRows(session_, frame, {&layer}, [] {}, pixelsTheDataCanMake(block));
    return damage(frame, block, rows);
}

std::string FrameDecoder::damage(const FrameInfo &frame, const BlockFrame *block, const RowReport &rows) {
    // Either condition failing leaves a CodeCheck without a fault, and the line then speaks of
    // rows and code size only.
    const bool check = checkCodes_ && block != nullptr;
    const CodeCheck codes = check ? checker_.check(session_.input(), frame, *block) : CodeCheck{};
    return frameDataProblem(frame, block, rows, codes);
}

void FrameDecoder::decode(int32_t number, const std::optional<BlockFrame> &block, int32_t canvasWidth,
                          int32_t canvasHeight, DecodedFrame &out) {
    out.block = block;
    // `out` may hold an earlier frame, so its texts are emptied before select() can return early.
    // The layer is not reset on that path, so `fault` has to be looked at before `layer` is used.
    out.damage.clear();
    out.fault.clear();
    if (!select(number, out.frame, out.fault)) return;
    out.layer.make(out.frame, canvasWidth, canvasHeight);
    out.damage = pull(out.frame, out.blockOrNull(), out.layer);
    // Asked after the pull, because a read error can arise while the rows are coming; `damage` may
    // then be filled as well.
    out.fault = fault();
}

} // namespace qxanim::detail
