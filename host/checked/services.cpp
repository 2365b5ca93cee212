// Checked host services over the plain services: blocks, objects and
// palettes from the plain tier's heap, every live block tracked with its
// kind and size, every call logged, allocation faults injected, wrong
// releases refused and counted.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <unordered_map>
#include <unordered_set>

#include "host.h"
#include "plain_services.h"

namespace host {
namespace {

// Stands between the reader and a plain heap, so that each service call can be counted, made to
// fail, logged and checked. initServices fills the function table and creates the tracking; the
// callbacks get from the table pointer back to the whole record. An allocation passes the fault
// test, takes a block from newBlock and is logged; a release is checked against the live blocks
// before anything is freed. Calls need initServices first, and clean has to be asked before
// destroyServices, because a record without tracking reports no live blocks.
constexpr uint8_t BLOCK_PATTERN = 0xBE;
constexpr uint8_t OBJECT_PATTERN = 0xA5;
constexpr uint8_t PALETTE_PATTERN = UNWRITTEN_PALETTE_BYTE;
// The bytes of an object ahead of its body. They keep OBJECT_PATTERN from newObject on, and
// headerIntact looks for it again at release.
constexpr size_t OBJECT_HOST_BYTES = offsetof(SrcObject, body);

struct LiveBlock {
    BlockKind kind = BlockKind::Block;
    size_t size = 0;
    int32_t objectKind = 0; // kind given to newObject
};

// An address is in `live` or in `released`, not in both: track takes it out of `released`, and
// untrackAndFree moves it back there.
struct Tracking {
    PlainServices heap; // where every block comes from and goes back to
    std::unordered_map<const void *, LiveBlock> live;
    std::unordered_set<const void *> released; // released and not handed out again
};

// The cast holds only while `services` is the first member of HostServices, so that both share one
// address.
HostServices &self(SrcServices *services) { return *reinterpret_cast<HostServices *>(services); }
// Dereferences `impl` unchecked, so initServices must have run; the queries use trackingOf
// instead, which may give null.
Tracking &tracking(HostServices &h) { return *static_cast<Tracking *>(h.impl); }
const Tracking *trackingOf(const HostServices &h) { return static_cast<const Tracking *>(h.impl); }

// The live block at `block`; null when there is none (or no tracking).
const LiveBlock *findLive(const HostServices &h, const void *block) {
    const Tracking *t = trackingOf(h);
    if (t == nullptr) return nullptr;
    auto it = t->live.find(block);
    return it != t->live.end() ? &it->second : nullptr;
}

void logEvent(HostServices &h, ServiceOp op, uint64_t size, const void *block, bool failed,
              const void *oldBlock = nullptr) {
    ServiceEvent e;
    e.op = op;
    e.size = size;
    e.block = block;
    e.failed = failed;
    e.oldBlock = oldBlock;
    h.events.push_back(std::move(e));
}

// Counts the allocation and says whether it is to fail.
bool allocationFails(HostServices &h) {
    // Counted before the fault test, so calls that fail or are refused take a number too. With
    // failAllocation = 3 the third call fails; with failAllFrom the fourth and later ones fail as
    // well.
    ++h.allocations;
    const int64_t n = h.faults.failAllocation;
    if (n <= 0) return false;
    return h.allocations == n || (h.faults.failAllFrom && h.allocations > n);
}

void track(HostServices &h, void *block, BlockKind kind, size_t size, int32_t objectKind = 0) {
    Tracking &t = tracking(h);
    // The heap may hand out a freed address again, and it then stops counting as released.
    t.released.erase(block);
    t.live[block] = LiveBlock{kind, size, objectKind};
}

// Checks that `block` may be released as `kind`; counts the error otherwise.
bool releasable(HostServices &h, const void *block, BlockKind kind) {
    if (block == nullptr) {
        ++h.nullReleases;
        return false;
    }
    Tracking &t = tracking(h);
    auto it = t.live.find(block);
    if (it == t.live.end()) {
        // The block is not live here, so `released` only tells a second release from an address
        // these services did not hand out.
        if (t.released.count(block) != 0) ++h.doubleReleases;
        else ++h.unknownReleases;
        return false;
    }
    // The block stays live after a release of the wrong kind, so it counts as a leak until the
    // matching operation releases it.
    if (it->second.kind != kind) {
        ++h.wrongKindReleases;
        return false;
    }
    return true;
}

void heapFree(Tracking &t, const void *block) { t.heap.services.free(&t.heap.services, const_cast<void *>(block)); }

void untrackAndFree(HostServices &h, void *block) {
    Tracking &t = tracking(h);
    t.live.erase(block);
    t.released.insert(block);
    heapFree(t, block);
}

// A block from the plain heap, filled and tracked; null when the heap has none.
void *newBlock(HostServices &h, size_t size, uint8_t fill, BlockKind kind = BlockKind::Block, int32_t objectKind = 0) {
    SrcServices &heap = tracking(h).heap.services;
    // The narrowing loses nothing: the callers pass 32-bit sizes, small fixed ones, or a total
    // that allocZeroed has checked.
    void *block = heap.alloc(&heap, uint32_t(size));
    if (block == nullptr) return nullptr;
    // For size 0 one byte is still written, which relies on the plain heap giving at least one;
    // the tracked size remains 0.
    std::memset(block, fill, size == 0 ? 1 : size);
    track(h, block, kind, size, objectKind);
    return block;
}

// An allocation answered with null without a block: logged as failed.
std::nullptr_t refused(HostServices &h, ServiceOp op, uint64_t size) {
    logEvent(h, op, size, nullptr, true);
    return nullptr;
}

// The word a release logs: the size of a block, the kind of an object, the
// count word of a palette.
uint64_t releaseWord(const void *block, const LiveBlock &live) {
    switch (live.kind) {
    case BlockKind::Block: return live.size;
    // Going through uint32_t stops sign extension: kind -1 is logged as 0xFFFFFFFF, the same word
    // that newObject logs.
    case BlockKind::Object: return uint64_t(uint32_t(live.objectKind));
    case BlockKind::Palette: return uint64_t(uint32_t(static_cast<const SrcPalette *>(block)->count));
    }
    return 0;
}

bool headerIntact(const SrcObject *object) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(object);
    for (size_t i = 0; i < OBJECT_HOST_BYTES; ++i)
        if (bytes[i] != OBJECT_PATTERN) return false;
    return true;
}

// Releases `block` as `kind`, logged as `op`; a release refused (see
// releasable) is logged as failed and releases nothing.
bool releaseLogged(HostServices &h, ServiceOp op, void *block, BlockKind kind) {
    if (!releasable(h, block, kind)) {
        logEvent(h, op, 0, block, true);
        return false;
    }
    // Must be read before untrackAndFree: it needs the tracking entry, and for a palette the count
    // word inside the block itself. The lookup cannot add an entry, since releasable has just
    // found one.
    const uint64_t word = releaseWord(block, tracking(h).live[block]);
    // Damage is only counted; the object is still released, and the call still succeeds.
    if (kind == BlockKind::Object && !headerIntact(static_cast<const SrcObject *>(block))) ++h.objectHeaderDamaged;
    untrackAndFree(h, block);
    logEvent(h, op, word, block, false);
    return true;
}

void *QXGIF_CALL serviceAlloc(SrcServices *services, uint32_t size) {
    HostServices &h = self(services);
    if (allocationFails(h)) return refused(h, ServiceOp::Alloc, size);
    void *block = newBlock(h, size, BLOCK_PATTERN);
    logEvent(h, ServiceOp::Alloc, size, block, block == nullptr);
    return block;
}

void *QXGIF_CALL serviceAllocZeroed(SrcServices *services, uint32_t count, uint32_t size) {
    HostServices &h = self(services);
    // Multiplied in 64 bits so that an overflow shows: 65536 x 65536 gives 4294967296, which 32
    // bits would wrap to 0.
    const uint64_t total = uint64_t(count) * uint64_t(size);
    // Tested before the size check, so an oversized request that meets the injected failure does
    // not count in badRequests.
    if (allocationFails(h)) return refused(h, ServiceOp::AllocZeroed, total);
    if (total > UINT32_MAX) {
        ++h.badRequests;
        return refused(h, ServiceOp::AllocZeroed, total);
    }
    void *block = newBlock(h, size_t(total), 0);
    logEvent(h, ServiceOp::AllocZeroed, total, block, block == nullptr);
    return block;
}

void *QXGIF_CALL serviceRealloc(SrcServices *services, void *block, uint32_t size) {
    HostServices &h = self(services);
    // Asked once at the top, so every realloc takes exactly one allocation number, even one
    // refused below for a bad block.
    const bool fails = allocationFails(h);
    if (block == nullptr) { // acts as alloc
        void *fresh = fails ? nullptr : newBlock(h, size, BLOCK_PATTERN);
        logEvent(h, ServiceOp::Realloc, size, fresh, fresh == nullptr, nullptr);
        return fresh;
    }
    // Comes before the injected failure is acted on, because that path frees the old block and
    // must not be given one that is not live.
    if (!releasable(h, block, BlockKind::Block)) {
        logEvent(h, ServiceOp::Realloc, size, nullptr, true, block);
        return nullptr;
    }
    if (fails) {
        // The host releases the old block itself: see host.h.
        untrackAndFree(h, block);
        logEvent(h, ServiceOp::Realloc, size, nullptr, true, block);
        return nullptr;
    }
    const size_t oldSize = tracking(h).live[block].size;
    // Always a new block, so that a reader that keeps the old pointer is caught.
    void *fresh = newBlock(h, size, BLOCK_PATTERN);
    if (fresh == nullptr) { // a real shortage: the old block stays the reader's
        logEvent(h, ServiceOp::Realloc, size, nullptr, true, block);
        return nullptr;
    }
    // Copies the smaller of the two sizes: growing from 10 to 16 bytes copies 10 and leaves the
    // last 6 at 0xBE. The old block may be freed only after this.
    std::memcpy(fresh, block, oldSize < size ? oldSize : size);
    untrackAndFree(h, block);
    logEvent(h, ServiceOp::Realloc, size, fresh, false, block);
    return fresh;
}

int32_t QXGIF_CALL serviceFree(SrcServices *services, void *block) {
    return releaseLogged(self(services), ServiceOp::Free, block, BlockKind::Block) ? 1 : 0;
}

SrcObject *QXGIF_CALL serviceNewObject(SrcServices *services, int32_t kind) {
    HostServices &h = self(services);
    const uint64_t kindWord = uint64_t(uint32_t(kind));
    if (allocationFails(h)) return refused(h, ServiceOp::NewObject, kindWord);
    // A plain block, not a plain object: the host bytes keep the pattern.
    void *object = newBlock(h, sizeof(SrcObject), OBJECT_PATTERN, BlockKind::Object, kind);
    logEvent(h, ServiceOp::NewObject, kindWord, object, object == nullptr);
    return static_cast<SrcObject *>(object);
}

int32_t QXGIF_CALL serviceDeleteObject(SrcServices *services, SrcObject *object) {
    return releaseLogged(self(services), ServiceOp::DeleteObject, object, BlockKind::Object) ? 1 : 0;
}

SrcPalette *QXGIF_CALL serviceNewPalette(SrcServices *services, int32_t entries) {
    HostServices &h = self(services);
    const uint64_t entriesWord = uint64_t(uint32_t(entries));
    if (allocationFails(h)) return refused(h, ServiceOp::NewPalette, entriesWord);
    if (entries < 0 || entries > SRC_PALETTE_MAX_ENTRIES) {
        ++h.badRequests;
        return refused(h, ServiceOp::NewPalette, entriesWord);
    }
    auto *palette = static_cast<SrcPalette *>(newBlock(h, SRC_PALETTE_BYTES(entries), PALETTE_PATTERN, BlockKind::Palette));
    // Set after newBlock, whose fill pattern covers the count word as well.
    if (palette != nullptr) palette->count = entries;
    logEvent(h, ServiceOp::NewPalette, entriesWord, palette, palette == nullptr);
    return palette;
}

int32_t QXGIF_CALL serviceDeletePalette(SrcServices *services, SrcPalette *palette) {
    return releaseLogged(self(services), ServiceOp::DeletePalette, palette, BlockKind::Palette) ? 1 : 0;
}

} // namespace

bool isAllocation(ServiceOp op) {
    switch (op) {
    case ServiceOp::Alloc:
    case ServiceOp::AllocZeroed:
    case ServiceOp::Realloc:
    case ServiceOp::NewObject:
    case ServiceOp::NewPalette: return true;
    case ServiceOp::Free:
    case ServiceOp::DeleteObject:
    case ServiceOp::DeletePalette:
    case ServiceOp::ReleaseObject:
    case ServiceOp::ReleasePalette: return false;
    }
    // Reached only by a value outside the enumerators.
    return false;
}

const char *serviceOpName(ServiceOp op) {
    switch (op) {
    case ServiceOp::Alloc: return "alloc";
    case ServiceOp::AllocZeroed: return "allocZeroed";
    case ServiceOp::Realloc: return "realloc";
    case ServiceOp::Free: return "free";
    case ServiceOp::NewObject: return "newObject";
    case ServiceOp::DeleteObject: return "deleteObject";
    case ServiceOp::NewPalette: return "newPalette";
    case ServiceOp::DeletePalette: return "deletePalette";
    case ServiceOp::ReleaseObject: return "releaseObject";
    case ServiceOp::ReleasePalette: return "releasePalette";
    }
    return "unknown";
}

std::ostream &operator<<(std::ostream &out, ServiceOp op) { return out << serviceOpName(op); }

void initServices(HostServices &h, ServiceFaults faults) {
    // The assignment below would overwrite `impl` and lose the earlier blocks, so they are freed
    // first. `impl` must therefore be null or valid on entry, which a default-initialised record
    // ensures.
    if (h.impl != nullptr) destroyServices(h);
    h = HostServices{};
    h.faults = faults;
    h.services.alloc = serviceAlloc;
    h.services.allocZeroed = serviceAllocZeroed;
    h.services.realloc = serviceRealloc;
    h.services.free = serviceFree;
    h.services.newObject = serviceNewObject;
    h.services.deleteObject = serviceDeleteObject;
    h.services.newPalette = serviceNewPalette;
    h.services.deletePalette = serviceDeletePalette;
    Tracking *t = new Tracking;
    initPlainServices(t->heap);
    h.impl = t;
}

void destroyServices(HostServices &h) {
    if (h.impl == nullptr) return;
    Tracking *t = static_cast<Tracking *>(h.impl);
    // Uses heapFree rather than untrackAndFree, which would erase entries from the map during the
    // loop. These releases are neither logged nor counted.
    for (auto &entry : t->live) heapFree(*t, entry.first);
    delete t;
    // Makes a second destroyServices do nothing and lets the queries answer 0 or false.
    h.impl = nullptr;
}

size_t liveBlocks(const HostServices &h) {
    const Tracking *t = trackingOf(h);
    return t != nullptr ? t->live.size() : 0;
}

size_t liveBytes(const HostServices &h) {
    const Tracking *t = trackingOf(h);
    size_t total = 0;
    if (t != nullptr)
        for (const auto &entry : t->live) total += entry.second.size;
    return total;
}

bool clean(const HostServices &h) {
    // Injected failures touch none of these counters, so a run with faults can still pass.
    return h.doubleReleases == 0 && h.unknownReleases == 0 && h.wrongKindReleases == 0 && h.nullReleases == 0 &&
           h.badRequests == 0 && h.objectHeaderDamaged == 0 && liveBlocks(h) == 0;
}

int32_t objectKind(const HostServices &h, const SrcObject *object) {
    const LiveBlock *live = findLive(h, object);
    // Gives 0 for null, for a released object, and for a live block that is a palette or plain
    // memory.
    return live != nullptr && live->kind == BlockKind::Object ? live->objectKind : 0;
}

bool isLive(const HostServices &h, const void *block, BlockKind kind) {
    const LiveBlock *live = findLive(h, block);
    return live != nullptr && live->kind == kind;
}

size_t blockSize(const HostServices &h, const void *block) {
    const LiveBlock *live = findLive(h, block);
    return live != nullptr ? live->size : 0;
}

bool releaseObject(HostServices &h, SrcObject *object) {
    const int32_t kind = objectKind(h, object);
    if (kind == 0) { // not a live object: refused before its palette is looked at
        releasable(h, object, BlockKind::Object); // counts the error
        logEvent(h, ServiceOp::ReleaseObject, 0, object, true);
        return false;
    }
    // The palette goes first because its pointer is read from the object's body, which is gone
    // once the object is freed.
    const bool paletteReleased =
        kind != OBJ_IMAGE || releaseLogged(h, ServiceOp::ReleasePalette, object->body.image.palette, BlockKind::Palette);
    // The release stands on the left of && so that it runs even when the palette was refused: the
    // object is then freed, but the result is false.
    return releaseLogged(h, ServiceOp::ReleaseObject, object, BlockKind::Object) && paletteReleased;
}

} // namespace host
