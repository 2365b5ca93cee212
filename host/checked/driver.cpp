// drive(): the plain driver over a checked memory stream and checked
// services, every row stored where its number puts it, with guard bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver.h"
#include "host.h"

namespace host {
namespace {

// Sits behind the rowBytes of the row buffer. A write that reaches further past the row than this
// is outside what checkGuard can see.
constexpr size_t GUARD_BYTES = 64;

// Geometry fit to pull rows with: non-negative sizes, a row length that
// holds `width` pixels at the given depth.
bool usableImage(const SrcImageBody &b) {
    if (b.readRow == nullptr || b.width < 0 || b.height < 0 || b.rowBytes < 0) return false;
    if (b.bitsPerPixel != 1 && b.bitsPerPixel != 4 && b.bitsPerPixel != 8) return false;
    // Bits rounded up to whole bytes: 13 pixels at 4 bits are 52 bits, so 7 bytes. The 64-bit
    // product keeps a large width from overflowing int32_t.
    const int64_t needed = (int64_t(b.width) * b.bitsPerPixel + 7) / 8;
    return int64_t(b.rowBytes) >= needed;
}

// image() sizes the buffer that row() and rowsEnded() then check, so it has to come first for each
// image. The frame being filled lives in frame_ until imageDone() moves it into the result.
class Recorder : public PictureHooks {
public:
    Recorder(HostServices &services, Driver &driver, const DriveOptions &options, DriveResult &result)
        : services_(services), driver_(driver), options_(options), result_(result),
          guardByte_(uint8_t(options.unwrittenByte ^ 0x5A)) {}

    bool sawNull = false;

    void object(SrcObject *, int32_t kind) override {
        if (kind == 0) sawNull = true;
        // -1 is what checkedObjectKind reports for a non-null object that the services do not
        // track as live.
        if (kind == -1) result_.badObject = true;
        result_.objectKinds.push_back(kind);
    }

    uint8_t *image(SrcObject &object, int32_t frameNumber) override {
        const SrcImageBody &b = object.body.image;
        frame_ = DrivenFrame{};
        DrivenFrame &f = frame_;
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
        // The palette is dereferenced only once the services confirm it is a live palette block.
        if (isLive(services_, b.palette, BlockKind::Palette)) {
            f.paletteEntries = b.palette->count;
            // The count word lies in memory the reader can write, so the copy is bounded by it, by
            // the format's maximum and by the room in the block. A count of 200 in a block with
            // room for 16 entries copies 16, while paletteEntries still shows 200.
            const int32_t n = std::min(std::max(b.palette->count, 0), SRC_PALETTE_MAX_ENTRIES);
            const size_t room = (blockSize(services_, b.palette) - offsetof(SrcPalette, entries)) / 3;
            const size_t copied = std::min(size_t(n), room);
            f.palette.assign(&b.palette->entries[0][0], &b.palette->entries[0][0] + 3 * copied);
        } else {
            result_.badObject = true;
        }
        if (!usableImage(b)) {
            result_.badObject = true;
            // A frame with unusable geometry is still recorded, with its fields but no rows.
            imageDone();
            return nullptr;
        }
        rowBytes_ = size_t(b.rowBytes);
        height_ = b.height;
        f.stored = rowBytes_ * size_t(b.height) <= options_.maxPackedBytes; // both below 2^31: no overflow in 64 bits
        if (f.stored) f.packed.assign(rowBytes_ * size_t(b.height), options_.unwrittenByte);
        row_.assign(rowBytes_ + GUARD_BYTES, 0);
        refill();
        return row_.data();
    }

    void row(int32_t r) override {
        // Must run before refill(), which rewrites the guard and would erase the trace of an
        // overrun.
        checkGuard();
        frame_.rowOrder.push_back(r);
        if (r < 0 || r >= height_) {
            result_.badRow = true;
        } else if (frame_.stored && rowBytes_ > 0) {
            std::memcpy(frame_.packed.data() + size_t(r) * rowBytes_, row_.data(), rowBytes_);
        }
        refill();
    }

    void rowsEnded(bool ended) override {
        // The last call may have written to the buffer although it delivered no row, so the guard
        // is checked once more.
        checkGuard();
        if (!ended) result_.runaway = true;
        imageDone();
    }

private:
    void refill() {
        std::memset(row_.data(), options_.unwrittenByte, rowBytes_);
        std::memset(row_.data() + rowBytes_, guardByte_, GUARD_BYTES);
    }

    void checkGuard() {
        if (!std::all_of(row_.begin() + std::ptrdiff_t(rowBytes_), row_.end(), [&](uint8_t b) { return b == guardByte_; }))
            result_.overrun = true;
    }

    // The frame is taken; after the first, the selection asked for.
    void imageDone() {
        result_.frames.push_back(std::move(frame_));
        // -1 doubles as "not called yet", which keeps the selection to the first image. It is made
        // from inside the hook, before control returns to the driver.
        if (options_.selectFrame > 0 && result_.selectResult == -1)
            result_.selectResult = driver_.select(options_.selectFrame);
    }

    HostServices &services_;
    Driver &driver_;
    const DriveOptions &options_;
    DriveResult &result_;
    // XOR with a nonzero constant makes this differ from any fill byte: 0xCD gives 0x97.
    const uint8_t guardByte_;
    DrivenFrame frame_;
    std::vector<uint8_t> row_;
    size_t rowBytes_ = 0;
    int32_t height_ = 0;
};

// Turns 0 into -1 so that a block that is not a live object is not mistaken for a null object,
// which Recorder knows by kind 0.
int32_t checkedObjectKind(void *services, const SrcObject *object) {
    const int32_t kind = objectKind(*static_cast<const HostServices *>(services), object);
    return kind == 0 ? -1 : kind;
}

// The result is dropped because the services count a failed release themselves, and clean()
// reports it later.
void checkedRelease(void *services, SrcObject *object) { releaseObject(*static_cast<HostServices *>(services), object); }

} // namespace

ObjectKeeper checkedKeeper(HostServices &services) { return ObjectKeeper{&services, checkedObjectKind, checkedRelease}; }

DriveResult drive(const uint8_t *data, size_t size, const DriveOptions &options) {
    DriveResult result;
    HostStream stream;
    initMemoryStream(stream, data, size, options.streamFaults);
    HostServices services;
    initServices(services, options.serviceFaults);
    {
        // The inner scope destroys the driver before the blocks are counted and the services
        // destroyed, as its keeper points at them.
        Driver driver(checkedKeeper(services), options.reader);
        DriverOptions driverOptions;
        driverOptions.padFlag = options.padFlag;
        result.opened = driver.start(&stream.stream, &services.services, driverOptions);
        if (result.opened) {
            // maxObjects can only lower the driver's own limit, not raise it.
            driver.limitObjectCalls(std::min<int64_t>(options.maxObjects, driver.objectCallsLeft()));
            Recorder recorder(services, driver, options, result);
            const bool ended = takePicture(driver, recorder);
            // Stopping short of the end after a null object is not counted as a runaway.
            if (!ended && !recorder.sawNull) result.runaway = true;
        }
        result.info = driver.info();
        driver.shutDown();
    }
    // The verdict, the leak count and the events are taken before destroyServices, which releases
    // leaked blocks and would hide them.
    result.servicesClean = clean(services);
    result.leakedBlocks = liveBlocks(services);
    result.events = services.events;
    result.streamBytes = stream.counters.bytesDelivered;
    result.streamCounters = stream.counters;
    destroyServices(services); // releases whatever is left
    return result;
}

} // namespace host
