// Our stand-in for the conversion host: streams, services, objects and
// palettes over the C heap, with fault injection, and a driver that takes a
// whole picture through the reader's entry points. Used by tests, tools,
// benchmarks and fuzzers. Not part of the plug-in.
#ifndef QXGIF_HOST_H
#define QXGIF_HOST_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qxgifrdr.h"

namespace host {

// ---------------------------------------------------------------------------
// Streams. `stream` is the first member, so the reader's SrcStream* is the
// HostStream*.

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
};

struct HostStream {
    SrcStream stream;             // must stay first
    // Memory stream: data/size; file stream: file (a FILE*), size known.
    const uint8_t *data = nullptr;
    size_t size = 0;
    void *file = nullptr;
    int64_t position = 0;
    StreamFaults faults;
    StreamCounters counters;
    std::vector<std::string> *log = nullptr; // when set, each call appends "read N", "seek O,R", ...
};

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

struct ServiceEvent {
    std::string op;       // "alloc", "allocZeroed", "realloc", "free", "newObject", "deleteObject", "newPalette", "deletePalette"
    uint64_t size = 0;    // size asked (alloc, realloc), count x size (allocZeroed), kind (newObject), entries (newPalette)
    const void *block = nullptr; // block returned or released
    bool failed = false;  // injected failure or refused release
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
    // implementation detail: live blocks
    void *impl = nullptr;
};

void initServices(HostServices &h, ServiceFaults faults = {});
// Releases every block still live (objects handed out, leaks) and the tracking.
void destroyServices(HostServices &h);
size_t liveBlocks(const HostServices &h);
size_t liveBytes(const HostServices &h);
// True when no error was seen and no block is live.
bool clean(const HostServices &h);
// Releases an object that the reader handed out, with its palette (the host's
// side of ownership).
void releaseObject(HostServices &h, SrcObject *object);

// ---------------------------------------------------------------------------
// The driver: opens a GIF, takes every object and pulls every row.

struct DriveOptions {
    int32_t padFlag = 0;
    uint8_t unwrittenByte = 0xCD;   // row buffers are filled with this before each call
    int32_t selectFrame = 0;        // when > 0: after the first image object, select this frame through the header
    StreamFaults streamFaults;
    ServiceFaults serviceFaults;
    int maxObjects = 100000;        // safety bound on getObject calls
};

struct DrivenFrame {
    int32_t frameNumber = 0;        // from the OBJ_FRAME before it (1 for the first)
    int32_t left = 0, top = 0, right = 0, bottom = 0, cornerLeft = 0, cornerBottom = 0;
    int32_t width = 0, height = 0;  // delivered (padded)
    int32_t bitsPerPixel = 0, rowBytes = 0, layout = 0, paletteKind = 0;
    std::vector<uint8_t> palette;   // object palette entries, 3 bytes each, count from its count word
    std::vector<int32_t> rowOrder;  // row numbers in the order they came (without the final -1)
    std::vector<uint8_t> packed;    // height x rowBytes, each row placed by its number
    // One byte per pixel, unpacked from `packed`: width x height.
    std::vector<uint8_t> pixels() const;
};

struct DriveResult {
    bool opened = false;
    SrcInfo info{};
    std::vector<int32_t> objectKinds;   // kinds in the order handed out (null results as 0)
    std::vector<DrivenFrame> frames;
    bool runaway = false;               // a loop bound was hit (a reader fault)
    bool servicesClean = false;         // after shut-down and object release
    int64_t streamBytes = 0;            // bytes the stream delivered
    std::vector<ServiceEvent> events;   // the services' log
};

DriveResult drive(const uint8_t *data, size_t size, const DriveOptions &options = {});
inline DriveResult drive(const std::vector<uint8_t> &bytes, const DriveOptions &options = {}) {
    return drive(bytes.data(), bytes.size(), options);
}

std::vector<uint8_t> readFile(const std::string &path);

} // namespace host

#endif
