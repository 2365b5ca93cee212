// The view's stream operations.
#include "whole_frames_view.h"

#include <algorithm>

#include "gif_format.h"

namespace qxtool {
namespace {

// The reader's offsets are 32-bit.
constexpr int64_t MAX_POSITION = INT32_MAX;

} // namespace

// Capping the end one below MAX_POSITION leaves room for the trailer, so size() still fits the
// reader's 32-bit offsets.
WholeFramesView::WholeFramesView(InputStream &input, int64_t end)
    : input_(input), end_(std::clamp<int64_t>(end, 0, std::min(input.size(), MAX_POSITION - 1))) {
    record_.bind(this);
}

int32_t WholeFramesView::read(void *destination, int32_t count) {
    if (count <= 0 || destination == nullptr || position_ >= size()) return 0;
    uint8_t *out = static_cast<uint8_t *>(destination);
    const size_t fromFile = size_t(std::min<int64_t>(count, std::max<int64_t>(end_ - position_, 0)));
    size_t got = fromFile > 0 ? input_.readAt(position_, out, fromFile) : 0;
    // The trailer follows only once the file's bytes have all arrived; a short read leaves it for
    // later. With end_ 100, position 90 and count 20, 10 bytes and the trailer make 11.
    if (got == fromFile && position_ + int64_t(got) == end_ && got < size_t(count)) out[got++] = qxgif::GIF_TRAILER;
    position_ += int64_t(got);
    return int32_t(got);
}

bool WholeFramesView::seek(int64_t target) {
    if (target < 0 || target > MAX_POSITION) return false;
    position_ = target;
    return true;
}

} // namespace qxtool
