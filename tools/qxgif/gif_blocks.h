// What a GIF says beyond its pixels, which the reader skips by design: per
// frame the graphic control extension, per file the loop count and the
// comments. Read by a walk of the file's block structure of the tool's own,
// which trusts nothing in the file: at a block it cannot follow it stops and
// says why, and what it read so far stays valid.
#ifndef QXGIF_TOOL_GIF_BLOCKS_H
#define QXGIF_TOOL_GIF_BLOCKS_H

#include <cstdint>
#include <string>
#include <vector>

#include "input_stream.h"

namespace qxtool {

constexpr int NO_TRANSPARENCY = -1;
constexpr int NO_LOOP_COUNT = -1;

// Disposal methods of the graphic control extension (0 and 4-7: none given).
enum Disposal : int { DISPOSE_UNSPECIFIED = 0, DISPOSE_KEEP = 1, DISPOSE_TO_BACKGROUND = 2, DISPOSE_TO_PREVIOUS = 3 };

// The graphic control extension that applies to a frame: the first one
// after the previous frame, as giflib takes it.
struct FrameControl {
    bool present = false;
    int transparent = NO_TRANSPARENCY; // the transparent index, when its flag is set
    int delay = 0;                     // hundredths of a second
    int disposal = DISPOSE_UNSPECIFIED; // 0 to 7, as in the file
    bool userInput = false;
};

struct BlockFrame {
    FrameControl control;
    int32_t width = 0, height = 0; // from the image descriptor
    bool dataCut = false;          // the file ends inside the frame's image data
    int64_t dataOffset = -1;       // its minimum code size byte; -1 when the file ends before it
    int minimumCodeSize = -1;
};

struct GifBlocks {
    std::vector<BlockFrame> frames;    // every image descriptor met, in file order
    int loopCount = NO_LOOP_COUNT;     // the last NETSCAPE2.0 or ANIMEXTS1.0; 0 loops forever
    std::vector<std::string> comments; // the text of each comment extension with any
    // Why the walk stopped before the trailer or the end of the file; empty
    // when it did not. Only the structure is judged, never the image data.
    std::string problem;
    // Where the last frame whose image data is complete ends (after its
    // block terminator); 0 when there is none.
    int64_t wholeEnd = 0;
};

// Walks the blocks after the logical screen and its global colour table.
// A file that ends where a block could begin has merely lost its trailer.
GifBlocks walkGifBlocks(InputStream &input);

// The name of a disposal method: unspecified, keep, background, previous,
// or "reserved N".
std::string disposalName(int disposal);

} // namespace qxtool

#endif
