// The plug-in's entry points and the row callback: the only code that sees
// the whole source record, and the one place where the layers' statuses
// become what the host sees (a null source or object, 0 or 1, an end object,
// row -1).
#include "source_record.h"

namespace qxgif {
namespace {

constexpr int32_t NO_ROW = -1;

int32_t QXGIF_CALL readGIFrow(SrcImageBody *body, unsigned char *rowBuffer);

int32_t QXGIF_CALL selectGIFframeEntry(GIFsrcHeader *header, int32_t frameNumber) {
    GIFsrc *record = recordOf(header);
    return selectGIFframe(record->source, record->decoder, frameNumber) == Status::Ok ? 1 : 0;
}

// The selected frame's image object while it is due; else the move to the
// next frame, whose failed selection ends the sequence.
int32_t chooseObjectKind(GIFsrc *record) {
    GifSource &source = record->source;
    if (!frameReady(source)) return OBJ_END;
    if (imageObjectDue(record->delivery, source)) return OBJ_IMAGE;
    if (!hasFrameAfterSelected(source)) return OBJ_END;
    const int32_t next = selectedFrame(source).frameNumber + 1;
    return selectGIFframe(source, record->decoder, next) == Status::Ok ? OBJ_FRAME : OBJ_END;
}

// The source an image body names, while it is a valid source.
GIFsrc *recordOfBody(const SrcImageBody *body) {
    if (body == nullptr || body->source == nullptr) return nullptr;
    GIFsrc *record = recordOf(body->source);
    return record->header.signature == GIFSRC_SIGNATURE ? record : nullptr;
}

int32_t QXGIF_CALL readGIFrow(SrcImageBody *body, unsigned char *rowBuffer) {
    GIFsrc *record = recordOfBody(body);
    if (record == nullptr) return NO_ROW;
    uint32_t row = 0;
    const Status status = deliverRow(record->delivery, record->source, record->decoder, body, rowBuffer, &row);
    return status == Status::Ok ? int32_t(row) : NO_ROW;
}

} // namespace
} // namespace qxgif

using namespace qxgif;

extern "C" QXGIF_EXPORT GIFsrcHeader *QXGIF_CALL startSrcGIF(SrcStream *stream, SrcInfo *info) {
    SrcServices *services = info->services;
    if (services == nullptr) return nullptr;
    auto *record = static_cast<GIFsrc *>(services->allocZeroed(services, 1, sizeof(GIFsrc)));
    if (record == nullptr) return nullptr;
    // The header stays zero, the signature too, until the source is open.
    if (startGIFsource(record->source, record->decoder, services, stream, info) != Status::Ok) {
        releaseGIFsource(record->source);
        services->free(services, record);
        return nullptr;
    }
    GIFsrcHeader &header = record->header;
    header.signature = GIFSRC_SIGNATURE;
    header.stream = stream;
    header.info = info;
    header.getObject = getGIFobject;
    header.shutDown = shutDownGIFsrc;
    header.selectFrame = selectGIFframeEntry;
    return &header;
}

extern "C" QXGIF_EXPORT SrcObject *QXGIF_CALL getGIFobject(GIFsrcHeader *header) {
    GIFsrc *record = recordOf(header);
    stopServingRows(record->delivery);
    const int32_t kind = chooseObjectKind(record);
    SrcObject *object = nullptr;
    if (handOutObject(record->delivery, record->source, header->info, kind, &object) != Status::Ok) return nullptr;
    if (kind == OBJ_IMAGE) {
        object->body.image.readRow = readGIFrow;
        object->body.image.source = header;
    }
    return object;
}

extern "C" QXGIF_EXPORT void QXGIF_CALL shutDownGIFsrc(GIFsrcHeader *header) {
    GIFsrc *record = recordOf(header);
    record->header.signature = 0;
    SrcServices *services = hostServices(record->source);
    shutDownGIFsource(record->source);
    services->free(services, record);
}
