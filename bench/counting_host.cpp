// The benchmark's host: counters over the plain stream and services, and
// the plain driver's row loop into one reused buffer.
#include "counting_host.h"

#include <algorithm>
#include <cstring>

#include "driver.h"

namespace bench {
namespace {

// ---------------------------------------------------------------------------
// Stream

MemoryStream &self(SrcStream *stream) { return *reinterpret_cast<MemoryStream *>(stream); }
// The inner stream's callbacks take the inner SrcStream as their first argument, so each forwarded
// call passes &plain(s) and not the outer pointer it was given.
SrcStream &plain(MemoryStream &s) { return *s.plain.stream(); }

int32_t QXGIF_CALL streamRead(SrcStream *stream, void *destination, int32_t count) {
    MemoryStream &s = self(stream);
    // Taken before the read, which moves the position: the map needs the offset the bytes came
    // from.
    const int64_t at = s.plain.position();
    const int32_t n = plain(s).read(&plain(s), destination, count);
    // Nothing was delivered: the inner result goes back unchanged and no counter moves.
    if (n <= 0) return n;
    // Flags the delivered range until the first seek from the start; a read of 50 bytes at 100
    // sets flags 100 to 149. The map needs a flag for every byte of the file, since fill_n checks
    // no bounds.
    if (s.scanMap != nullptr && s.absoluteSeeks == 0)
        std::fill_n(s.scanMap->begin() + ptrdiff_t(at), size_t(n), uint8_t(1));
    s.bytesDelivered += uint64_t(n);
    if (s.absoluteSeeks == 0) s.bytesBeforeFirstAbsoluteSeek += uint64_t(n);
    return n;
}

int32_t QXGIF_CALL streamSeek(SrcStream *stream, int32_t offset, int32_t origin) {
    MemoryStream &s = self(stream);
    // Counted before the inner seek runs, so even one that fails ends the scan's share. Seeks of
    // another origin leave it open.
    if (origin == SRC_SEEK_SET) s.absoluteSeeks += 1;
    return plain(s).seek(&plain(s), offset, origin);
}

int32_t QXGIF_CALL streamTell(SrcStream *stream) {
    MemoryStream &s = self(stream);
    return plain(s).tell(&plain(s));
}

// ---------------------------------------------------------------------------
// Services: blocks carry a small header with their size, so that a release
// knows what it gives back; objects are of one size and palettes say theirs.

struct alignas(16) BlockHeader {
    // The size the reader asked for, without this header; the counters add and subtract this
    // number.
    uint32_t size;
    uint32_t frameTable; // grown by realloc
};

CountingServices &self(SrcServices *services) { return *reinterpret_cast<CountingServices *>(services); }
SrcServices &heap(CountingServices &s) { return s.heap.services; }
// Holds only for pointers that withHeader returned: the header lies directly before them.
BlockHeader *headerOf(void *block) { return static_cast<BlockHeader *>(block) - 1; }

int64_t &liveCounter(CountingServices &s, const BlockHeader &h) {
    return h.frameTable != 0 ? s.liveFrameTableBytes : s.liveBlockBytes;
}

// Turns a raw heap block into the one the reader sees: fills the header, counts the bytes and
// returns the address just past it. The header takes 16 bytes, so a request for 100 takes 116 from
// the heap and counts 100. A failed allocation passes through as null, uncounted.
void *withHeader(CountingServices &s, void *raw, uint32_t size, bool frameTable) {
    if (raw == nullptr) return nullptr;
    auto *h = static_cast<BlockHeader *>(raw);
    h->size = size;
    h->frameTable = frameTable ? 1 : 0;
    liveCounter(s, *h) += int64_t(size);
    return h + 1;
}

void *QXGIF_CALL servicesAlloc(SrcServices *services, uint32_t size) {
    CountingServices &s = self(services);
    return withHeader(s, heap(s).alloc(&heap(s), uint32_t(sizeof(BlockHeader) + size)), size, false);
}

void *QXGIF_CALL servicesAllocZeroed(SrcServices *services, uint32_t count, uint32_t size) {
    CountingServices &s = self(services);
    // A 64-bit product cannot wrap here: 65536 x 65536 gives 4294967296, which is over the limit
    // below and returns null. The limit also leaves room for the header.
    const uint64_t bytes = uint64_t(count) * size;
    if (bytes > UINT32_MAX - sizeof(BlockHeader)) return nullptr;
    return withHeader(s, heap(s).allocZeroed(&heap(s), 1, uint32_t(sizeof(BlockHeader) + bytes)), uint32_t(bytes),
                      false);
}

// The reader grows only its frame offsets table this way.
void *QXGIF_CALL servicesRealloc(SrcServices *services, void *block, uint32_t size) {
    CountingServices &s = self(services);
    // Stays null for a first allocation, so the heap's realloc then gets null and not an address
    // before it.
    BlockHeader *old = nullptr;
    if (block != nullptr) {
        old = headerOf(block);
        // The old size leaves the counter its header names, and withHeader adds the new one to the
        // frame table's: growing a table from 100 to 200 bytes is -100, then +200. This must
        // precede the realloc, after which the old header may be gone.
        liveCounter(s, *old) -= int64_t(old->size);
    }
    return withHeader(s, heap(s).realloc(&heap(s), old, uint32_t(sizeof(BlockHeader) + size)), size, true);
}

int32_t QXGIF_CALL servicesFree(SrcServices *services, void *block) {
    CountingServices &s = self(services);
    BlockHeader *h = headerOf(block);
    liveCounter(s, *h) -= int64_t(h->size);
    return heap(s).free(&heap(s), h);
}

SrcObject *QXGIF_CALL servicesNewObject(SrcServices *services, int32_t kind) {
    CountingServices &s = self(services);
    SrcObject *object = heap(s).newObject(&heap(s), kind);
    // Objects carry no header; this fixed size is added here and taken off again in
    // servicesDeleteObject.
    if (object != nullptr) s.liveObjectBytes += int64_t(sizeof(SrcObject));
    return object;
}

int32_t QXGIF_CALL servicesDeleteObject(SrcServices *services, SrcObject *object) {
    CountingServices &s = self(services);
    s.liveObjectBytes -= int64_t(sizeof(SrcObject));
    return heap(s).deleteObject(&heap(s), object);
}

SrcPalette *QXGIF_CALL servicesNewPalette(SrcServices *services, int32_t entries) {
    CountingServices &s = self(services);
    SrcPalette *palette = heap(s).newPalette(&heap(s), entries);
    // paletteBytes gives 0 for null, so a failed allocation leaves the counter alone.
    s.livePaletteBytes += paletteBytes(palette);
    return palette;
}

int32_t QXGIF_CALL servicesDeletePalette(SrcServices *services, SrcPalette *palette) {
    CountingServices &s = self(services);
    // The size comes from the palette's own count, so it is read before the palette goes. A count
    // changed since servicesNewPalette would leave the counter off by the difference.
    s.livePaletteBytes -= paletteBytes(palette);
    return heap(s).deletePalette(&heap(s), palette);
}

// Bytes the reader holds: its blocks and its palettes, not what it handed
// out (objects, and the palette of the image object the host holds).
int64_t heldBytes(const CountingServices &s, const SrcPalette *hostPalette) {
    return s.liveBlockBytes + s.liveFrameTableBytes + s.livePaletteBytes - paletteBytes(hostPalette);
}

// Every row into one buffer; what the reader holds, after each frame.
class Reading : public host::PictureHooks {
public:
    Reading(const CountingServices &services, ReadSummary &summary, RowSink *sink)
        : services_(services), summary_(summary), sink_(sink) {}

    // Keeps a pointer to the image body for row and rowsEnded, so the object must live until its
    // rows have ended. The buffer has at least one byte, even for a rowBytes of 0, because row
    // reads its first and last.
    uint8_t *image(SrcObject &object, int32_t) override {
        body_ = &object.body.image;
        frame_ = summary_.frames++;
        if (sink_ != nullptr) sink_->frameStarted(frame_, *body_);
        row_.resize(std::max<size_t>(size_t(std::max(body_->rowBytes, 0)), 1));
        return row_.data();
    }

    void row(int32_t number) override {
        summary_.checksum += row_[0] + row_.back();
        if (sink_ != nullptr) sink_->row(frame_, number, row_.data(), size_t(body_->rowBytes));
        // right is exclusive: a frame from left 10 to right 170 adds 160 for each row.
        summary_.pixels += uint64_t(body_->right - body_->left);
    }

    void rowsEnded(bool) override {
        // Measured while the image's palette is still in the live count, so heldBytes can take it
        // off.
        summary_.peakHeld = std::max(summary_.peakHeld, heldBytes(services_, body_->palette));
    }

private:
    const CountingServices &services_;
    ReadSummary &summary_;
    RowSink *sink_;
    SrcImageBody *body_ = nullptr;
    int32_t frame_ = 0;
    std::vector<uint8_t> row_;
};

} // namespace

void initMemoryStream(MemoryStream &s, const uint8_t *data, size_t size) {
    std::memset(&s.stream, 0, sizeof s.stream);
    s.stream.read = streamRead;
    s.stream.seek = streamSeek;
    s.stream.tell = streamTell;
    s.plain.openMemory(data, size);
    s.bytesDelivered = 0;
    s.absoluteSeeks = 0;
    s.bytesBeforeFirstAbsoluteSeek = 0;
    // Cleared here, so a caller who wants the map sets it after this call.
    s.scanMap = nullptr;
}

void initServices(CountingServices &s) {
    // Zeroes the counters and wipes every callback, so it has to come before the heap and the
    // callbacks are set.
    s = CountingServices{};
    host::initPlainServices(s.heap);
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
    host::Driver driver(host::plainKeeper(services.services));
    // A file that does not open gives the default summary, with opened false and all counts 0.
    if (!driver.start(&stream.stream, &services.services)) return summary;
    summary.opened = true;
    // No image object is out yet, hence the null palette. The peak starts from this value, so a
    // file without images reports it and not 0.
    summary.heldAfterOpen = heldBytes(services, nullptr);
    summary.peakHeld = summary.heldAfterOpen;
    summary.fixedHeld = services.liveBlockBytes;
    summary.frameTableHeld = services.liveFrameTableBytes;
    summary.palettesHeld = services.livePaletteBytes;
    Reading reading(services, summary, sink);
    host::takePicture(driver, reading);
    driver.shutDown();
    return summary;
}

} // namespace bench
