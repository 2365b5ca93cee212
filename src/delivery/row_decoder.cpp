// One row of the selected frame: pixels from the decoder, bytes for it from
// the data buffer, the row packed into the host's buffer.
#include <cstring>

#include "delivery.h"

namespace qxgif {
namespace {

// A row wider than the decoder's limit is packed in pieces of whole bytes.
constexpr uint32_t PIECE_ALIGN = 8;
constexpr uint32_t WIDEST_PIECE = lzw::LIMIT - lzw::LIMIT % PIECE_ALIGN;

uint8_t *pieceAt(const GIFsrc *source, uint8_t *rowBuffer, uint32_t pixel) {
    return rowBuffer + pixel * deliveredBitsPerPixel(source->frameBits) / 8;
}

// Packs `count` waiting pixels at pixel `done` of the row.
void deliverPixels(GIFsrc *source, uint8_t *rowBuffer, uint32_t done, uint32_t count) {
    source->packRow(lzw::pixels(source->decoder), pieceAt(source, rowBuffer, done), count, source->lastByteMask);
    lzw::consume(source->decoder, count);
}

// An early end code: the row's remaining places take what the accumulator
// held there before.
void completeRowFromAccumulator(GIFsrc *source, uint8_t *rowBuffer, uint32_t done) {
    const uint8_t *pixels = lzw::pixels(source->decoder);
    uint32_t need = source->frameWidth - done;
    while (need > lzw::LIMIT) {
        source->packRow(pixels, pieceAt(source, rowBuffer, done), WIDEST_PIECE, source->lastByteMask);
        done += WIDEST_PIECE;
        need -= WIDEST_PIECE;
    }
    source->packRow(pixels, pieceAt(source, rowBuffer, done), need, source->lastByteMask);
    lzw::consume(source->decoder, lzw::LIMIT);
}

// Decodes until `want` pixels wait, refilling the data buffer whenever the
// decoder asks. NeedBytes comes back only when no byte is left.
lzw::Stop decodeFromBuffer(GIFsrc *source, uint32_t want) {
    lzw::Bytes in{source->readPtr, source->endPtr, false};
    for (;;) {
        const lzw::Stop stop = lzw::decode(source->decoder, in, want);
        source->readPtr = in.next;
        if (stop != lzw::Stop::NeedBytes || fillGIFbuffer(source) == Status::NoData) return stop;
        in = lzw::Bytes{source->readPtr, source->endPtr, true};
    }
}

} // namespace

Status decodeRow(GIFsrc *source, uint8_t *rowBuffer) {
    const lzw::Decoder &decoder = source->decoder;
    uint32_t done = 0; // pixels of this row already packed (rows wider than the limit)
    for (;;) {
        const uint32_t need = source->frameWidth - done;
        if (decoder.rowFill >= need) {
            deliverPixels(source, rowBuffer, done, need);
            return Status::Ok;
        }
        if (decoder.rowFill >= lzw::LIMIT) {
            const uint32_t piece = decoder.rowFill - decoder.rowFill % PIECE_ALIGN;
            deliverPixels(source, rowBuffer, done, piece);
            done += piece;
            continue;
        }
        switch (decodeFromBuffer(source, need < lzw::LIMIT ? need : lzw::LIMIT)) {
        case lzw::Stop::Filled:
            break;
        case lzw::Stop::EndCode:
            source->dataEnded = true;
            completeRowFromAccumulator(source, rowBuffer, done);
            return Status::Ok;
        case lzw::Stop::NeedBytes:
        case lzw::Stop::Broken:
            source->dataEnded = true;
            return Status::NoData;
        }
    }
}

} // namespace qxgif
