// Ending a source and releasing what it holds, in a fixed order.
#include "gif_source.h"

namespace qxgif {

void releaseSource(GIFsrc *source) {
    SrcServices *services = source->services;
    if (source->ioBuffer != nullptr) services->free(services, source->ioBuffer);
    if (source->lzwArea != nullptr) services->free(services, source->lzwArea);
    if (source->globalPalette != nullptr) services->deletePalette(services, source->globalPalette);
    if (source->framePalette != nullptr) services->deletePalette(services, source->framePalette);
    if (source->frameOffsets != nullptr) services->free(services, source->frameOffsets);
    services->free(services, source);
}

} // namespace qxgif

extern "C" QXGIF_EXPORT void QXGIF_CALL shutDownGIFsrc(GIFsrcHeader *header) {
    using namespace qxgif;
    GIFsrc *source = asSource(header);
    source->header.signature = 0;
    SrcStream *stream = source->header.stream;
    if (stream->finish != nullptr) stream->finish(stream);
    releaseSource(source);
}
