// Object delivery: image, frame-change and end objects, one per call.
#include "delivery.h"

namespace qxgif {
namespace {

constexpr int32_t LAYOUT_INTERLACED = 2;
constexpr int32_t LAYOUT_PLAIN = 1;
constexpr uint32_t PAD_MULTIPLE = 8;
constexpr uint8_t PAD_WITH_ONES = 0xFF;
constexpr uint8_t PAD_WITH_ZEROS = 0x00;
// Mask of the last byte of a 1-bit row, by width mod 8.
constexpr uint8_t LAST_BYTE_MASK_1BIT[8] = {0xFF, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

struct PixelFormat {
    uint32_t bitsPerPixel;
    uint32_t rowBytes;
    uint8_t lastByteMask;
    PackRowFn packRow;
    int32_t paletteEntries;
};

PixelFormat pixelFormatFor(int32_t frameBits, uint32_t width) {
    switch (deliveredBitsPerPixel(frameBits)) {
    case 1: return {1, (width + 7) / 8, LAST_BYTE_MASK_1BIT[width % 8], packGIFrow1, 2};
    case 4: return {4, (width + 1) / 2, uint8_t(width % 2 != 0 ? 0xF0 : 0xFF), packGIFrow4, 16};
    default: return {8, width, 0xFF, copyGIFrow8, 256};
    }
}

int32_t chooseObjectKind(GIFsrc *source) {
    if (!source->frameReady) return OBJ_END;
    if (source->nextRow == -1) {
        source->nextRow = 0;
        return OBJ_IMAGE;
    }
    if (source->frameNumber < source->frameCount) {
        return selectGIFframe(source, source->frameNumber + 1) == Status::Ok ? OBJ_FRAME : OBJ_END;
    }
    return OBJ_END;
}

bool isBlack(const SrcPalette *palette, int32_t entry) {
    return palette->entries[entry][0] == 0 && palette->entries[entry][1] == 0 && palette->entries[entry][2] == 0;
}

uint32_t roundUpTo(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

void applyPadMode(GIFsrc *source, SrcImageBody *body) {
    source->padFill = isBlack(body->palette, 0) ? PAD_WITH_ONES : PAD_WITH_ZEROS;
    source->padRows = roundUpTo(source->frameHeight, PAD_MULTIPLE) - source->frameHeight;
    source->padColumns = roundUpTo(source->frameWidth, PAD_MULTIPLE) - source->frameWidth;
    body->height += int32_t(source->padRows);
    body->width += int32_t(source->padColumns);
}

// Copies as many frame palette entries as its count word says, never more
// than either palette holds.
void copyFramePalette(const GIFsrc *source, SrcPalette *to, int32_t room) {
    const SrcPalette *from = source->framePalette;
    int32_t count = from->count;
    const int32_t written = int32_t(1) << source->frameBits;
    if (count > written) count = written;
    if (count > room) count = room;
    for (int32_t i = 0; i < count; ++i) {
        to->entries[i][0] = from->entries[i][0];
        to->entries[i][1] = from->entries[i][1];
        to->entries[i][2] = from->entries[i][2];
    }
}

SrcObject *fillImageObject(GIFsrc *source, SrcObject *object) {
    SrcImageBody *body = &object->body.image;
    body->source = &source->header;
    body->left = int32_t(source->frameLeft);
    body->top = int32_t(source->frameTop);
    body->right = int32_t(source->frameLeft + source->frameWidth);
    body->bottom = int32_t(source->frameTop + source->frameHeight);
    body->cornerLeft = int32_t(source->frameLeft);
    body->cornerBottom = int32_t(source->frameTop + source->frameHeight);
    body->width = int32_t(source->frameWidth);
    body->height = int32_t(source->frameHeight);
    body->paletteKind = source->paletteKind;
    if (source->interlaced) {
        body->layout = LAYOUT_INTERLACED;
        source->pass = 1;
    } else {
        body->layout = LAYOUT_PLAIN;
    }

    const PixelFormat format = pixelFormatFor(source->frameBits, source->frameWidth);
    body->bitsPerPixel = int32_t(format.bitsPerPixel);
    source->rowBytes = format.rowBytes;
    source->lastByteMask = format.lastByteMask;
    source->packRow = format.packRow;

    SrcServices *services = source->services;
    body->palette = services->newPalette(services, format.paletteEntries);
    if (body->palette == nullptr) {
        services->deleteObject(services, object);
        return nullptr;
    }
    source->padRows = 0;
    source->padColumns = 0;
    copyFramePalette(source, body->palette, format.paletteEntries);
    if (source->header.info->padFlag == SRC_PAD_TO_BYTES && format.bitsPerPixel == 1) applyPadMode(source, body);

    body->readRow = readGIFrow;
    body->rowBytes = int32_t(source->rowBytes);
    source->servedBody = body;
    return object;
}

} // namespace
} // namespace qxgif

extern "C" QXGIF_EXPORT SrcObject *QXGIF_CALL getGIFobject(GIFsrcHeader *header) {
    using namespace qxgif;
    GIFsrc *source = asSource(header);
    // Asking for another object ends the service of the last image object.
    source->servedBody = nullptr;
    const int32_t kind = chooseObjectKind(source);
    SrcObject *object = source->services->newObject(source->services, kind);
    if (object == nullptr) return nullptr;
    if (kind == OBJ_END) return object;
    if (kind == OBJ_FRAME) {
        object->body.frame.frameNumber = source->frameNumber;
        return object;
    }
    return fillImageObject(source, object);
}
