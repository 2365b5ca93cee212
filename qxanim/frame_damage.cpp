// The frame's line: what is wrong with its codes first, then which rows are
// missing and why.
#include "frame_damage.h"

namespace qxanim::detail {
namespace {

bool invalidCodeSize(const BlockFrame *block) {
    // A negative size is not reported as invalid; such a frame is judged by its codes and rows
    // alone.
    return block != nullptr && block->minimumCodeSize >= 0 && !validMinimumCodeSize(block->minimumCodeSize);
}

std::string faultText(const CodeCheck &codes) {
    std::string where = " in row " + std::to_string(codes.row);
    // Pass 0 marks a plain frame, so row 5 reads " in row 5" there and " in row 5 (pass 2)" in an
    // interlaced frame's second pass.
    if (codes.pass > 0) where += " (pass " + std::to_string(codes.pass) + ")";
    switch (codes.fault) {
    case CodeFault::None: return "";
    case CodeFault::BeyondTable: return "a code beyond the table" + where;
    case CodeFault::DataAfterEnd: return "an end code" + where + ", with data after it";
    }
    return "";
}

} // namespace

// The causes are tried from the most basic down, and the first that holds words the line: an
// invalid code size, then a faulty code, then rows that are merely missing. The missing rows are
// appended to either of the first two, so no loss goes unsaid when a deeper cause is named.
std::string frameDataProblem(const FrameInfo &frame, const BlockFrame *block, const RowReport &rows,
                             const CodeCheck &codes) {
    const std::string name = "frame " + std::to_string(frame.number);
    const bool cut = block != nullptr && block->dataCut;
    const std::string missing = missingRowsText(frame, rows.missing);
    // Whatever its codes yield, the frame's data was not made for LZW.
    if (invalidCodeSize(block)) {
        return name + "'s image data has an invalid minimum code size of " + std::to_string(block->minimumCodeSize) +
               (missing.empty() ? "" : ": " + missing);
    }
    if (codes.fault != CodeFault::None) {
        std::string text = name + "'s image data is damaged: " + faultText(codes);
        if (!missing.empty()) text += (cut ? "; it is cut short: " : "; ") + missing;
        return text;
    }
    // A cut that cost no rows is not mentioned: `cut` only chooses the words for rows that are
    // missing.
    if (missing.empty()) return "";
    if (cut) return name + " is cut short: " + missing;
    return name + "'s image data ends early: " + missing;
}

std::string frameDataProblem(GifSession &session, const FrameInfo &frame, const BlockFrame *block,
                             CodeChecker &checker) {
    // The list of layers is empty, so the pixels are kept nowhere and only the report comes back.
    const RowReport rows = pullRows(session, frame, {}, [] {}, pixelsTheDataCanMake(block));
    // Without a block there is no data offset to check from. The default CodeCheck holds no fault,
    // which leaves the verdict to the rows.
    const CodeCheck codes = block != nullptr ? checker.check(session.input(), frame, *block) : CodeCheck{};
    return frameDataProblem(frame, block, rows, codes);
}

} // namespace qxanim::detail
