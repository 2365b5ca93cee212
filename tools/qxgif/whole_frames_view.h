// The file up to the end of its last whole frame, then a trailer byte: the
// stream the reader is given when its frame index refused a file that is
// cut short after complete frames (it refuses any file that ends inside an
// extension or inside a frame before its image data). The reader's own
// rule stays; the host hands it only what is whole.
#ifndef QXGIF_TOOL_WHOLE_FRAMES_VIEW_H
#define QXGIF_TOOL_WHOLE_FRAMES_VIEW_H

#include <cstdint>

#include "input_stream.h"
#include "qxgifrdr.h"
#include "stream_record.h"

namespace qxtool {

// The plain stream's semantics over the first `end` bytes of `input` and
// the trailer after them: reads deliver what is left, seeks past the end
// succeed and later reads deliver nothing. `input` must outlive the view.
class WholeFramesView {
public:
    WholeFramesView(InputStream &input, int64_t end);
    WholeFramesView(const WholeFramesView &) = delete;
    WholeFramesView &operator=(const WholeFramesView &) = delete;

    SrcStream *stream() { return &record_.stream; }
    int64_t size() const { return end_ + 1; }

    int32_t read(void *destination, int32_t count);
    bool seek(int64_t target);
    int64_t position() const { return position_; }

private:
    host::StreamRecord<WholeFramesView> record_;
    InputStream &input_;
    int64_t end_;
    int64_t position_ = 0;
};

} // namespace qxtool

#endif
