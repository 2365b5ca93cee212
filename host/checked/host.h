// The checked host: our stand-in for the conversion host as the tests and
// the fuzz targets drive it. On top of the plain tier (its streams, its
// services, its driver) it injects faults, logs every call, tracks every
// block and checks what the reader promises the host. Not part of the
// plug-in, and not linked into qxgif.
#ifndef QXGIF_HOST_H
#define QXGIF_HOST_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "plain_stream.h"
#include "qxgifrdr.h"

namespace host {

// ---------------------------------------------------------------------------
// Streams. `stream` is the first member, so the reader's SrcStream* is the
// HostStream*. The bytes come from a plain stream (plain_stream.h).

struct StreamFaults {
    int64_t cutAfter = -1;        // deliver at most this many bytes in all (-1: no cut)
    bool failSeeks = false;       // every seek returns 0
    int64_t failSeekAfter = -1;   // seeks after this many successful ones return 0 (-1: never)
    bool prepareFails = false;    // prepare returns 0
    bool noPrepare = false;       // prepare pointer left null
    bool noFinish = false;        // finish pointer left null
};

struct StreamCounters {
    int64_t bytesDelivered = 0;
    int64_t reads = 0;
    int64_t seeks = 0;
    int64_t tells = 0;
    int prepareCalls = 0;
    int finishCalls = 0;
    int64_t firstReadPosition = -1; // position of the first read (must be 0)
    int64_t seeksBeforeFirstRead = -1; // seek calls made before the first read (must be 0)
    int64_t seeksSucceeded = 0;    // seeks that returned nonzero
};

struct HostStream {
    SrcStream stream;             // must stay first
    // Where the bytes come from: a plain memory or file stream, read by
    // offset; the position, the faults and the counters are this record's.
    std::unique_ptr<PlainStream> source;
    size_t size = 0;
    int64_t position = 0;
    StreamFaults faults;
    StreamCounters counters;
    std::vector<std::string> *log = nullptr; // when set, each call appends "read N", "seek O,R", ...
};

// Stream semantics (memory and file alike):
// - read(count) delivers min(count, bytes left before the end, bytes the cut
//   still allows); 0 for count <= 0 or a position at or past the end.
// - seek origin 0: to `offset` (>= 0); origin 1: forward by `offset` from the
//   current position (a negative offset is allowed as long as the result is
//   not below 0, as with fseek). Seeking past the end succeeds; later reads
//   deliver 0. Any other origin, or a result beyond INT32_MAX, fails (0).
//   `counters.seeks` counts every call, `seeksSucceeded` the nonzero results.
// - tell returns the position as a 32-bit value.
// - prepare and finish count their calls; prepare returns 1 (0 with
//   prepareFails). noPrepare / noFinish leave the pointers null.
// - log lines: "read N" (N asked), "seek O,R" (offset, origin), "tell",
//   "prepare", "finish".
// The init functions reset every field except `log`, which they keep (and
// close the file of an earlier file stream on the same record).

// A stream over bytes that the caller keeps alive.
void initMemoryStream(HostStream &s, const uint8_t *data, size_t size, StreamFaults faults = {});
// A stream over a file; false when it cannot be opened. closeFileStream closes it.
bool initFileStream(HostStream &s, const char *path, StreamFaults faults = {});
void closeFileStream(HostStream &s);

// ---------------------------------------------------------------------------
// Services. `services` is the first member.

struct ServiceFaults {
    int64_t failAllocation = -1;  // the N-th allocation (1-based, any kind) returns null; -1: none
    bool failAllFrom = false;     // with failAllocation: fail that one and every later one
};

enum class BlockKind { Block, Object, Palette };

// The byte every palette entry holds until the reader writes it.
constexpr uint8_t UNWRITTEN_PALETTE_BYTE = 0x5C;

// Service semantics:
// - Allocations (alloc, allocZeroed, realloc, newObject, newPalette) are
//   counted together in `allocations`, 1-based, every call included; the
//   injected failure applies to the N-th (and, with failAllFrom, every later)
//   one. alloc and realloc fill new bytes with 0xBE, allocZeroed with 0,
//   objects with 0xA5 (all sizeof(SrcObject) bytes), palette entries with
//   0x5C; a palette's count word is set to its entries. alloc(0) returns a
//   1-byte block.
// - realloc always moves the block (new address, contents kept, the old
//   address released), so a reader that keeps the old pointer is caught by
//   the sanitizers. realloc(null, size) acts as alloc.
// - A FAILED realloc (injected) RELEASES THE OLD BLOCK ITSELF, like a host
//   that frees on failure: the reader's contract is that after a null result
//   it no longer refers to the old block, so keeping it would be a leak that
//   is not the reader's. The event is {Realloc, size, block = null,
//   failed = true, oldBlock = the released block}.
// - A release (free, deleteObject, deletePalette, realloc of a non-null
//   block) of null, of an unknown or already released block, or through the
//   wrong operation (free of a palette or object, deletePalette of a plain
//   block, ...) is refused (failed = true, nothing released) and counted.
// - newPalette with entries outside 0..256 and allocZeroed whose count x size
//   exceeds 32 bits return null and count in `badRequests`.
// - releaseObject (the host's own release, not a reader call) logs
//   ReleaseObject (size = the kind given to newObject) and, for an
//   OBJ_IMAGE object, ReleasePalette for the palette at its offset 64.

// The service calls, and the host's own releases, as the log names them.
enum class ServiceOp {
    Alloc,
    AllocZeroed,
    Realloc,
    Free,
    NewObject,
    DeleteObject,
    NewPalette,
    DeletePalette,
    ReleaseObject, // host::releaseObject, not a reader call
    ReleasePalette // the image palette that releaseObject takes along
};

// The calls counted as allocations (and failed by ServiceFaults): alloc,
// allocZeroed, realloc, newObject, newPalette.
bool isAllocation(ServiceOp op);
// The call's name as SrcServices spells it ("alloc", "newObject", ...).
const char *serviceOpName(ServiceOp op);
std::ostream &operator<<(std::ostream &out, ServiceOp op);

struct ServiceEvent {
    ServiceOp op = ServiceOp::Alloc;
    uint64_t size = 0;    // size asked (alloc, realloc), count x size (allocZeroed), kind (newObject), entries (newPalette)
    const void *block = nullptr; // block returned or released
    bool failed = false;  // injected failure or refused release
    const void *oldBlock = nullptr; // realloc only: the block given (released on success and on injected failure)
};

struct HostServices {
    SrcServices services; // must stay first
    ServiceFaults faults;
    int64_t allocations = 0;          // allocations attempted, of any kind
    std::vector<ServiceEvent> events; // every call, in order
    // Errors seen: a release of a null, unknown or already released block,
    // or a block released through the wrong operation.
    int doubleReleases = 0;
    int unknownReleases = 0;
    int wrongKindReleases = 0;
    int nullReleases = 0;             // free / deleteObject / deletePalette of null
    int badRequests = 0;              // newPalette entries outside 0..256, allocZeroed overflow
    int objectHeaderDamaged = 0;      // objects whose host bytes 0-15 were written, seen at release
    // implementation detail: live blocks
    void *impl = nullptr;
};

// Resets every field; an earlier initialisation of `h` is destroyed first.
void initServices(HostServices &h, ServiceFaults faults = {});
// Releases every block still live (objects handed out, leaks) and the tracking.
void destroyServices(HostServices &h);
size_t liveBlocks(const HostServices &h);
size_t liveBytes(const HostServices &h);
// True when no error was seen (every counter above 0) and no block is live.
bool clean(const HostServices &h);
// Releases an object that the reader handed out, with its palette (the host's
// side of ownership). Returns false (and counts the error) when `object` is
// not a live object, or its image palette is not a live palette.
bool releaseObject(HostServices &h, SrcObject *object);
// The kind newObject was given for this live object; 0 when it is not one.
int32_t objectKind(const HostServices &h, const SrcObject *object);
// Whether `block` is live with that kind; its size in bytes (0 when not).
bool isLive(const HostServices &h, const void *block, BlockKind kind);
size_t blockSize(const HostServices &h, const void *block);

// The plain driver's hold on objects through these services: kinds from the
// tracking (-1 for a block that is not a live object), releases through
// releaseObject.
ObjectKeeper checkedKeeper(HostServices &services);

// ---------------------------------------------------------------------------
// drive(): the plain driver over a checked stream and checked services,
// every row of every image stored.

// The byte the checked host fills row buffers with before each row call,
// to tell the bytes the reader wrote from those it left.
constexpr uint8_t UNWRITTEN_ROW_BYTE = 0xCD;

struct DriveOptions {
    int32_t padFlag = 0;
    uint8_t unwrittenByte = UNWRITTEN_ROW_BYTE; // row buffers are filled with this before each call
    int32_t selectFrame = 0;        // when > 0: after the first image object, select this frame through the header
    StreamFaults streamFaults;
    ServiceFaults serviceFaults;
    int maxObjects = 100000;        // safety bound on getObject calls
    // Frames whose height x rowBytes exceeds this are pulled row by row but
    // not stored (`DrivenFrame::stored` false), so a huge declared frame
    // cannot exhaust memory.
    size_t maxPackedBytes = size_t(64) << 20;
    // The reader's exports: the linked ones, or a test's wrappers of them.
    ReaderEntryPoints reader = linkedReader();
};

struct DrivenFrame {
    int32_t frameNumber = 0;        // from the OBJ_FRAME before it (1 for the first)
    int32_t left = 0, top = 0, right = 0, bottom = 0, cornerLeft = 0, cornerBottom = 0;
    int32_t width = 0, height = 0;  // delivered (padded)
    int32_t bitsPerPixel = 0, rowBytes = 0, layout = 0, paletteKind = 0;
    std::vector<uint8_t> palette;   // object palette entries, 3 bytes each, count from its count word
    std::vector<int32_t> rowOrder;  // row numbers in the order they came (without the final -1)
    std::vector<uint8_t> packed;    // height x rowBytes, each row placed by its number
                                    // (rows never delivered keep unwrittenByte)
    bool stored = true;             // false when the frame was too large to store (packed empty)
    int32_t paletteEntries = 0;     // count word of the object palette
    // One byte per pixel, unpacked from `packed`: width x height.
    std::vector<uint8_t> pixels() const;
};

struct DriveResult {
    bool opened = false;
    SrcInfo info{};
    std::vector<int32_t> objectKinds;   // kinds in the order handed out (null results as 0)
    std::vector<DrivenFrame> frames;
    bool runaway = false;               // a loop bound was hit (a reader fault)
    bool overrun = false;               // the reader wrote past rowBytes into the row buffer's guard
    bool badRow = false;                // readRow returned a row outside 0..height-1 (and not -1)
    bool badObject = false;             // an object was not ours, or an image object's palette / readRow / geometry was unusable
    int32_t selectResult = -1;          // result of the header's selectFrame when DriveOptions::selectFrame > 0 (-1: not called)
    bool servicesClean = false;         // after shut-down and object release
    size_t leakedBlocks = 0;            // blocks still live after shut-down and object release
    StreamCounters streamCounters;      // the stream's counters at the end
    int64_t streamBytes = 0;            // bytes the stream delivered
    std::vector<ServiceEvent> events;   // the services' log
};

// drive(): memory stream and services with the options' faults, the plain
// driver (zero-filled SrcInfo with padFlag and services; startSrcGIF;
// getGIFobject, the export, until the first OBJ_END, at most
// min(maxObjects, 2 x frameCount + 8) calls, runaway when hit and no null
// object came; every image object's rows pulled, at most height + 16
// calls, runaway when hit; every object released with releaseObject once
// the next is asked for; shutDownGIFsrc); servicesClean = clean() before
// the services are destroyed.
DriveResult drive(const uint8_t *data, size_t size, const DriveOptions &options = {});
inline DriveResult drive(const std::vector<uint8_t> &bytes, const DriveOptions &options = {}) {
    return drive(bytes.data(), bytes.size(), options);
}

} // namespace host

#endif
