// The plain services over the C heap.
#include "plain_services.h"

#include <cstdlib>
#include <cstring>

namespace host {
namespace {

PlainServices &self(SrcServices *services) { return *reinterpret_cast<PlainServices *>(services); }

void *counted(SrcServices *services, void *block, uint64_t size) {
    if (block == nullptr) {
        PlainServices &s = self(services);
        ++s.failedAllocations;
        s.lastFailedSize = size;
    }
    return block;
}

// malloc(0) may return null: a block of 0 bytes is a block of 1.
size_t atLeastOne(uint64_t size) { return size == 0 ? 1 : size_t(size); }

void *QXGIF_CALL plainAlloc(SrcServices *services, uint32_t size) {
    return counted(services, std::malloc(atLeastOne(size)), size);
}

void *QXGIF_CALL plainAllocZeroed(SrcServices *services, uint32_t count, uint32_t size) {
    const uint64_t total = uint64_t(count) * size;
    void *block = total > UINT32_MAX ? nullptr : std::calloc(1, atLeastOne(total));
    return counted(services, block, total);
}

// On failure the old block is released: the reader lets go of it after a
// null result, so keeping it would leak.
void *QXGIF_CALL plainRealloc(SrcServices *services, void *block, uint32_t size) {
    void *grown = std::realloc(block, atLeastOne(size));
    if (grown == nullptr) std::free(block);
    return counted(services, grown, size);
}

int32_t QXGIF_CALL plainFree(SrcServices *, void *block) {
    std::free(block);
    return 1;
}

SrcObject *QXGIF_CALL plainNewObject(SrcServices *services, int32_t kind) {
    auto *object = static_cast<SrcObject *>(std::calloc(1, sizeof(SrcObject)));
    if (object != nullptr) std::memcpy(object->hostReserved, &kind, sizeof kind);
    return static_cast<SrcObject *>(counted(services, object, sizeof(SrcObject)));
}

int32_t QXGIF_CALL plainDeleteObject(SrcServices *, SrcObject *object) {
    std::free(object);
    return 1;
}

SrcPalette *QXGIF_CALL plainNewPalette(SrcServices *services, int32_t entries) {
    SrcPalette *palette = nullptr;
    if (entries >= 0 && entries <= SRC_PALETTE_MAX_ENTRIES) {
        // Zeroed: the reader writes only the entries of the frame's colour
        // table, and a host that shows the whole palette shows no garbage.
        palette = static_cast<SrcPalette *>(std::calloc(1, SRC_PALETTE_BYTES(entries)));
        if (palette != nullptr) palette->count = entries;
    }
    return static_cast<SrcPalette *>(counted(services, palette, uint64_t(uint32_t(entries))));
}

int32_t QXGIF_CALL plainDeletePalette(SrcServices *, SrcPalette *palette) {
    std::free(palette);
    return 1;
}

} // namespace

void initPlainServices(PlainServices &s) {
    s = PlainServices{};
    s.services.alloc = plainAlloc;
    s.services.allocZeroed = plainAllocZeroed;
    s.services.realloc = plainRealloc;
    s.services.free = plainFree;
    s.services.newObject = plainNewObject;
    s.services.deleteObject = plainDeleteObject;
    s.services.newPalette = plainNewPalette;
    s.services.deletePalette = plainDeletePalette;
}

int32_t plainObjectKind(const SrcObject *object) {
    int32_t kind = 0;
    if (object != nullptr) std::memcpy(&kind, object->hostReserved, sizeof kind);
    return kind;
}

void releasePlainObject(SrcServices &services, SrcObject *object) {
    if (object == nullptr) return;
    if (plainObjectKind(object) == OBJ_IMAGE && object->body.image.palette != nullptr)
        services.deletePalette(&services, object->body.image.palette);
    services.deleteObject(&services, object);
}

} // namespace host
