// Driving the reader over one file, one object and one row at a time.
#include "reader_run.h"

#include <algorithm>
#include <optional>

#include "chain_repair.h"
#include "block_walk.h"

namespace qxanim::detail {
namespace {

// Interlaced frames report this layout in their image object.
constexpr int32_t LAYOUT_INTERLACED = 2;

FrameInfo describe(const SrcImageBody &b, int32_t number) {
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
    if (b.palette != nullptr) {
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
    return blocks.problem.empty() ? "" : " (" + blocks.problem + ")";
}

// What the walk of the blocks finds beyond the frames, none kept, nor the
// texts.
GifBlocks walkFacts(InputStream &input) {
    GifBlockWalk walk(input, {}, BlockTexts::Drop);
    walk.skipToEnd();
    return walk.facts();
}

} // namespace

GifSession::GifSession(const std::string &name, bool pad)
    : name_(name), pad_(pad), driver_(host::plainKeeper(services_)) {
    host::initPlainServices(services_);
    if (!input_.open(name)) {
        refusalReason_ = input_.openError();
        refusal_ = Refusal::CannotRead;
        return;
    }
    start(true);
}

GifSession::GifSession(const InputStream &opened, bool pad) : pad_(pad), driver_(host::plainKeeper(services_)) {
    host::initPlainServices(services_);
    input_.openSame(opened);
    start(true);
}

GifSession::GifSession(SameBytes, const GifSession &first)
    : name_(first.name_), pad_(first.pad_), driver_(host::plainKeeper(services_)) {
    host::initPlainServices(services_);
    repair_ = first.repair_; // the same bytes: the same search's answer
    input_.openSame(first.input_);
    start(false);
}

void GifSession::start(bool searchRepair) {
    host::DriverOptions options;
    options.padFlag = pad_ ? SRC_PAD_TO_BYTES : 0;
    // One walk, for the repair and for a refusal's reason alike.
    std::optional<GifBlocks> blocks;
    if (searchRepair) {
        blocks = walkFacts(input_);
        repair_ = findChainRepair(input_, *blocks);
    }
    if (!startOnRepair(options) && !driver_.start(input_.stream(), &services_.services, options)) {
        refusal_ = diagnoseRefusal(input_, services_, driver_.info());
        refusalReason_ = refusal_ == Refusal::CannotRead ? readErrorText(input_.readError()) : refusalText(refusal_);
        if (refusal_ != Refusal::NoFrame) return;
        if (!blocks) blocks = walkFacts(input_);
        if (startOnWholeFrames(*blocks, options)) {
            refusalReason_.clear();
            refusal_ = Refusal::None;
        } else {
            refusalReason_ += whereTheIndexStopped(*blocks);
            return;
        }
    }
    const SrcInfo &info = driver_.info();
    screen_.width = info.screenWidth;
    screen_.height = info.screenHeight;
    screen_.widthInches = info.widthInches;
    screen_.heightInches = info.heightInches;
    screen_.frameCount = info.frameCount;
}

GifSession::~GifSession() { driver_.shutDown(); }

bool GifSession::startOnRepair(const host::DriverOptions &options) {
    if (repair_.resumeAt < 0) return false;
    wholeFrames_ = std::make_unique<WholeFramesView>(input_, repair_);
    if (driver_.start(wholeFrames_->stream(), &services_.services, options)) return true;
    // The reader refuses what the walk took for whole: the file as it is.
    wholeFrames_.reset();
    repair_ = ChainRepair{};
    return false;
}

bool GifSession::startOnWholeFrames(const GifBlocks &blocks, const host::DriverOptions &options) {
    if (blocks.wholeEnd <= 0 || !input_.readError().empty()) return false;
    wholeFrames_ = std::make_unique<WholeFramesView>(input_, blocks.wholeEnd);
    if (driver_.start(wholeFrames_->stream(), &services_.services, options)) return true;
    wholeFrames_.reset();
    return false;
}

bool GifSession::nextFrame(FrameInfo &frame) {
    if (!opened()) return false;
    driver_.releaseHeld(); // the reader is done with it once the host asks for another object
    SrcObject *image = driver_.nextImage();
    if (image == nullptr) return false;
    frame = describe(image->body.image, driver_.frameNumber());
    return true;
}

int32_t GifSession::readRow(uint8_t *rowBuffer) { return driver_.readRow(rowBuffer); }

bool GifSession::restartFrame() {
    if (!opened() || driver_.kind() != OBJ_IMAGE) return false;
    driver_.releaseHeld();
    if (driver_.select(driver_.frameNumber()) == 0) return false;
    return driver_.nextObject() != nullptr && driver_.kind() == OBJ_IMAGE;
}

bool GifSession::selectFrame(int32_t number, FrameInfo &frame) {
    if (!opened()) return false;
    driver_.releaseHeld();
    if (driver_.select(number) == 0 || driver_.nextObject() == nullptr || driver_.kind() != OBJ_IMAGE) return false;
    frame = describe(driver_.held()->body.image, number);
    return true;
}

std::string GifSession::fault() const {
    if (allocationFailed(services_)) return refusalText(Refusal::OutOfMemory);
    if (!input_.readError().empty()) return readErrorText(input_.readError());
    return "";
}

} // namespace qxanim::detail
