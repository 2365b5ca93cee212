// One row of the selected frame: pixels decoded from the source's data,
// packed into the host's buffer.
#include "delivery.h"

namespace qxgif {
namespace {

// A row wider than the decoder's limit is packed in pieces of whole bytes.
constexpr uint32_t PIECE_ALIGN = 8;
constexpr uint32_t WIDEST_PIECE = lzw::LIMIT - lzw::LIMIT % PIECE_ALIGN;

uint8_t *pieceAt(const SelectedFrame &frame, uint8_t *rowBuffer, uint32_t pixel) {
    return rowBuffer + pixel * deliveredBitsPerPixel(frame.frameBits) / 8;
}

} // namespace

Status endRowAtDataEnd(const Delivery &delivery, const GifSource &source, lzw::Decoder &decoder, uint8_t *rowBuffer,
                       uint32_t done, FrameData why) {
    if (why != FrameData::EndCode) return Status::NoData;
    // An early end code: the row's remaining places take what the
    // accumulator held there before.
    const SelectedFrame &frame = selectedFrame(source);
    const uint8_t *pixels = waitingPixels(decoder);
    uint32_t need = frame.frameWidth - done;
    while (need > lzw::LIMIT) {
        delivery.packRow(pixels, pieceAt(frame, rowBuffer, done), WIDEST_PIECE, delivery.lastByteMask);
        done += WIDEST_PIECE;
        need -= WIDEST_PIECE;
    }
    delivery.packRow(pixels, pieceAt(frame, rowBuffer, done), need, delivery.lastByteMask);
    takePixels(decoder, lzw::LIMIT);
    return Status::Ok;
}

Status decodeRowInPieces(const Delivery &delivery, GifSource &source, lzw::Decoder &decoder, uint8_t *rowBuffer) {
    const SelectedFrame &frame = selectedFrame(source);
    uint32_t done = 0; // pixels of this row already packed
    for (;;) {
        const uint32_t need = frame.frameWidth - done;
        const uint32_t waiting = waitingPixelCount(decoder);
        if (waiting >= need) {
            packWaitingPixels(delivery, decoder, pieceAt(frame, rowBuffer, done), need);
            return Status::Ok;
        }
        if (waiting >= lzw::LIMIT) {
            const uint32_t piece = waiting - waiting % PIECE_ALIGN;
            packWaitingPixels(delivery, decoder, pieceAt(frame, rowBuffer, done), piece);
            done += piece;
            continue;
        }
        const FrameData data = decodeGIFdata(source, decoder, need < lzw::LIMIT ? need : lzw::LIMIT);
        if (data != FrameData::Pixels) return endRowAtDataEnd(delivery, source, decoder, rowBuffer, done, data);
    }
}

} // namespace qxgif
