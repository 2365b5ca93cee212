// The row callback: row numbering (plain, interlaced, pad rows), decoding,
// and the pad columns.
#include <cstring>

#include "delivery.h"

namespace qxgif {
namespace {

constexpr int32_t NO_ROW = -1;
// The source counts interlace passes from 1.
const InterlacePass &passNumbered(int32_t pass) { return INTERLACE_PASSES[pass - 1]; }

void advanceRowCounter(GIFsrc *source, uint32_t row) {
    if (!source->interlaced) {
        source->nextRow = int32_t(row + 1);
        return;
    }
    const uint32_t height = source->frameHeight;
    const uint32_t step = passNumbered(source->pass).step;
    if (row + step < height) {
        source->nextRow = int32_t(row + step);
        return;
    }
    for (int32_t pass = source->pass + 1; pass <= INTERLACE_PASS_COUNT; ++pass) {
        if (passNumbered(pass).firstRow < height) {
            source->pass = pass;
            source->nextRow = int32_t(passNumbered(pass).firstRow);
            return;
        }
    }
    source->nextRow = int32_t(height);
}

// Below the frame: a pad row while any is left, else no row.
int32_t deliverPadRow(GIFsrc *source, uint8_t *rowBuffer, uint32_t row) {
    if (source->padRows == 0) return NO_ROW;
    source->padRows -= 1;
    source->nextRow = int32_t(row + 1);
    std::memset(rowBuffer, source->padFill, source->rowBytes);
    return int32_t(row);
}

void applyPadColumns(const GIFsrc *source, uint8_t *rowBuffer) {
    if (source->padColumns == 0) return;
    const uint8_t mask = uint8_t((1u << source->padColumns) - 1);
    uint8_t &last = rowBuffer[source->rowBytes - 1];
    last = source->padFill != 0 ? uint8_t(last | mask) : uint8_t(last & ~mask);
}

// The source that the body belongs to, when the callback may serve it.
GIFsrc *servedSource(const SrcImageBody *body) {
    if (body == nullptr || body->source == nullptr) return nullptr;
    GIFsrc *source = asSource(body->source);
    if (source->header.signature != GIFSRC_SIGNATURE || source->servedBody != body) return nullptr;
    // Never write more than the object says its rows hold.
    if (body->rowBytes < 0 || uint32_t(body->rowBytes) < source->rowBytes) return nullptr;
    return source;
}

} // namespace

int32_t QXGIF_CALL readGIFrow(SrcImageBody *body, unsigned char *rowBuffer) {
    GIFsrc *source = servedSource(body);
    if (source == nullptr) return NO_ROW;
    const auto row = uint32_t(source->nextRow);
    int32_t result = int32_t(row);
    if (row >= source->frameHeight) {
        result = deliverPadRow(source, rowBuffer, row);
    } else {
        advanceRowCounter(source, row);
        if (!source->dataEnded) decodeRow(source, rowBuffer);
    }
    if (result != NO_ROW) applyPadColumns(source, rowBuffer);
    return result;
}

} // namespace qxgif
