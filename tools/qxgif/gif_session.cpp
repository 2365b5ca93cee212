// Driving the reader over one file, one object and one row at a time.
#include "gif_session.h"

#include <algorithm>
#include <cstring>

#include "gif_blocks.h"

namespace qxtool {
namespace {

// Interlaced frames report this layout in their image object.
constexpr int32_t LAYOUT_INTERLACED = 2;
// Room beyond the frame count for the frame-change and end objects, so a
// faulty reader cannot keep the host asking forever.
constexpr int64_t EXTRA_OBJECT_CALLS = 8;

FrameInfo describe(const SrcImageBody &b, int32_t number, const host::HostServices &services) {
    FrameInfo f;
    f.number = number;
    f.left = b.left;
    f.top = b.top;
    f.width = b.right - b.left;
    f.height = b.bottom - b.top;
    f.deliveredWidth = b.width;
    f.deliveredHeight = b.height;
    f.bitsPerPixel = b.bitsPerPixel;
    f.rowBytes = b.rowBytes;
    f.interlaced = b.layout == LAYOUT_INTERLACED;
    f.paletteKind = b.paletteKind;
    if (host::isLive(services, b.palette, host::BlockKind::Palette)) {
        // The count word is ours (newPalette wrote it), bounded all the same.
        f.paletteEntries = std::clamp<int32_t>(b.palette->count, 0, SRC_PALETTE_MAX_ENTRIES);
        f.palette.assign(&b.palette->entries[0][0], &b.palette->entries[0][0] + 3 * size_t(f.paletteEntries));
    }
    return f;
}

std::string readErrorText(const std::string &reason) { return "read error: " + reason; }

// The frame index refuses a file that ends inside an extension, or inside a
// frame before its image data, whatever came before: the tool's own walk
// says which, when it was so.
std::string whereTheIndexStopped(const GifBlocks &blocks) {
    if (!blocks.problem.empty()) return " (" + blocks.problem + ")";
    if (!blocks.frames.empty() && blocks.frames.back().dataCut) {
        return " (the file ends inside frame " + std::to_string(blocks.frames.size()) +
               ", before its image data, and the reader then takes no frame)";
    }
    return "";
}

} // namespace

GifSession::GifSession(const std::string &name, bool pad) {
    host::initServices(services_);
    std::memset(&info_, 0, sizeof info_);
    if (!input_.open(name)) {
        refusalReason_ = input_.openError();
        return;
    }
    info_.padFlag = pad ? SRC_PAD_TO_BYTES : 0;
    info_.services = &services_.services;
    header_ = startSrcGIF(input_.stream(), &info_);
    if (header_ == nullptr) {
        const Refusal refusal = diagnoseRefusal(input_, services_, info_);
        refusalReason_ = refusal == Refusal::CannotRead ? readErrorText(input_.readError()) : refusalText(refusal);
        if (refusal == Refusal::NoFrame) refusalReason_ += whereTheIndexStopped(walkGifBlocks(input_));
        return;
    }
    screen_.width = info_.screenWidth;
    screen_.height = info_.screenHeight;
    screen_.widthInches = info_.widthInches;
    screen_.heightInches = info_.heightInches;
    screen_.frameCount = info_.frameCount;
    maxObjectCalls_ = 2 * int64_t(std::max(info_.frameCount, 0)) + EXTRA_OBJECT_CALLS;
}

GifSession::~GifSession() {
    releaseImage();
    if (header_ != nullptr) shutDownGIFsrc(header_);
    host::destroyServices(services_);
}

void GifSession::releaseImage() {
    if (image_ != nullptr) host::releaseObject(services_, image_);
    image_ = nullptr;
}

// Takes the next object; an image object becomes the current frame.
bool GifSession::takeImage(FrameInfo *frame) {
    while (objectCalls_ < maxObjectCalls_) {
        ++objectCalls_;
        SrcObject *object = getGIFobject(header_);
        if (object == nullptr) return false; // the services had no object to give
        const int32_t kind = host::objectKind(services_, object);
        if (kind == OBJ_IMAGE) {
            image_ = object;
            if (frame != nullptr) *frame = describe(object->body.image, frameNumber_, services_);
            return true;
        }
        if (kind == OBJ_FRAME) frameNumber_ = object->body.frame.frameNumber;
        host::releaseObject(services_, object);
        if (kind != OBJ_FRAME) return false; // the end object, or not one of ours
    }
    return false;
}

bool GifSession::nextFrame(FrameInfo &frame) {
    if (header_ == nullptr) return false;
    releaseImage(); // the reader is done with it once the host asks for another object
    return takeImage(&frame);
}

int32_t GifSession::readRow(uint8_t *rowBuffer) {
    if (image_ == nullptr) return -1;
    SrcImageBody *body = &image_->body.image;
    if (body->readRow == nullptr) return -1;
    return body->readRow(body, rowBuffer);
}

bool GifSession::restartFrame() {
    if (header_ == nullptr || image_ == nullptr) return false;
    releaseImage();
    if (header_->selectFrame(header_, frameNumber_) == 0) return false;
    ++maxObjectCalls_; // the image object comes once more
    return takeImage(nullptr);
}

// A failed allocation is reported ahead of a read error when both occurred.
std::string GifSession::fault() const {
    if (allocationFailed(services_)) return refusalText(Refusal::OutOfMemory);
    if (!input_.readError().empty()) return readErrorText(input_.readError());
    return "";
}

} // namespace qxtool
