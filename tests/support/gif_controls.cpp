/*
 * Walks a GIF's blocks from the end of the screen descriptor, jumping over colour tables and
 * sub-blocks without decoding pixels. Graphic controls are gathered in a pending record, which the
 * next image descriptor completes and moves to the result. The position may run past the end of
 * cut data; the loop condition in readControls then ends the walk.
 */
#include "support/gif_controls.h"

#include <cstddef>

namespace gifc {
namespace {

constexpr size_t SCREEN_END = 13;
constexpr size_t BACKGROUND_AT = 11;
constexpr size_t FLAGS_AT = 10;
constexpr size_t DESCRIPTOR_BYTES = 10; // separator included
constexpr size_t DESCRIPTOR_FLAGS_AT = 9;
constexpr uint8_t TABLE_FLAG = 0x80;
constexpr uint8_t TABLE_SIZE_BITS = 0x07;
constexpr uint8_t EXTENSION = 0x21;
constexpr uint8_t IMAGE = 0x2C;
constexpr uint8_t GRAPHIC_CONTROL = 0xF9;
constexpr uint8_t TRANSPARENT_FLAG = 0x01;
constexpr int DISPOSAL_SHIFT = 2;
constexpr uint8_t DISPOSAL_BITS = 0x07;
constexpr size_t GRAPHIC_CONTROL_BYTES = 4;

// Flags 0x81 give 3 << 2 = 12 bytes, four entries of three; without the table bit there is nothing
// to skip.
size_t tableBytes(uint8_t flags) { return (flags & TABLE_FLAG) != 0 ? 3u << ((flags & TABLE_SIZE_BITS) + 1) : 0; }

// Position after the sub-blocks starting at p (terminator included).
size_t skipSubBlocks(const std::vector<uint8_t> &gif, size_t p) {
    while (p < gif.size() && gif[p] != 0) p += size_t(gif[p]) + 1;
    return p + 1;
}

} // namespace

FileControls readControls(const std::vector<uint8_t> &gif) {
    FileControls out;
    if (gif.size() < SCREEN_END) return out;
    out.background = gif[BACKGROUND_AT];
    size_t p = SCREEN_END + tableBytes(gif[FLAGS_AT]);
    ImageControl pending;
    while (p < gif.size()) {
        if (gif[p] == EXTENSION && p + 2 < gif.size()) {
            const uint8_t label = gif[p + 1];
            const size_t block = p + 2;
            if (label == GRAPHIC_CONTROL && gif[block] >= GRAPHIC_CONTROL_BYTES &&
                block + GRAPHIC_CONTROL_BYTES < gif.size()) {
                const uint8_t packed = gif[block + 1];
                // A packed byte of 0x09 gives disposal 2 and has the transparent flag set.
                pending.disposal = (packed >> DISPOSAL_SHIFT) & DISPOSAL_BITS;
                pending.transparent = (packed & TRANSPARENT_FLAG) != 0 ? gif[block + 4] : NO_TRANSPARENCY;
            }
            // Starts again from the first size byte, not from the fields just read, so longer
            // controls and other extensions are skipped the same way.
            p = skipSubBlocks(gif, block);
        } else if (gif[p] == IMAGE && p + DESCRIPTOR_BYTES <= gif.size()) {
            const uint8_t flags = gif[p + DESCRIPTOR_FLAGS_AT];
            pending.localTable = (flags & TABLE_FLAG) != 0;
            out.images.push_back(pending);
            pending = ImageControl{};
            p += DESCRIPTOR_BYTES + tableBytes(flags) + 1; // the minimum code size byte
            p = skipSubBlocks(gif, p);
        } else {
            break; // the trailer, or anything the reader would stop at too
        }
    }
    return out;
}

} // namespace gifc
