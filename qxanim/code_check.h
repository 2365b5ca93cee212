// A frame's LZW codes judged by the reader's own LZW unit, run a second
// time over the frame's image data as the walk of the blocks found it. The
// reader decodes every code, also those no decoder accepts, and says
// nothing; the host sees written rows of wrong pixels. This check names
// the first such code and the row its pixels fall in. It judges; the rows
// the reader delivers are written as they come.
#ifndef QXANIM_CODE_CHECK_H
#define QXANIM_CODE_CHECK_H

#include <cstdint>
#include <vector>

#include "block_walk.h"
#include "reader_run.h"
#include "input_stream.h"

namespace qxanim::detail {

enum class CodeFault {
    None,
    BeyondTable,  // a code above the next table entry, or above the end code where a root is due
    DataAfterEnd, // the end code while the frame still lacks pixels, and more data after it
};

struct CodeCheck {
    CodeFault fault = CodeFault::None;
    int32_t row = 0; // the row of the frame the fault falls in
    int pass = 0;    // an interlaced frame's pass of that row (1 to 4); 0 for a plain frame
    // The codes came to an end of their own, at the end code or the
    // frame's last pixel; false when the data gave out first.
    bool ended = false;
    // The data bytes the codes took, to the byte holding the last bit of
    // the last code read; sub-block size bytes are not counted.
    int64_t dataUsed = 0;
};

// Whether LZW codes can start from this minimum code size: 0 leaves no room
// for a pixel beside the clear and end codes; above the LZW unit's largest,
// codes outgrow 12 bits.
bool validMinimumCodeSize(int size);

// The check's work blocks, made once and kept from frame to frame; as the
// reader does, each frame starts on tables with nothing of the frames
// before, zeroing only what those wrote, so a long animation of tiny frames
// is not a whole table's clearing per frame.
class CodeChecker {
public:
    CodeChecker();
    // Decodes the frame's data from `block.dataOffset` in `input` until the
    // frame is full, its data ends or a fault is found. Codes after the
    // frame's last pixel are not judged.
    CodeCheck check(InputStream &input, const FrameInfo &frame, const BlockFrame &block);

private:
    std::vector<uint8_t> main_, side_, data_;
};

} // namespace qxanim::detail

#endif
