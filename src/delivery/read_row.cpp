// The rows of the image object served: row numbering (plain, interlaced,
// pad rows), decoding, and the pad columns.
#include <cstring>

#include "delivery.h"
#include "../format/gif_format.h"

namespace qxgif {
namespace {

// The delivery counts interlace passes from 1.
const InterlacePass &passNumbered(int32_t pass) { return INTERLACE_PASSES[pass - 1]; }

void advanceRowCounter(Delivery &delivery, const SelectedFrame &frame, uint32_t row) {
    if (!frame.interlaced) {
        delivery.nextRow = int32_t(row + 1);
        return;
    }
    const uint32_t height = frame.frameHeight;
    const uint32_t step = passNumbered(delivery.pass).step;
    if (row + step < height) {
        delivery.nextRow = int32_t(row + step);
        return;
    }
    for (int32_t pass = delivery.pass + 1; pass <= INTERLACE_PASS_COUNT; ++pass) {
        if (passNumbered(pass).firstRow < height) {
            delivery.pass = pass;
            delivery.nextRow = int32_t(passNumbered(pass).firstRow);
            return;
        }
    }
    delivery.nextRow = int32_t(height);
}

// Below the frame: a pad row while any is left, else no row.
Status deliverPadRow(Delivery &delivery, uint8_t *rowBuffer, uint32_t row) {
    if (delivery.padRows == 0) return Status::NoData;
    delivery.padRows -= 1;
    delivery.nextRow = int32_t(row + 1);
    // A row of no bytes may come without a buffer.
    if (delivery.rowBytes > 0) std::memset(rowBuffer, delivery.padFill, delivery.rowBytes);
    return Status::Ok;
}

void applyPadColumns(const Delivery &delivery, uint8_t *rowBuffer) {
    if (delivery.padColumns == 0) return;
    const uint8_t mask = uint8_t((1u << delivery.padColumns) - 1);
    uint8_t &last = rowBuffer[delivery.rowBytes - 1];
    last = delivery.padFill != 0 ? uint8_t(last | mask) : uint8_t(last & ~mask);
}

// Whether the callback may serve this body: the image object handed out
// last, of the frame still selected, asking for no shorter rows than its own.
bool serves(const Delivery &delivery, const GifSource &source, const SrcImageBody *body) {
    if (body != delivery.servedBody || imageObjectDue(delivery, source)) return false;
    return body->rowBytes >= 0 && uint32_t(body->rowBytes) >= delivery.rowBytes;
}

} // namespace

Status deliverRow(Delivery &delivery, GifSource &source, lzw::Decoder &decoder, const SrcImageBody *body,
                  uint8_t *rowBuffer, uint32_t *row) {
    if (!serves(delivery, source, body)) return Status::Refused;
    const SelectedFrame &frame = selectedFrame(source);
    const auto r = uint32_t(delivery.nextRow);
    *row = r;
    if (r >= frame.frameHeight) {
        if (deliverPadRow(delivery, rowBuffer, r) != Status::Ok) return Status::NoData;
    } else {
        advanceRowCounter(delivery, frame, r);
        if (!dataEnded(source)) decodeRow(delivery, source, decoder, rowBuffer);
    }
    applyPadColumns(delivery, rowBuffer);
    return Status::Ok;
}

} // namespace qxgif
