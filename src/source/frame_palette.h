// Filling the palettes a source keeps: colour tables from the stream,
// copies of the global table, and synthesized grey ramps.
#ifndef QXGIF_FRAME_PALETTE_H
#define QXGIF_FRAME_PALETTE_H

#include "gif_source.h"

namespace qxgif {

// Reads a colour table of `entries` entries from the stream straight into palette.
bool readPaletteEntries(const GifSource &source, SrcPalette *palette, int32_t entries);
void copyPaletteEntries(SrcPalette *to, const SrcPalette *from, int32_t entries);
// Black to white in `entries` steps (entries >= 2).
void writeGreyRamp(SrcPalette *palette, int32_t entries);

} // namespace qxgif

#endif
