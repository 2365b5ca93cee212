// Driving the reader over one file, one object and one row at a time.
#include "gif_session.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qxtool {
namespace {

// Interlaced frames report this layout in their image object.
constexpr int32_t LAYOUT_INTERLACED = 2;
// Room beyond the frame count for the frame-change and end objects, so a
// faulty reader cannot keep the host asking forever.
constexpr int64_t EXTRA_OBJECT_CALLS = 8;
// Row callback calls beyond the frame's height before the host gives up.
constexpr int64_t EXTRA_ROW_CALLS = 16;

bool isRegularFile(const std::string &path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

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

} // namespace

GifSession::GifSession(const std::string &path, bool pad) {
    host::initServices(services_);
    std::memset(&info_, 0, sizeof info_);
    // A directory opens as a file on some systems: only regular files are read.
    if (!isRegularFile(path) || !host::initFileStream(stream_, path.c_str())) {
        refusal_ = Refusal::CannotRead;
        return;
    }
    info_.padFlag = pad ? SRC_PAD_TO_BYTES : 0;
    info_.services = &services_.services;
    header_ = startSrcGIF(&stream_.stream, &info_);
    if (header_ == nullptr) {
        refusal_ = diagnoseRefusal(stream_, services_, info_);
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
    host::closeFileStream(stream_);
    host::destroyServices(services_);
}

void GifSession::releaseImage() {
    if (image_ != nullptr) host::releaseObject(services_, image_);
    image_ = nullptr;
}

bool GifSession::nextFrame(FrameInfo &frame) {
    if (header_ == nullptr) return false;
    releaseImage(); // the reader is done with it once the host asks for another object
    while (objectCalls_ < maxObjectCalls_) {
        ++objectCalls_;
        SrcObject *object = getGIFobject(header_);
        if (object == nullptr) return false; // the services had no object to give
        const int32_t kind = host::objectKind(services_, object);
        if (kind == OBJ_IMAGE) {
            image_ = object;
            frame = describe(object->body.image, frameNumber_, services_);
            return true;
        }
        if (kind == OBJ_FRAME) frameNumber_ = object->body.frame.frameNumber;
        host::releaseObject(services_, object);
        if (kind != OBJ_FRAME) return false; // the end object, or not one of ours
    }
    return false;
}

std::vector<uint8_t> GifSession::readRows() {
    std::vector<uint8_t> packed;
    if (image_ == nullptr) return packed;
    SrcImageBody *body = &image_->body.image;
    if (body->readRow == nullptr || body->rowBytes <= 0 || body->height <= 0) return packed;
    const size_t rowBytes = size_t(body->rowBytes);
    const int32_t height = body->height;
    packed.assign(rowBytes * size_t(height), 0);
    std::vector<uint8_t> row(rowBytes);
    const int64_t maxCalls = int64_t(height) + EXTRA_ROW_CALLS;
    for (int64_t call = 0; call < maxCalls; ++call) {
        const int32_t r = body->readRow(body, row.data());
        if (r < 0) break;
        if (r < height) std::memcpy(packed.data() + size_t(r) * rowBytes, row.data(), rowBytes);
    }
    return packed;
}

Refusal GifSession::fault() const {
    if (allocationFailed(services_)) return Refusal::OutOfMemory;
    if (readError(stream_)) return Refusal::CannotRead;
    return Refusal::None;
}

} // namespace qxtool
