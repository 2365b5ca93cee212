// The view's stream operations, piece by piece.
#include "cut_file_view.h"

#include <algorithm>
#include <cstring>

#include "gif_format.h"

namespace qxanim::detail {
namespace {

// The reader's offsets are 32-bit.
constexpr int64_t MAX_POSITION = INT32_MAX;
constexpr uint8_t BLOCK_TERMINATOR = 0;
// Stands in a piece's `from` for a byte of the view's own. The constructors clamp file offsets to
// 0 or more, so no file piece can carry it.
constexpr int64_t FROM_OWN = -1;

} // namespace

WholeFramesView::WholeFramesView(InputStream &input, int64_t end) : input_(input) {
    record_.bind(this);
    // One position is held back so that the trailer still fits: at MAX_POSITION, ownByte would
    // drop it without a word.
    fileBytes(0, std::clamp<int64_t>(end, 0, std::min(input.size(), MAX_POSITION - 1)));
    ownByte(qxgif::GIF_TRAILER);
}

WholeFramesView::WholeFramesView(InputStream &input, const ChainRepair &repair) : input_(input) {
    record_.bind(this);
    const int64_t closeAt = std::clamp<int64_t>(repair.closeAt, 0, input.size());
    fileBytes(0, closeAt);
    ownByte(uint8_t(repair.closedSize));
    // The file's own size byte at closeAt is left out, as the byte just added takes its place.
    fileBytes(closeAt + 1, repair.closedSize);
    // A closedSize of 5 gives the size byte 5, five data bytes, then this 0. With a closedSize of
    // 0 the size byte is itself the terminator, and a second 0 would stand where the next block
    // should begin.
    if (repair.closedSize > 0) ownByte(BLOCK_TERMINATOR);
    const int64_t resumeAt = std::clamp<int64_t>(repair.resumeAt, 0, input.size());
    fileBytes(resumeAt, input.size() - resumeAt);
}

void WholeFramesView::fileBytes(int64_t from, int64_t length) {
    length = std::min(length, MAX_POSITION - size_);
    if (length <= 0) return;
    // Each piece starts where the one before ends and none is empty, so pieces_ stays sorted by
    // `at` without gaps. The search in read() depends on this.
    pieces_.push_back(Piece{size_, length, from, 0});
    size_ += length;
}

void WholeFramesView::ownByte(uint8_t byte) {
    if (size_ >= MAX_POSITION) return;
    pieces_.push_back(Piece{size_, 1, FROM_OWN, byte});
    size_ += 1;
}

int32_t WholeFramesView::read(void *destination, int32_t count) {
    if (count <= 0 || destination == nullptr || position_ >= size_) return 0;
    uint8_t *out = static_cast<uint8_t *>(destination);
    // The last piece that begins at or before the position.
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), position_,
                                  [](int64_t at, const Piece &p) { return at < p.at; });
    // Stepping back is valid because position_ < size_ means there is a piece, and the first
    // begins at 0, so the search cannot return begin().
    --piece;
    int64_t got = 0;
    for (; piece != pieces_.end() && got < count; ++piece) {
        // Only the first piece can be entered partway: position 10 in a piece that begins at 6
        // gives 4. For those after it this is 0.
        const int64_t into = position_ + got - piece->at;
        const int64_t wanted = std::min<int64_t>(count - got, piece->length - into);
        if (piece->from == FROM_OWN) {
            std::memset(out + got, piece->own, size_t(wanted));
        } else {
            const size_t read = input_.readAt(piece->from + into, out + got, size_t(wanted));
            got += int64_t(read);
            if (int64_t(read) < wanted) break; // the file is shorter than it was
            continue;
        }
        got += wanted;
    }
    // Moves by the bytes delivered, not by `count`, so after a short read the next one goes on
    // from the first byte missed.
    position_ += got;
    return int32_t(got);
}

bool WholeFramesView::seek(int64_t target) {
    // The bound is MAX_POSITION and not size_, as a seek past the end has to succeed; read() then
    // returns 0.
    if (target < 0 || target > MAX_POSITION) return false;
    position_ = target;
    return true;
}

} // namespace qxanim::detail
