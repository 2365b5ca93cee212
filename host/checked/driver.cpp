// The driver: takes a whole picture through the reader's entry points on a
// memory stream and our services, pulling every row of every image object.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host.h"

namespace host {
namespace {

constexpr size_t GUARD_BYTES = 64;
constexpr int32_t EXTRA_ROW_CALLS = 16;

// Geometry fit to pull rows with: non-negative sizes, a row length that
// holds `width` pixels at the given depth.
bool usableImage(const SrcImageBody &b) {
    if (b.readRow == nullptr || b.width < 0 || b.height < 0 || b.rowBytes < 0) return false;
    if (b.bitsPerPixel != 1 && b.bitsPerPixel != 4 && b.bitsPerPixel != 8) return false;
    const int64_t needed = (int64_t(b.width) * b.bitsPerPixel + 7) / 8;
    return int64_t(b.rowBytes) >= needed;
}

void takeImage(HostServices &h, SrcObject *object, int32_t frameNumber, const DriveOptions &options,
               DriveResult &result) {
    const SrcImageBody &b = object->body.image;
    DrivenFrame f;
    f.frameNumber = frameNumber;
    f.left = b.left;
    f.top = b.top;
    f.right = b.right;
    f.bottom = b.bottom;
    f.cornerLeft = b.cornerLeft;
    f.cornerBottom = b.cornerBottom;
    f.width = b.width;
    f.height = b.height;
    f.bitsPerPixel = b.bitsPerPixel;
    f.rowBytes = b.rowBytes;
    f.layout = b.layout;
    f.paletteKind = b.paletteKind;

    if (isLive(h, b.palette, BlockKind::Palette)) {
        f.paletteEntries = b.palette->count;
        const int32_t n = std::min(std::max(b.palette->count, 0), SRC_PALETTE_MAX_ENTRIES);
        const size_t room = (blockSize(h, b.palette) - offsetof(SrcPalette, entries)) / 3;
        const size_t copied = std::min(size_t(n), room);
        f.palette.assign(&b.palette->entries[0][0], &b.palette->entries[0][0] + 3 * copied);
    } else {
        result.badObject = true;
    }

    if (!usableImage(b)) {
        result.badObject = true;
        result.frames.push_back(std::move(f));
        return;
    }

    const size_t rowBytes = size_t(b.rowBytes);
    const size_t height = size_t(b.height);
    f.stored = rowBytes * height <= options.maxPackedBytes; // both below 2^31: no overflow in 64 bits
    if (f.stored) f.packed.assign(rowBytes * height, options.unwrittenByte);

    const uint8_t guardByte = uint8_t(options.unwrittenByte ^ 0x5A);
    std::vector<uint8_t> row(rowBytes + GUARD_BYTES);
    SrcImageBody *body = &object->body.image;
    const SrcRowCallback readRow = b.readRow;
    const int64_t maxCalls = int64_t(b.height) + EXTRA_ROW_CALLS;
    bool ended = false;
    for (int64_t call = 0; call < maxCalls; ++call) {
        std::memset(row.data(), options.unwrittenByte, rowBytes);
        std::memset(row.data() + rowBytes, guardByte, GUARD_BYTES);
        const int32_t r = readRow(body, row.data());
        for (size_t i = 0; i < GUARD_BYTES; ++i) {
            if (row[rowBytes + i] != guardByte) {
                result.overrun = true;
                break;
            }
        }
        if (r == -1) {
            ended = true;
            break;
        }
        f.rowOrder.push_back(r);
        if (r < 0 || r >= b.height) {
            result.badRow = true;
            continue;
        }
        if (f.stored && rowBytes > 0) std::memcpy(f.packed.data() + size_t(r) * rowBytes, row.data(), rowBytes);
    }
    if (!ended) result.runaway = true;
    result.frames.push_back(std::move(f));
}

} // namespace

DriveResult drive(const uint8_t *data, size_t size, const DriveOptions &options) {
    DriveResult result;
    HostStream stream;
    initMemoryStream(stream, data, size, options.streamFaults);
    HostServices services;
    initServices(services, options.serviceFaults);

    SrcInfo info;
    std::memset(&info, 0, sizeof info);
    info.padFlag = options.padFlag;
    info.services = &services.services;

    GIFsrcHeader *header = startSrcGIF(&stream.stream, &info);
    result.opened = header != nullptr;
    if (header != nullptr) {
        // info.frameCount is the reader's word: bound it before use.
        const int64_t frameCount = std::max<int64_t>(info.frameCount, 0);
        const int64_t maxCalls = std::min<int64_t>(options.maxObjects, 2 * frameCount + 8);
        bool sawNull = false;
        bool sawEnd = false;
        bool selected = options.selectFrame <= 0;
        int32_t frameNumber = 1;
        for (int64_t call = 0; call < maxCalls && !sawEnd; ++call) {
            SrcObject *object = getGIFobject(header);
            if (object == nullptr) {
                sawNull = true;
                result.objectKinds.push_back(0);
                continue;
            }
            const int32_t kind = objectKind(services, object);
            if (kind == 0) { // not one of our live objects
                result.badObject = true;
                result.objectKinds.push_back(-1);
                continue;
            }
            result.objectKinds.push_back(kind);
            if (kind == OBJ_FRAME) {
                frameNumber = object->body.frame.frameNumber;
            } else if (kind == OBJ_IMAGE) {
                takeImage(services, object, frameNumber, options, result);
                if (!selected) {
                    selected = true;
                    result.selectResult = header->selectFrame(header, options.selectFrame);
                    if (result.selectResult != 0) frameNumber = options.selectFrame;
                }
            } else if (kind == OBJ_END) {
                sawEnd = true;
            }
            releaseObject(services, object);
        }
        if (!sawEnd && !sawNull) result.runaway = true;
        result.info = info;
        shutDownGIFsrc(header);
    } else {
        result.info = info;
    }

    result.servicesClean = clean(services);
    result.leakedBlocks = liveBlocks(services);
    result.events = services.events;
    result.streamBytes = stream.counters.bytesDelivered;
    result.streamCounters = stream.counters;
    destroyServices(services); // releases whatever is left
    return result;
}

} // namespace host
