// The block walk: introducers, extension labels and their sub-blocks, image
// descriptors with their colour tables, and the image data's sub-blocks,
// skipped by their sizes.
#include "block_walk.h"

#include <algorithm>
#include <cstring>

#include "gif_format.h"

namespace qxanim::detail {
namespace {

constexpr int64_t SCREEN_END = qxgif::GIF_HEADER_BYTES;
constexpr size_t VERSION_AT = 3, VERSION_BYTES = 3; // after the signature "GIF"
constexpr size_t SCREEN_WIDTH_AT = 6, SCREEN_HEIGHT_AT = 8;
constexpr size_t BACKGROUND_AT = 11;
constexpr int64_t DESCRIPTOR_BYTES = qxgif::IMAGE_DESCRIPTOR_BYTES;
using qxgif::COLOR_TABLE_FLAG;
using qxgif::GIF_EXTENSION;
using qxgif::GIF_IMAGE_SEPARATOR;
using qxgif::GIF_TRAILER;
constexpr uint8_t GRAPHIC_CONTROL_LABEL = 0xF9;
constexpr uint8_t COMMENT_LABEL = 0xFE;
constexpr uint8_t APPLICATION_LABEL = 0xFF;
constexpr int GRAPHIC_CONTROL_BYTES = 4;
constexpr uint8_t TRANSPARENT_FLAG = 0x01;
constexpr uint8_t USER_INPUT_FLAG = 0x02;
constexpr int DISPOSAL_SHIFT = 2;
constexpr uint8_t DISPOSAL_MASK = 0x07;
// The application identifier and code of the looping extension, and the
// first bytes of its data sub-block: the sub-block id 1, then the count.
constexpr size_t APPLICATION_ID_BYTES = 11;
const char *const LOOP_APPLICATIONS[] = {"NETSCAPE2.0", "ANIMEXTS1.0"};
constexpr uint8_t LOOP_SUBBLOCK_ID = 1;
constexpr size_t LOOP_SUBBLOCK_BYTES = 3;
constexpr size_t MAX_SUBBLOCK = 255;

int64_t tableBytes(uint8_t flags) { return int64_t(qxgif::colorTableBytes(flags)); }

std::string hex(uint8_t byte) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[byte >> 4] + digits[byte & 15];
}

} // namespace

class GifBlockWalk::Walk {
public:
    Walk(InputStream &input, const ChainRepair &repair, BlockTexts texts)
        : input_(input), repair_(repair), keepTexts_(texts == BlockTexts::Keep) {
        uint8_t screen[SCREEN_END];
        if (!readExactly(0, screen, sizeof screen)) {
            stop("the file ends inside the logical screen descriptor");
            return;
        }
        blocks_.version.assign(reinterpret_cast<const char *>(screen) + VERSION_AT, VERSION_BYTES);
        blocks_.backgroundIndex = screen[BACKGROUND_AT];
        blocks_.screenWidth = screen[SCREEN_WIDTH_AT] | screen[SCREEN_WIDTH_AT + 1] << 8;
        blocks_.screenHeight = screen[SCREEN_HEIGHT_AT] | screen[SCREEN_HEIGHT_AT + 1] << 8;
        at_ = SCREEN_END;
        if (screen[10] & COLOR_TABLE_FLAG) at_ += tableBytes(screen[10]);
        if (at_ > input_.size()) stop("the file ends inside the global colour table");
    }

    Walk(InputStream &input, int64_t from, int32_t framesBefore)
        : input_(input), at_(from), framesWalked_(framesBefore) {}

    bool nextFrame(BlockFrame &frame) {
        while (!over_) {
            uint8_t introducer = 0;
            if (!next(introducer)) { // no trailer: nothing lost
                finish();
            } else if (introducer == GIF_TRAILER) {
                blocks_.trailerAt = at_ - 1;
                noteBytesAfterTrailer();
                finish();
            } else if (introducer == GIF_EXTENSION) {
                if (!extension()) finish();
            } else if (introducer == GIF_IMAGE_SEPARATOR) {
                if (!image(frame)) finish();
                return true;
            } else if (!blamedOnControl()) {
                stop("unknown block " + hex(introducer) + " at byte " + std::to_string(at_ - 1) + where() +
                     "; the rest of the file is not read");
            } else {
                finish();
            }
        }
        return false;
    }

    const GifBlocks &facts() const { return blocks_; }
    int32_t framesWalked() const { return framesWalked_; }
    int64_t position() const { return at_; }

private:
    bool readExactly(int64_t offset, uint8_t *destination, size_t count) {
        return input_.readAt(offset, destination, count) == count;
    }

    bool next(uint8_t &byte) {
        if (!readExactly(at_, &byte, 1)) return false;
        ++at_;
        return true;
    }

    void finish() {
        if (over_) return;
        over_ = true;
        if (blocks_.recoveredFrom > 0) recovered();
        if (!input_.readError().empty()) blocks_.problem = "cannot read the file: " + input_.readError();
        for (int32_t &frame : blocks_.commentFrames)
            if (frame > framesWalked_) frame = NO_FRAME;
    }

    void noteBytesAfterTrailer() {
        const int64_t after = input_.size() - at_;
        if (after <= 0) return;
        blocks_.warning = "warning: " + std::to_string(after) + (after == 1 ? " byte after the trailer is" : " bytes after the trailer are") + " ignored";
    }

    void stop(const std::string &why) {
        blocks_.problem = why;
        finish();
    }

    bool fail(const std::string &why) {
        blocks_.problem = why;
        return false;
    }

    // " after frame N", or " before the first frame".
    std::string where() const {
        return framesWalked_ == 0 ? " before the first frame" : " after frame " + std::to_string(framesWalked_);
    }

    // Reads the sub-block at at_: its size, then up to `keep` of its bytes
    // into `data`. False when the file ends inside it.
    bool subBlock(size_t &size, uint8_t *data, size_t keep) {
        uint8_t sizeByte = 0;
        if (!next(sizeByte)) return false;
        size = sizeByte;
        const size_t wanted = std::min(size, keep);
        if (wanted > 0 && !readExactly(at_, data, wanted)) return false;
        if (at_ + int64_t(size) > input_.size()) return false;
        at_ += int64_t(size);
        return true;
    }

    std::string whatFollowedIsLost() const { return framesWalked_ > 0 ? "; what followed it is lost" : ""; }

    bool cutInExtension() {
        if (blamedOnControl()) return false;
        return fail("the file ends inside an extension" + where() + whatFollowedIsLost());
    }

    // A graphic control extension whose block is not of 4 bytes misleads
    // the walk into what follows it: when the walk then stops before the
    // next frame, the block is named as the cause, as ffmpeg names it.
    bool blamedOnControl() {
        if (oddControlAt_ < 0) return false;
        blocks_.problem = "the graphic control extension at byte " + std::to_string(oddControlAt_) + where() +
                          " says its block has " + std::to_string(oddControlSize_) + " bytes, not " +
                          std::to_string(GRAPHIC_CONTROL_BYTES) + whatFollowedIsLost();
        return true;
    }

    bool extension() {
        const int64_t start = at_ - 1; // its introducer
        uint8_t label = 0;
        if (!next(label)) return cutInExtension();
        std::string comment;
        bool first = true;
        bool loopData = false; // the application's identifier named a looping extension
        for (size_t index = 0;; ++index) {
            uint8_t data[MAX_SUBBLOCK];
            size_t size = 0;
            if (!subBlock(size, data, sizeof data)) return cutInExtension();
            if (size == 0) break;
            if (label == GRAPHIC_CONTROL_LABEL && first) graphicControl(data, size);
            if (label == GRAPHIC_CONTROL_LABEL && first && size != GRAPHIC_CONTROL_BYTES && oddControlAt_ < 0) {
                oddControlAt_ = start;
                oddControlSize_ = int(size);
            }
            if (label == COMMENT_LABEL && keepTexts_) comment.append(reinterpret_cast<const char *>(data), size);
            if (label == APPLICATION_LABEL && index == 0) {
                if (keepTexts_) blocks_.applications.emplace_back(reinterpret_cast<const char *>(data), size);
                loopData = isLoopApplication(data, size);
            }
            if (label == APPLICATION_LABEL && index == 1 && loopData) loopCount(data, size);
            first = false;
        }
        if (!comment.empty()) {
            blocks_.comments.push_back(comment);
            blocks_.commentFrames.push_back(framesWalked_ + 1); // until no frame comes
        }
        return true;
    }

    void graphicControl(const uint8_t *data, size_t size) {
        if (pendingSeen_) return; // the first one before an image counts, valid or not
        pendingSeen_ = true;
        if (size != GRAPHIC_CONTROL_BYTES) return; // malformed: as if absent
        pending_.present = true;
        const uint8_t flags = data[0];
        pending_.disposal = (flags >> DISPOSAL_SHIFT) & DISPOSAL_MASK;
        pending_.userInput = (flags & USER_INPUT_FLAG) != 0;
        pending_.delay = data[1] | data[2] << 8;
        pending_.transparent = (flags & TRANSPARENT_FLAG) ? data[3] : NO_TRANSPARENCY;
    }

    static bool isLoopApplication(const uint8_t *data, size_t size) {
        if (size != APPLICATION_ID_BYTES) return false;
        for (const char *id : LOOP_APPLICATIONS)
            if (std::memcmp(data, id, APPLICATION_ID_BYTES) == 0) return true;
        return false;
    }

    void loopCount(const uint8_t *data, size_t size) {
        // A later one replaces an earlier one, as browsers take them.
        if (size < LOOP_SUBBLOCK_BYTES || data[0] != LOOP_SUBBLOCK_ID) return;
        blocks_.loopCount = data[1] | data[2] << 8;
    }

    // False when the file ends inside the frame.
    bool image(BlockFrame &frame) {
        const bool whole = imageBlocks(frame);
        blocks_.lastFrame = frame;
        blocks_.lastFrameNumber = framesWalked_;
        return whole;
    }

    bool imageBlocks(BlockFrame &frame) {
        ++framesWalked_;
        frame = BlockFrame{};
        frame.control = pending_;
        pending_ = FrameControl{};
        pendingSeen_ = false;
        oddControlAt_ = -1;
        uint8_t descriptor[DESCRIPTOR_BYTES];
        if (!readExactly(at_, descriptor, sizeof descriptor)) return cutBeforeData(frame);
        at_ += DESCRIPTOR_BYTES;
        frame.left = descriptor[0] | descriptor[1] << 8;
        frame.top = descriptor[2] | descriptor[3] << 8;
        frame.width = descriptor[4] | descriptor[5] << 8;
        frame.height = descriptor[6] | descriptor[7] << 8;
        frame.localTable = (descriptor[8] & COLOR_TABLE_FLAG) != 0;
        frame.interlaced = (descriptor[8] & qxgif::INTERLACE_FLAG) != 0;
        if (frame.localTable) at_ += tableBytes(descriptor[8]);
        const int64_t dataOffset = at_;
        uint8_t minimumCodeSize = 0;
        if (at_ > input_.size() || !next(minimumCodeSize)) return cutBeforeData(frame);
        // The reader indexes a frame once it has read the first sub-block's size.
        if (at_ >= input_.size()) return cutBeforeData(frame);
        frame.dataOffset = dataOffset;
        frame.minimumCodeSize = minimumCodeSize;
        const bool repaired = framesWalked_ == repair_.frame;
        for (;;) {
            if (repaired && at_ == repair_.closeAt && repair_.resumeAt >= 0) {
                // Its codes end in this sub-block: the frame ends there.
                at_ = repair_.resumeAt;
                blocks_.recoveredFrom = framesWalked_ + 1;
                return true;
            }
            size_t size = 0;
            const bool whole = subBlock(size, nullptr, 0);
            frame.dataBytes += int64_t(size); // a cut sub-block as its size says: never too few
            if (!whole) return repaired ? lostAfterRunOn(frame) : cut(frame);
            if (size == 0) break;
        }
        blocks_.wholeEnd = at_;
        return true;
    }

    std::string runsOn() const {
        return "frame " + std::to_string(repair_.frame) + "'s image data runs on after its codes end";
    }

    // The repaired frame's sub-blocks ran to the end of the file with no
    // clean block after its codes: whatever it swallowed is lost.
    bool lostAfterRunOn(BlockFrame &frame) {
        cut(frame);
        return fail(runsOn() + ", to the end of the file; what followed it is lost");
    }

    // The walk resumed after a repaired frame: it says which frames came back.
    void recovered() {
        blocks_.recoveredTo = framesWalked_;
        const int32_t from = blocks_.recoveredFrom, to = blocks_.recoveredTo;
        const std::string which = from > to    ? "the blocks after it are"
                                  : from == to ? "frame " + std::to_string(from) + " is"
                                               : "frames " + std::to_string(from) + " to " + std::to_string(to) + " are";
        const std::string text = runsOn() + ", over the blocks after it; " + which + " recovered from byte " +
                                 std::to_string(repair_.resumeAt);
        blocks_.problem = blocks_.problem.empty() ? text : text + "; then " + blocks_.problem;
    }

    // The file ends inside the frame's image data: not a fault of the
    // structure. What it costs is told by the frame's conversion, which sees
    // the rows.
    static bool cut(BlockFrame &frame) {
        frame.dataCut = true;
        return false;
    }

    // The file ends inside the frame before its image data: no row of it
    // comes, so the walk says what is lost.
    bool cutBeforeData(BlockFrame &frame) {
        const std::string number = std::to_string(framesWalked_);
        cut(frame);
        return fail("the file ends inside frame " + number + ", before its image data; frame " + number + " is lost");
    }

    InputStream &input_;
    const ChainRepair repair_ = {};
    const bool keepTexts_ = false;
    int64_t at_ = 0;
    GifBlocks blocks_;
    FrameControl pending_;     // the control for the next image
    bool pendingSeen_ = false; // a graphic control met since the last image, valid or not
    int32_t framesWalked_ = 0;
    bool over_ = false;
    int64_t oddControlAt_ = -1; // a graphic control extension since the last image whose block is not of 4 bytes
    int oddControlSize_ = 0;
};

GifBlockWalk::GifBlockWalk(InputStream &input, const ChainRepair &repair, BlockTexts texts)
    : walk_(std::make_unique<Walk>(input, repair, texts)) {}
GifBlockWalk::GifBlockWalk(InputStream &input, int64_t from, int32_t framesBefore)
    : walk_(std::make_unique<Walk>(input, from, framesBefore)) {}
GifBlockWalk::~GifBlockWalk() = default;
bool GifBlockWalk::nextFrame(BlockFrame &frame) { return walk_->nextFrame(frame); }
void GifBlockWalk::skipToEnd() {
    BlockFrame frame;
    while (walk_->nextFrame(frame)) {
    }
}
const GifBlocks &GifBlockWalk::facts() const { return walk_->facts(); }
int32_t GifBlockWalk::framesWalked() const { return walk_->framesWalked(); }
int64_t GifBlockWalk::position() const { return walk_->position(); }

std::string disposalName(int disposal) {
    switch (disposal) {
    case DISPOSE_UNSPECIFIED: return "unspecified";
    case DISPOSE_KEEP: return "keep";
    case DISPOSE_TO_BACKGROUND: return "background";
    case DISPOSE_TO_PREVIOUS: return "previous";
    default: return "reserved " + std::to_string(disposal);
    }
}

} // namespace qxanim::detail
