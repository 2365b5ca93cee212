#include "frame_palette.h"
#include "source_ops.h"

namespace qxgif {

constexpr int32_t RGB_BYTES = 3;

// The file's entries are the palette's: red, green, blue, 3 bytes each.
bool readPaletteEntries(const GifSource &source, SrcPalette *palette, int32_t entries) {
    return readExactly(source, palette->entries, RGB_BYTES * entries);
}

void copyPaletteEntries(SrcPalette *to, const SrcPalette *from, int32_t entries) {
    for (int32_t i = 0; i < entries; ++i) {
        to->entries[i][0] = from->entries[i][0];
        to->entries[i][1] = from->entries[i][1];
        to->entries[i][2] = from->entries[i][2];
    }
}

void writeGreyRamp(SrcPalette *palette, int32_t entries) {
    const int32_t last = entries - 1;
    for (int32_t j = 0; j < entries; ++j) {
        // The integer quotient equals truncating j * (256.0 / last) for every
        // power-of-two size, and needs no floating point.
        int32_t grey = j == last ? 255 : (256 * j) / last;
        auto value = static_cast<unsigned char>(grey);
        palette->entries[j][0] = value;
        palette->entries[j][1] = value;
        palette->entries[j][2] = value;
    }
}

} // namespace qxgif
