// Ending a source and releasing what it holds, in a fixed order.
#include "gif_source.h"

namespace qxgif {

// Hands every non-null block and palette back through the host's services, so a source whose start
// stopped partway can be released too; the pointers are not cleared, so this must run once per
// source.
void releaseGIFsource(GifSource &source) {
    SrcServices *services = source.services;
    if (source.ioBuffer != nullptr) services->free(services, source.ioBuffer);
    if (source.lzwArea != nullptr) services->free(services, source.lzwArea);
    if (source.globalPalette != nullptr) services->deletePalette(services, source.globalPalette);
    if (source.frame.framePalette != nullptr) services->deletePalette(services, source.frame.framePalette);
    if (source.frameOffsets != nullptr) services->free(services, source.frameOffsets);
}

void shutDownGIFsource(GifSource &source) {
    SrcStream *stream = source.stream;
    // finish is optional; it runs while the source's buffers still exist.
    if (stream->finish != nullptr) stream->finish(stream);
    releaseGIFsource(source);
}

} // namespace qxgif
