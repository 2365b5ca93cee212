// What a GIF says beyond its pixels, which the reader skips by design: per
// frame the graphic control extension, per file the loop count and the
// comments. Read by a walk of the file's block structure of the host's own,
// which trusts nothing in the file: at a block it cannot follow it stops and
// says why, and what it read so far stays valid.
#ifndef QXANIM_BLOCK_WALK_H
#define QXANIM_BLOCK_WALK_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input_stream.h"
#include "qxanim/qxanim.h"

// NO_TRANSPARENCY, NO_LOOP_COUNT and the disposal methods (DISPOSE_*) are
// the public header's.
namespace qxanim::detail {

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
    int32_t left = 0, top = 0;     // from the image descriptor
    int32_t width = 0, height = 0;
    bool localTable = false;       // the descriptor gives the frame a colour table of its own
    bool interlaced = false;
    bool dataCut = false;          // the file ends inside the frame's image data
    int64_t dataOffset = -1;       // its minimum code size byte; -1 when the file ends before it
    int minimumCodeSize = -1;
    int64_t dataBytes = 0;         // the image data's bytes, as its sub-blocks' sizes say
};

// A comment that no frame follows.
constexpr int32_t NO_FRAME = 0;

// A frame whose image data runs on after its codes end, over the blocks
// after it: its sub-blocks are closed where its codes end, and the walk goes
// on at the first block after that which parses cleanly to the trailer.
// Found by findChainRepair (chain_repair.h); frame NO_FRAME: nothing to repair.
struct ChainRepair {
    int32_t frame = NO_FRAME;
    int64_t closeAt = -1;  // the size byte of the sub-block the codes end in
    int closedSize = 0;    // that sub-block's bytes up to the codes' end
    int64_t resumeAt = -1; // the first block recovered; -1 when none parses cleanly
};

struct GifBlocks {
    std::string version;               // the three bytes after "GIF": "87a", "89a"
    int backgroundIndex = 0;           // from the logical screen descriptor
    int loopCount = NO_LOOP_COUNT;     // the last NETSCAPE2.0 or ANIMEXTS1.0; 0 loops forever
    std::vector<std::string> comments; // the text of each comment extension with any
    std::vector<int32_t> commentFrames; // for each comment the frame it precedes, or NO_FRAME
    std::vector<std::string> applications; // each application extension's identifier and code, in file order
    // Why the walk stopped before the trailer or the end of the file; empty
    // when it did not. Only the structure is judged, never the image data.
    std::string problem;
    // What the walk notes that costs nothing: bytes after the trailer, as
    // gifsicle warns of them; empty when there is nothing to note.
    std::string warning;
    // Where the last frame whose image data is complete ends (after its
    // block terminator); 0 when there is none.
    int64_t wholeEnd = 0;
    int32_t screenWidth = 0, screenHeight = 0; // from the logical screen descriptor
    BlockFrame lastFrame;   // the last image descriptor's frame
    int32_t lastFrameNumber = NO_FRAME;
    int64_t trailerAt = -1; // where the trailer is; -1 when the walk met none
    // The frames after a repaired frame's image data, from the walk's
    // resumption; 0 when there was no repair.
    int32_t recoveredFrom = 0, recoveredTo = 0;
};

// Whether a walk keeps the comments and application identifiers, which
// grow with the file: only a report of them needs them.
enum class BlockTexts { Keep, Drop };

// The walk one frame at a time, so that nothing grows with the frame count:
// the frames are handed out, not kept, and what the file says beyond them
// gathers in facts().
class GifBlockWalk {
public:
    // With a `repair`, its frame's sub-blocks are closed where it says and
    // the walk resumes at its block; the problem then says so.
    explicit GifBlockWalk(InputStream &input, const ChainRepair &repair = {}, BlockTexts texts = BlockTexts::Keep);
    // The blocks from `from` on, a block's first byte, their frames numbered
    // after `framesBefore`: the check of a tail of the file. The logical
    // screen is not read, nor the texts kept.
    GifBlockWalk(InputStream &input, int64_t from, int32_t framesBefore);
    ~GifBlockWalk();
    GifBlockWalk(const GifBlockWalk &) = delete;
    GifBlockWalk &operator=(const GifBlockWalk &) = delete;

    // The next image descriptor's frame, its data skipped; false once the
    // walk is over (the trailer, the end of the file, or a problem).
    bool nextFrame(BlockFrame &frame);
    // Walks what is left, counting the frames without keeping them.
    void skipToEnd();
    // Everything but the frames; whole once nextFrame returned false.
    const GifBlocks &facts() const;
    int32_t framesWalked() const;
    // The offset the walk has reached.
    int64_t position() const;

private:
    class Walk;
    std::unique_ptr<Walk> walk_;
};

// The name of a disposal method: unspecified, keep, background, previous,
// or "reserved N".
std::string disposalName(int disposal);

} // namespace qxanim::detail

#endif
