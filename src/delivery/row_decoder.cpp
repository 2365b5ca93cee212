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

// Packs `count` waiting pixels at pixel `done` of the row.
void deliverPixels(const Delivery &delivery, const SelectedFrame &frame, lzw::Decoder &decoder, uint8_t *rowBuffer,
                   uint32_t done, uint32_t count) {
    delivery.packRow(waitingPixels(decoder), pieceAt(frame, rowBuffer, done), count, delivery.lastByteMask);
    takePixels(decoder, count);
}

// An early end code: the row's remaining places take what the accumulator
// held there before.
void completeRowFromAccumulator(const Delivery &delivery, const SelectedFrame &frame, lzw::Decoder &decoder,
                                uint8_t *rowBuffer, uint32_t done) {
    const uint8_t *pixels = waitingPixels(decoder);
    uint32_t need = frame.frameWidth - done;
    while (need > lzw::LIMIT) {
        delivery.packRow(pixels, pieceAt(frame, rowBuffer, done), WIDEST_PIECE, delivery.lastByteMask);
        done += WIDEST_PIECE;
        need -= WIDEST_PIECE;
    }
    delivery.packRow(pixels, pieceAt(frame, rowBuffer, done), need, delivery.lastByteMask);
    takePixels(decoder, lzw::LIMIT);
}

} // namespace

Status decodeRow(const Delivery &delivery, GifSource &source, lzw::Decoder &decoder, uint8_t *rowBuffer) {
    const SelectedFrame &frame = selectedFrame(source);
    uint32_t done = 0; // pixels of this row already packed (rows wider than the limit)
    for (;;) {
        const uint32_t need = frame.frameWidth - done;
        const uint32_t waiting = waitingPixelCount(decoder);
        if (waiting >= need) {
            deliverPixels(delivery, frame, decoder, rowBuffer, done, need);
            return Status::Ok;
        }
        if (waiting >= lzw::LIMIT) {
            const uint32_t piece = waiting - waiting % PIECE_ALIGN;
            deliverPixels(delivery, frame, decoder, rowBuffer, done, piece);
            done += piece;
            continue;
        }
        switch (decodeGIFdata(source, decoder, need < lzw::LIMIT ? need : lzw::LIMIT)) {
        case FrameData::Pixels:
            break;
        case FrameData::EndCode:
            completeRowFromAccumulator(delivery, frame, decoder, rowBuffer, done);
            return Status::Ok;
        case FrameData::NoData:
            return Status::NoData;
        }
    }
}

} // namespace qxgif
