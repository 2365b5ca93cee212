// The driver over the reader's entry points.
#include "driver.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

// Runs a reader through one source at a time, holding at most one object and a budget of object
// calls that bounds the loops. start fills the budget, nextObject spends it and replaces the held
// object, and readRow works on whatever is held. takePicture builds on these and hands objects and
// rows to its hooks.
int32_t plainKind(void *, const SrcObject *object) { return plainObjectKind(object); }
void plainRelease(void *context, SrcObject *object) { releasePlainObject(*static_cast<SrcServices *>(context), object); }

// Widened before doubling, so a huge frame count cannot overflow: 3 frames give 14 calls, a
// negative count gives 8.
int64_t objectCallsFor(int32_t frameCount) { return 2 * int64_t(std::max(frameCount, 0)) + EXTRA_OBJECT_CALLS; }

} // namespace

ObjectKeeper plainKeeper(SrcServices &services) { return ObjectKeeper{&services, plainKind, plainRelease}; }

bool Driver::start(SrcStream *stream, SrcServices *services, const DriverOptions &options) {
    // Must come before viaHeaderWords_ changes, so an earlier source is shut down the same way it
    // was started.
    shutDown();
    std::memset(&info_, 0, sizeof info_);
    info_.padFlag = options.padFlag;
    info_.services = services;
    viaHeaderWords_ = options.viaHeaderWords;
    frameNumber_ = 1;
    source_ = reader_.start(stream, &info_);
    // info.frameCount is the reader's word: bounded before use.
    objectCallsLeft_ = source_ != nullptr ? objectCallsFor(info_.frameCount) : 0;
    return source_ != nullptr;
}

SrcObject *Driver::nextObject() {
    SrcObject *object = nullptr;
    if (source_ != nullptr && objectCallsLeft_ > 0) {
        --objectCallsLeft_;
        object = viaHeaderWords_ ? source_->getObject(source_) : reader_.getObject(source_);
    }
    // Runs even when no call was left, so an object from an earlier call must not be used after
    // this one.
    releaseHeld();
    held_ = object;
    kind_ = object == nullptr ? 0 : keeper_.kindOf(keeper_.context, object);
    if (kind_ == OBJ_FRAME) frameNumber_ = object->body.frame.frameNumber;
    if (kind_ == -1) held_ = nullptr; // not ours to give back
    return object;
}

SrcObject *Driver::nextImage() {
    for (;;) {
        SrcObject *object = nextObject();
        if (kind_ == OBJ_IMAGE) return object;
        // Ends even if the reader sends frame changes forever: once the budget is spent,
        // nextObject gives kind 0.
        if (kind_ != OBJ_FRAME) return nullptr;
    }
}

int32_t Driver::readRow(uint8_t *rowBuffer) {
    if (held_ == nullptr || kind_ != OBJ_IMAGE) return -1;
    SrcImageBody *body = &held_->body.image;
    if (body->readRow == nullptr) return -1;
    return body->readRow(body, rowBuffer);
}

int32_t Driver::select(int32_t frameNumber) {
    if (source_ == nullptr) return 0;
    const int32_t result = source_->selectFrame(source_, frameNumber);
    if (result != 0) {
        frameNumber_ = frameNumber;
        // Added to what is left, not reset: 5 calls left and 3 frames make 19. The held object
        // stays held.
        objectCallsLeft_ += objectCallsFor(info_.frameCount);
    }
    return result;
}

void Driver::releaseHeld() {
    if (held_ != nullptr) keeper_.release(keeper_.context, held_);
    held_ = nullptr;
    kind_ = 0;
}

void Driver::shutDown() {
    // The object goes back before its source is shut down, and this happens even when no source is
    // open.
    releaseHeld();
    if (source_ == nullptr) return;
    if (viaHeaderWords_) {
        source_->shutDown(source_);
    } else {
        reader_.shutDown(source_);
    }
    source_ = nullptr;
}

bool takePicture(Driver &driver, PictureHooks &hooks) {
    while (!driver.exhausted()) {
        SrcObject *object = driver.nextObject();
        const int32_t kind = driver.kind();
        hooks.object(object, kind);
        if (kind == OBJ_END) return true;
        // Null results land here too; each has used up a call, so the outer loop still ends.
        if (kind != OBJ_IMAGE) continue;
        uint8_t *buffer = hooks.image(*object, driver.frameNumber());
        if (buffer == nullptr) continue;
        // A height of 100 allows 116 calls; a callback that has not returned -1 by then is
        // reported as not ended.
        const int64_t maxCalls = int64_t(std::max(object->body.image.height, 0)) + EXTRA_ROW_CALLS;
        bool ended = false;
        for (int64_t call = 0; call < maxCalls; ++call) {
            const int32_t r = driver.readRow(buffer);
            if (r == -1) {
                ended = true;
                break;
            }
            hooks.row(r);
        }
        hooks.rowsEnded(ended);
    }
    return false;
}

} // namespace host
