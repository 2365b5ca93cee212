// The source's own operations and the GIF format facts they share; only
// src/source includes this.
#ifndef QXGIF_SOURCE_OPS_H
#define QXGIF_SOURCE_OPS_H

#include "gif_source.h"
#include "../format/gif_format.h"

namespace qxgif {

// Bytes after the buffered data that a code read may look at.
constexpr uint32_t CODE_LOOKAHEAD_BYTES = 3;
constexpr uint32_t MAX_SUB_BLOCK_BYTES = 255;
// A fill stops taking sub-blocks once this many bytes are buffered: the
// largest target whose last sub-block and look-ahead still fit the buffer.
constexpr uint32_t FILL_TARGET_BYTES = DATA_BUFFER_BYTES - (MAX_SUB_BLOCK_BYTES - 1) - CODE_LOOKAHEAD_BYTES;
// Colour tables are read straight into their palettes; the buffer takes the
// other fixed-size reads, of a header or a descriptor at most.
static_assert(FILL_TARGET_BYTES >= GIF_HEADER_BYTES, "fixed-size reads fit the data buffer");

inline uint32_t readLE16(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

// Reads exactly count bytes from the source's stream; false on a short read.
inline bool readExactly(const GifSource &source, void *destination, int32_t count) {
    SrcStream *stream = source.stream;
    return stream->read(stream, destination, count) == count;
}

inline lzw::Blocks decoderBlocks(const GifSource &source) {
    return lzw::Blocks{source.lzwArea, decoderSideTables(source)};
}

// Records where every frame's image descriptor lies (frameCount 0 refuses).
void scanGIFframes(GifSource &source);
// Ok when at least one unread byte is buffered, NoData when none can be had.
Status fillGIFbuffer(GifSource &source);

} // namespace qxgif

#endif
