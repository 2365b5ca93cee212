// The bytes the reader is given when the file itself would cost it whole
// frames: the file up to the end of its last whole frame, then a trailer
// byte, when its frame index refused a file cut short after complete frames
// (it refuses any file that ends inside an extension or inside a frame
// before its image data); or the file with a damaged frame's sub-blocks
// closed where its codes end, and the blocks recovered after them (see
// chain_repair.h). The reader's own rules stay; the host hands it only what
// is whole.
#ifndef QXANIM_CUT_FILE_VIEW_H
#define QXANIM_CUT_FILE_VIEW_H

#include <cstdint>
#include <vector>

#include "block_walk.h"
#include "input_stream.h"
#include "qxgifrdr.h"
#include "stream_record.h"

namespace qxanim::detail {

// The plain stream's semantics over pieces of `input` and bytes of the
// view's own: reads deliver what is left, seeks past the end succeed and
// later reads deliver nothing. `input` must outlive the view.
class WholeFramesView {
public:
    // The first `end` bytes, then the trailer.
    WholeFramesView(InputStream &input, int64_t end);
    // The file with `repair` applied: its frame's sub-block at closeAt
    // holds closedSize bytes, a block terminator follows, then the file
    // from resumeAt (which must be set) on.
    WholeFramesView(InputStream &input, const ChainRepair &repair);
    WholeFramesView(const WholeFramesView &) = delete;
    WholeFramesView &operator=(const WholeFramesView &) = delete;

    SrcStream *stream() { return &record_.stream; }
    int64_t size() const { return size_; }

    int32_t read(void *destination, int32_t count);
    bool seek(int64_t target);
    int64_t position() const { return position_; }

private:
    // Bytes of the view from `at` on: `length` bytes of the file from
    // `from`, or when `from` is -1 the byte `own` repeated.
    struct Piece {
        int64_t at, length, from;
        uint8_t own;
    };
    void fileBytes(int64_t from, int64_t length);
    void ownByte(uint8_t byte);

    host::StreamRecord<WholeFramesView> record_;
    InputStream &input_;
    std::vector<Piece> pieces_;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

} // namespace qxanim::detail

#endif
