// Object delivery: image, frame-change and end objects as the entry point
// chose their kind, and the image object's geometry, format and palette.
#include "delivery.h"

namespace qxgif {
namespace {

constexpr int32_t LAYOUT_INTERLACED = 2;
constexpr int32_t LAYOUT_PLAIN = 1;
// Both the width and the height of a padded image are rounded up to this multiple.
constexpr uint32_t PAD_MULTIPLE = 8;
constexpr uint8_t PAD_WITH_ONES = 0xFF;
constexpr uint8_t PAD_WITH_ZEROS = 0x00;
// Mask of the last byte of a 1-bit row, by width mod 8.
constexpr uint8_t LAST_BYTE_MASK_1BIT[8] = {0xFF, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

// What follows from the delivered pixel depth: the size of a row, the bits of its last byte that
// belong to the frame, the packer and the size of the palette to request.
struct PixelFormat {
    uint32_t bitsPerPixel;
    uint32_t rowBytes;
    uint8_t lastByteMask;
    PackRowFn packRow;
    int32_t paletteEntries;
};

// Row sizes round up to whole bytes. A 1-bit row 10 pixels wide takes (10 + 7) / 8 = 2 bytes with
// last-byte mask 0xC0; a 4-bit row 5 wide takes 3 bytes with mask 0xF0, since only the high half
// of its last byte is used.
PixelFormat pixelFormatFor(int32_t frameBits, uint32_t width) {
    switch (deliveredBitsPerPixel(frameBits)) {
    case 1: return {1, (width + 7) / 8, LAST_BYTE_MASK_1BIT[width % 8], packGIFrow1, 2};
    case 4: return {4, (width + 1) / 2, uint8_t(width % 2 != 0 ? 0xF0 : 0xFF), packGIFrow4, 16};
    default: return {8, width, 0xFF, copyGIFrow8, 256};
    }
}

bool isBlack(const SrcPalette *palette, int32_t entry) {
    return palette->entries[entry][0] == 0 && palette->entries[entry][1] == 0 && palette->entries[entry][2] == 0;
}

// Integer division drops the remainder, so 10 becomes 16 for a multiple of 8, while 16 stays 16.
uint32_t roundUpTo(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// Needs the palette already copied and the body's size set to the frame's. A 10 x 5 frame gets 6
// pad columns and 3 pad rows, so the body becomes 16 x 8; its right and bottom edges still
// describe the frame alone.
void applyPadMode(Delivery &delivery, const SelectedFrame &frame, SrcImageBody *body) {
    // In a 1-bit image, ones select entry 1 and zeros entry 0, so a black entry 0 is not used for
    // the padding.
    delivery.padFill = isBlack(body->palette, 0) ? PAD_WITH_ONES : PAD_WITH_ZEROS;
    delivery.padRows = roundUpTo(frame.frameHeight, PAD_MULTIPLE) - frame.frameHeight;
    delivery.padColumns = roundUpTo(frame.frameWidth, PAD_MULTIPLE) - frame.frameWidth;
    body->height += int32_t(delivery.padRows);
    body->width += int32_t(delivery.padColumns);
}

// Copies as many frame palette entries as its count word says, never more
// than either palette holds.
void copyFramePalette(const SelectedFrame &frame, SrcPalette *to, int32_t room) {
    const SrcPalette *from = frame.framePalette;
    int32_t count = from->count;
    // A frame of 3 bits has at most 8 entries, whatever its count word says. A count of zero or
    // less copies nothing.
    const int32_t written = int32_t(1) << frame.frameBits;
    if (count > written) count = written;
    if (count > room) count = room;
    for (int32_t i = 0; i < count; ++i) {
        to->entries[i][0] = from->entries[i][0];
        to->entries[i][1] = from->entries[i][1];
        to->entries[i][2] = from->entries[i][2];
    }
}

Status fillImageObject(Delivery &delivery, const GifSource &source, const SrcInfo *info, SrcObject *object) {
    const SelectedFrame &frame = selectedFrame(source);
    SrcImageBody *body = &object->body.image;
    body->left = int32_t(frame.frameLeft);
    body->top = int32_t(frame.frameTop);
    // Right and bottom lie one past the frame's last pixel: left 10 and width 20 give right 30.
    body->right = int32_t(frame.frameLeft + frame.frameWidth);
    body->bottom = int32_t(frame.frameTop + frame.frameHeight);
    body->cornerLeft = int32_t(frame.frameLeft);
    body->cornerBottom = int32_t(frame.frameTop + frame.frameHeight);
    body->width = int32_t(frame.frameWidth);
    body->height = int32_t(frame.frameHeight);
    body->paletteKind = frame.paletteKind;
    if (frame.interlaced) {
        body->layout = LAYOUT_INTERLACED;
        delivery.pass = 1;
    } else {
        body->layout = LAYOUT_PLAIN;
    }

    const PixelFormat format = pixelFormatFor(frame.frameBits, frame.frameWidth);
    body->bitsPerPixel = int32_t(format.bitsPerPixel);
    delivery.rowBytes = format.rowBytes;
    delivery.lastByteMask = format.lastByteMask;
    delivery.packRow = format.packRow;

    SrcServices *services = hostServices(source);
    body->palette = services->newPalette(services, format.paletteEntries);
    if (body->palette == nullptr) {
        services->deleteObject(services, object);
        return Status::Refused;
    }
    // Cleared for each image, as applyPadMode runs only for some and the pads of an earlier image
    // would otherwise remain.
    delivery.padRows = 0;
    delivery.padColumns = 0;
    copyFramePalette(frame, body->palette, format.paletteEntries);
    if (info->padFlag == SRC_PAD_TO_BYTES && format.bitsPerPixel == 1) applyPadMode(delivery, frame, body);

    // Padding leaves the row size alone: the 1-bit size already counts whole bytes.
    body->rowBytes = int32_t(delivery.rowBytes);
    // Set last, so that a body is served only once its format, palette and padding are complete.
    delivery.servedBody = body;
    return Status::Ok;
}

} // namespace

Status handOutObject(Delivery &delivery, const GifSource &source, const SrcInfo *info, int32_t kind,
                     SrcObject **object) {
    if (kind == OBJ_IMAGE) {
        // The image object counts as handed out even if the host gives none.
        delivery.handedOutSelection = selectionCount(source);
        delivery.nextRow = 0;
    }
    SrcServices *services = hostServices(source);
    *object = services->newObject(services, kind);
    if (*object == nullptr) return Status::Refused;
    if (kind == OBJ_FRAME) (*object)->body.frame.frameNumber = selectedFrame(source).frameNumber;
    if (kind != OBJ_IMAGE) return Status::Ok;
    return fillImageObject(delivery, source, info, *object);
}

} // namespace qxgif
