// Image delivery: its part of the source record, the objects handed to the
// host and the rows of the image object served. It reaches the selected
// frame and its pixels through the GIF source below it.
#ifndef QXGIF_DELIVERY_H
#define QXGIF_DELIVERY_H

#include "../source/gif_source.h"
#include "row_packers.h"

namespace qxgif {

// The delivery's part of the source record.
struct Delivery {
    // The source's selection whose image object was handed out. While it
    // differs from the source's count, the selected frame's image object
    // is due: nothing of the frame has been delivered yet.
    uint32_t handedOutSelection;
    const SrcImageBody *servedBody; // the image body the row callback serves; null when none

    // The rows of the image served.
    int32_t nextRow; // the next row the callback delivers
    int32_t pass;    // interlace pass (1 to 4) of nextRow
    uint32_t rowBytes;
    PackRowFn packRow;
    uint32_t padRows;    // pad rows still to deliver below the frame
    uint32_t padColumns; // pad columns at the right of each row (0 to 7)
    uint8_t lastByteMask;
    uint8_t padFill; // fill byte of the pad pixels
};

// True while the selected frame's image object is still due.
inline bool imageObjectDue(const Delivery &delivery, const GifSource &source) {
    return delivery.handedOutSelection != selectionCount(source);
}

// Asking for another object ends the service of the last image object.
inline void stopServingRows(Delivery &delivery) { delivery.servedBody = nullptr; }

// Hands out an object of `kind`; OBJ_IMAGE is the selected frame's, due,
// padded as the pad flag of `info` asks. An image body's row callback and
// source are the entry points' to write. Refused when the host gives no
// object, or no palette for an image object.
Status handOutObject(Delivery &delivery, const GifSource &source, const SrcInfo *info, int32_t kind,
                     SrcObject **object);

// The next row of the image served into rowBuffer, its number in *row.
// Refused for a body that is not served; NoData when no row is left.
Status deliverRow(Delivery &delivery, GifSource &source, lzw::Decoder &decoder, const SrcImageBody *body,
                  uint8_t *rowBuffer, uint32_t *row);

// Packs the first `count` waiting pixels at `out` and takes them.
inline void packWaitingPixels(const Delivery &delivery, lzw::Decoder &decoder, uint8_t *out, uint32_t count) {
    delivery.packRow(waitingPixels(decoder), out, count, delivery.lastByteMask);
    takePixels(decoder, count);
}

// The rest of a row whose data ended (`why`, not Pixels) with `done` of its
// pixels packed: after an end code the accumulator fills it (Ok), else
// NoData and nothing more is written.
Status endRowAtDataEnd(const Delivery &delivery, const GifSource &source, lzw::Decoder &decoder, uint8_t *rowBuffer,
                       uint32_t done, FrameData why);
// decodeRow for a row wider than the decoder's limit, packed in pieces.
Status decodeRowInPieces(const Delivery &delivery, GifSource &source, lzw::Decoder &decoder, uint8_t *rowBuffer);

// Decodes the next row of the selected frame into rowBuffer. NoData when the
// data ran out before the row was complete (the buffer is then not written,
// but for the first pieces of a row wider than the decoder's limit). Inline:
// with few codes a row, the calls of a row cost as much as its codes.
inline Status decodeRow(const Delivery &delivery, GifSource &source, lzw::Decoder &decoder, uint8_t *rowBuffer) {
    const uint32_t width = selectedFrame(source).frameWidth;
    if (width > lzw::LIMIT) return decodeRowInPieces(delivery, source, decoder, rowBuffer);
    if (waitingPixelCount(decoder) < width) {
        const FrameData data = decodeGIFdata(source, decoder, width);
        if (data != FrameData::Pixels) return endRowAtDataEnd(delivery, source, decoder, rowBuffer, 0, data);
    }
    packWaitingPixels(delivery, decoder, rowBuffer, width);
    return Status::Ok;
}

} // namespace qxgif

#endif
