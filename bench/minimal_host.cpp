// A minimal host: memory stream, counting heap services, and the row loop.
#include "minimal_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace bench {
namespace {

// ---------------------------------------------------------------------------
// Stream

MemoryStream *asMemory(SrcStream *s) { return reinterpret_cast<MemoryStream *>(s); }

// This stream has nothing to set up or tear down, so both callbacks just report success.
int32_t QXGIF_CALL streamPrepare(SrcStream *) { return 1; }
int32_t QXGIF_CALL streamFinish(SrcStream *) { return 1; }

int32_t QXGIF_CALL streamRead(SrcStream *stream, void *destination, int32_t count) {
    MemoryStream *s = asMemory(stream);
    // The position can lie past the end after a seek; testing it first keeps the subtraction below
    // from wrapping.
    if (count <= 0 || s->position >= s->size) return 0;
    // A short read at the end: with 100 bytes, position 90 and a count of 64, it delivers 10.
    const size_t n = std::min(size_t(count), s->size - s->position);
    std::memcpy(destination, s->data + s->position, n);
    // Uses the position as it was before the read, so it must stay ahead of the advance below.
    if (s->scanMap != nullptr && s->absoluteSeeks == 0)
        std::fill_n(s->scanMap->begin() + ptrdiff_t(s->position), n, uint8_t(1));
    s->position += n;
    s->bytesDelivered += n;
    if (s->absoluteSeeks == 0) s->bytesBeforeFirstAbsoluteSeek += n;
    return int32_t(n);
}

int32_t QXGIF_CALL streamSeek(SrcStream *stream, int32_t offset, int32_t origin) {
    MemoryStream *s = asMemory(stream);
    int64_t target = 0;
    if (origin == SRC_SEEK_SET) {
        target = offset;
        // Counted even if the target is refused below; from here on reads no longer belong to the
        // scan.
        s->absoluteSeeks += 1;
    } else if (origin == SRC_SEEK_FORWARD) {
        target = int64_t(s->position) + offset;
    } else {
        return 0;
    }
    // Targets past the end of the data are accepted, and the next read then returns 0. The upper
    // limit keeps the position within what streamTell can return as an int32_t.
    if (target < 0 || target > INT32_MAX) return 0;
    s->position = size_t(target);
    return 1;
}

int32_t QXGIF_CALL streamTell(SrcStream *stream) { return int32_t(asMemory(stream)->position); }

// ---------------------------------------------------------------------------
// Services: every block carries a small header with its size and kind.

enum Kind : uint32_t { BLOCK = 1, FRAME_TABLE = 2, PALETTE = 3, OBJECT = 4 };
// Stands in the header of every live block; releaseBlock refuses a block without it.
constexpr uint32_t BLOCK_MAGIC = 0x51584746; // "QXGF"

// Exactly 16 bytes, so the address just past it is still aligned to 16 whenever the raw block is.
struct alignas(16) BlockHeader {
    uint32_t size;
    uint32_t kind;
    uint32_t magic;
    int32_t objectKind; // the kind newObject was asked for
};

CountingServices *asCounting(SrcServices *s) { return reinterpret_cast<CountingServices *>(s); }

// Kinds other than the three named fall to the plain block counter.
int64_t &liveCounter(CountingServices *s, uint32_t kind) {
    switch (kind) {
    case FRAME_TABLE: return s->liveFrameTableBytes;
    case PALETTE: return s->livePaletteBytes;
    case OBJECT: return s->liveObjectBytes;
    default: return s->liveBlockBytes;
    }
}

// All allocations but a regrown frame table come through here. The block gets at least one byte
// after the header, so a size of 0 allocates 17 bytes yet counts as 0. A failure returns null and
// counts nothing.
void *newBlock(CountingServices *s, size_t size, uint32_t kind, bool zeroed) {
    const size_t total = sizeof(BlockHeader) + std::max<size_t>(size, 1);
    void *raw = zeroed ? std::calloc(1, total) : std::malloc(total);
    if (raw == nullptr) return nullptr;
    auto *h = static_cast<BlockHeader *>(raw);
    h->size = uint32_t(size);
    h->kind = kind;
    h->magic = BLOCK_MAGIC;
    h->objectKind = 0;
    liveCounter(s, kind) += int64_t(size);
    return h + 1;
}

BlockHeader *headerOf(void *block) { return static_cast<BlockHeader *>(block) - 1; }

// Takes the size and kind from the header, so callers need not know them. Null returns false
// without counting a failure; a wrong magic counts one and leaves both the memory and the live
// counters untouched.
bool releaseBlock(CountingServices *s, void *block) {
    if (block == nullptr) return false;
    BlockHeader *h = headerOf(block);
    if (h->magic != BLOCK_MAGIC) {
        s->failures += 1;
        return false;
    }
    liveCounter(s, h->kind) -= int64_t(h->size);
    h->magic = 0;
    std::free(h);
    return true;
}

void *QXGIF_CALL servicesAlloc(SrcServices *s, uint32_t size) { return newBlock(asCounting(s), size, BLOCK, false); }

void *QXGIF_CALL servicesAllocZeroed(SrcServices *s, uint32_t count, uint32_t size) {
    // Multiplied in 64 bits so that a product over 32 bits is seen and refused: 65536 x 65536
    // would otherwise wrap to 0.
    const uint64_t bytes = uint64_t(count) * size;
    if (bytes > UINT32_MAX) return nullptr;
    return newBlock(asCounting(s), size_t(bytes), BLOCK, true);
}

// The reader grows only its frame offsets table this way.
void *QXGIF_CALL servicesRealloc(SrcServices *services, void *block, uint32_t size) {
    CountingServices *s = asCounting(services);
    if (block == nullptr) return newBlock(s, size, FRAME_TABLE, false);
    BlockHeader *old = headerOf(block);
    // The old size goes off under the old kind, since the header is about to move. Growing from
    // 100 to 200 bytes takes off 100 here and adds 200 below.
    liveCounter(s, old->kind) -= int64_t(old->size);
    // realloc copies the header along with the contents, so the magic stays valid and only size
    // and kind are written again.
    auto *h = static_cast<BlockHeader *>(std::realloc(old, sizeof(BlockHeader) + std::max<uint32_t>(size, 1)));
    if (h == nullptr) {
        // A failed realloc leaves the old block allocated, but its bytes have already left the
        // count, so it is freed here. After a null result the caller's old pointer is dead.
        std::free(old);
        return nullptr;
    }
    h->size = size;
    h->kind = FRAME_TABLE;
    liveCounter(s, FRAME_TABLE) += int64_t(size);
    return h + 1;
}

int32_t QXGIF_CALL servicesFree(SrcServices *s, void *block) { return releaseBlock(asCounting(s), block) ? 1 : 0; }

SrcObject *QXGIF_CALL servicesNewObject(SrcServices *s, int32_t kind) {
    void *object = newBlock(asCounting(s), sizeof(SrcObject), OBJECT, true);
    // Kept in the header for readAllFrames, which reads it back to tell images, frames and the end
    // apart.
    if (object != nullptr) headerOf(object)->objectKind = kind;
    return static_cast<SrcObject *>(object);
}

int32_t QXGIF_CALL servicesDeleteObject(SrcServices *s, SrcObject *object) {
    return releaseBlock(asCounting(s), object) ? 1 : 0;
}

SrcPalette *QXGIF_CALL servicesNewPalette(SrcServices *s, int32_t entries) {
    // Checked before the size is worked out from entries; 0 is allowed and gives a palette without
    // entries.
    if (entries < 0 || entries > SRC_PALETTE_MAX_ENTRIES) return nullptr;
    auto *p = static_cast<SrcPalette *>(newBlock(asCounting(s), SRC_PALETTE_BYTES(entries), PALETTE, true));
    if (p != nullptr) p->count = entries;
    return p;
}

int32_t QXGIF_CALL servicesDeletePalette(SrcServices *s, SrcPalette *palette) {
    return releaseBlock(asCounting(s), palette) ? 1 : 0;
}

// Bytes the reader holds: its blocks and its palettes, not what it handed
// out (objects, and the palette of the image object the host holds).
int64_t heldBytes(const CountingServices &s, const SrcPalette *hostPalette) {
    return s.liveBlockBytes + s.liveFrameTableBytes + s.livePaletteBytes - paletteBytes(hostPalette);
}

// The palette goes first, because its pointer lies inside the object. Only an image's body may be
// read as one, hence the flag. An image without a palette is fine: releaseBlock ignores null.
void releaseObject(CountingServices &s, SrcObject *object, bool image) {
    if (image) releaseBlock(&s, object->body.image.palette);
    releaseBlock(&s, object);
}

} // namespace

void initMemoryStream(MemoryStream &s, const uint8_t *data, size_t size) {
    // Resets position, counters and scan map together, so a stream can be set up again for another
    // pass. The data is not copied and must outlive the stream.
    s = MemoryStream{};
    s.stream.prepare = streamPrepare;
    s.stream.read = streamRead;
    s.stream.seek = streamSeek;
    s.stream.tell = streamTell;
    s.stream.finish = streamFinish;
    s.data = data;
    s.size = size;
}

void initServices(CountingServices &s) {
    // Wipes the callbacks as well as the counters, so it comes before they are set.
    s = CountingServices{};
    s.services.alloc = servicesAlloc;
    s.services.allocZeroed = servicesAllocZeroed;
    s.services.realloc = servicesRealloc;
    s.services.free = servicesFree;
    s.services.newObject = servicesNewObject;
    s.services.deleteObject = servicesDeleteObject;
    s.services.newPalette = servicesNewPalette;
    s.services.deletePalette = servicesDeletePalette;
}

int64_t paletteBytes(const SrcPalette *palette) {
    return palette == nullptr ? 0 : int64_t(SRC_PALETTE_BYTES(palette->count));
}

ReadSummary readAllFrames(const uint8_t *data, size_t size, RowSink *sink) {
    ReadSummary summary;
    MemoryStream stream;
    initMemoryStream(stream, data, size);
    CountingServices services;
    initServices(services);
    SrcInfo info;
    // Every field not set below is zero when the reader sees it.
    std::memset(&info, 0, sizeof info);
    info.services = &services.services;

    GIFsrcHeader *gif = startSrcGIF(&stream.stream, &info);
    if (gif == nullptr) return summary;
    summary.opened = true;
    // These figures are taken before the first object is asked for, so no palette is in the host's
    // hands and nothing is subtracted.
    summary.heldAfterOpen = heldBytes(services, nullptr);
    summary.peakHeld = summary.heldAfterOpen;
    summary.fixedHeld = services.liveBlockBytes;
    summary.frameTableHeld = services.liveFrameTableBytes;
    summary.palettesHeld = services.livePaletteBytes;

    std::vector<uint8_t> row;
    // Each turn takes one object and releases it. A frame object is skipped, an image has its rows
    // pulled, and null or any other kind ends the loop.
    for (;;) {
        SrcObject *object = getGIFobject(gif);
        if (object == nullptr) break;
        // Read before the release below, which frees the header along with the object.
        const int32_t kind = headerOf(object)->objectKind;
        if (kind != OBJ_IMAGE) {
            releaseObject(services, object, false);
            if (kind == OBJ_FRAME) continue;
            break; // the end object
        }
        SrcImageBody *body = &object->body.image;
        const int32_t frame = summary.frames++;
        if (sink != nullptr) sink->frameStarted(frame, *body);
        // At least one byte, so that row[0] and row.back() exist even when rowBytes is 0. The
        // buffer is reused from frame to frame.
        row.resize(std::max<size_t>(size_t(body->rowBytes), 1));
        const SrcRowCallback readRow = body->readRow;
        int32_t r;
        // A result of 0 or more is the number of the row just written; a negative one ends the
        // image.
        while ((r = readRow(body, row.data())) >= 0) {
            summary.checksum += row[0] + row.back();
            if (sink != nullptr) sink->row(frame, r, row.data(), size_t(body->rowBytes));
            summary.pixels += uint64_t(body->right - body->left);
        }
        // Must come before the release: it reads the palette through the object, and that palette
        // is still in the live count it is subtracted from.
        summary.peakHeld = std::max(summary.peakHeld, heldBytes(services, body->palette));
        releaseObject(services, object, true);
    }
    // The stream and services are locals still alive here, as the reader may call both while
    // closing. The summary is already complete, so what is freed now does not change it.
    shutDownGIFsrc(gif);
    return summary;
}

} // namespace bench
