// The source record behind every handle: the header the host reads, then
// one part for each layer, each written only by its own layer's code.
// Private to the library: only the entry points see the whole of it.
#ifndef QXGIF_SOURCE_RECORD_H
#define QXGIF_SOURCE_RECORD_H

#include "delivery/delivery.h"

namespace qxgif {

struct GIFsrc {
    GIFsrcHeader header;  // first: the host reads its eight words
    GifSource source;     // src/source
    Delivery delivery;    // src/delivery
    lzw::Decoder decoder; // src/lzw
};

inline GIFsrc *recordOf(GIFsrcHeader *header) { return reinterpret_cast<GIFsrc *>(header); }

} // namespace qxgif

#endif
