// A frame whose sub-blocks run on after its codes end: one damaged size
// byte makes the chain swallow the blocks after the frame, to the end of
// the file or to a byte that begins no block, and the frames there are
// lost without a word. The frame's codes say where its data really ends;
// after that, the first block from which the file parses cleanly to its
// trailer is where the walk, and the reader through a view of the bytes,
// go on.
#ifndef QXANIM_CHAIN_REPAIR_H
#define QXANIM_CHAIN_REPAIR_H

#include "block_walk.h"
#include "input_stream.h"

namespace qxanim::detail {

// The repair of the walk `facts` came from (a walk without a repair), or
// none (frame NO_FRAME). There is one when the walk broke off inside or
// right after its last frame's image data, that frame's codes end, and a
// block that parses cleanly to the trailer begins between their end and the
// end of the frame's sub-blocks: those swallowed it. resumeAt is -1 when
// no such block begins but the sub-blocks went on past the one the codes
// end in, to the end of the file: what they swallowed is lost, and the walk
// says so. The search costs a bounded multiple of the bytes after the codes.
ChainRepair findChainRepair(InputStream &input, const GifBlocks &facts);

} // namespace qxanim::detail

#endif
