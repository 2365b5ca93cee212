// The block walk: introducers, extension labels and their sub-blocks, image
// descriptors with their colour tables, and the image data's sub-blocks,
// skipped by their sizes.
#include "gif_blocks.h"

#include <algorithm>
#include <cstring>

#include "gif_format.h"

namespace qxtool {
namespace {

constexpr int64_t SCREEN_END = qxgif::GIF_HEADER_BYTES;
constexpr size_t VERSION_AT = 3, VERSION_BYTES = 3; // after the signature "GIF"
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
    explicit Walk(InputStream &input) : input_(input) {
        uint8_t screen[SCREEN_END];
        if (!readExactly(0, screen, sizeof screen)) {
            stop("the file ends inside the logical screen descriptor");
            return;
        }
        blocks_.version.assign(reinterpret_cast<const char *>(screen) + VERSION_AT, VERSION_BYTES);
        blocks_.backgroundIndex = screen[BACKGROUND_AT];
        at_ = SCREEN_END;
        if (screen[10] & COLOR_TABLE_FLAG) at_ += tableBytes(screen[10]);
        if (at_ > input_.size()) stop("the file ends inside the global colour table");
    }

    bool nextFrame(BlockFrame &frame) {
        while (!over_) {
            uint8_t introducer = 0;
            if (!next(introducer) || introducer == GIF_TRAILER) { // no trailer: nothing lost
                finish();
            } else if (introducer == GIF_EXTENSION) {
                if (!extension()) finish();
            } else if (introducer == GIF_IMAGE_SEPARATOR) {
                if (!image(frame)) finish();
                return true;
            } else {
                stop("unknown block " + hex(introducer) + " at byte " + std::to_string(at_ - 1) + where() +
                     "; the rest of the file is not read");
            }
        }
        return false;
    }

    const GifBlocks &facts() const { return blocks_; }
    int32_t framesWalked() const { return framesWalked_; }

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
        if (!input_.readError().empty()) blocks_.problem = "cannot read the file: " + input_.readError();
        for (int32_t &frame : blocks_.commentFrames)
            if (frame > framesWalked_) frame = NO_FRAME;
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

    bool cutInExtension() {
        std::string why = "the file ends inside an extension" + where();
        if (framesWalked_ > 0) why += "; what followed it is lost";
        return fail(why);
    }

    bool extension() {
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
            if (label == COMMENT_LABEL) comment.append(reinterpret_cast<const char *>(data), size);
            if (label == APPLICATION_LABEL && index == 0) {
                blocks_.applications.emplace_back(reinterpret_cast<const char *>(data), size);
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
        ++framesWalked_;
        frame = BlockFrame{};
        frame.control = pending_;
        pending_ = FrameControl{};
        pendingSeen_ = false;
        uint8_t descriptor[DESCRIPTOR_BYTES];
        if (!readExactly(at_, descriptor, sizeof descriptor)) return cutBeforeData(frame);
        at_ += DESCRIPTOR_BYTES;
        frame.left = descriptor[0] | descriptor[1] << 8;
        frame.top = descriptor[2] | descriptor[3] << 8;
        frame.width = descriptor[4] | descriptor[5] << 8;
        frame.height = descriptor[6] | descriptor[7] << 8;
        if (descriptor[8] & COLOR_TABLE_FLAG) at_ += tableBytes(descriptor[8]);
        const int64_t dataOffset = at_;
        uint8_t minimumCodeSize = 0;
        if (at_ > input_.size() || !next(minimumCodeSize)) return cutBeforeData(frame);
        // The reader indexes a frame once it has read the first sub-block's size.
        if (at_ >= input_.size()) return cutBeforeData(frame);
        frame.dataOffset = dataOffset;
        frame.minimumCodeSize = minimumCodeSize;
        for (;;) {
            size_t size = 0;
            const bool whole = subBlock(size, nullptr, 0);
            frame.dataBytes += int64_t(size); // a cut sub-block as its size says: never too few
            if (!whole) return cut(frame);
            if (size == 0) break;
        }
        blocks_.wholeEnd = at_;
        return true;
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
    int64_t at_ = 0;
    GifBlocks blocks_;
    FrameControl pending_;     // the control for the next image
    bool pendingSeen_ = false; // a graphic control met since the last image, valid or not
    int32_t framesWalked_ = 0;
    bool over_ = false;
};

GifBlockWalk::GifBlockWalk(InputStream &input) : walk_(std::make_unique<Walk>(input)) {}
GifBlockWalk::~GifBlockWalk() = default;
bool GifBlockWalk::nextFrame(BlockFrame &frame) { return walk_->nextFrame(frame); }
void GifBlockWalk::skipToEnd() {
    BlockFrame frame;
    while (walk_->nextFrame(frame)) {
    }
}
const GifBlocks &GifBlockWalk::facts() const { return walk_->facts(); }
int32_t GifBlockWalk::framesWalked() const { return walk_->framesWalked(); }

GifBlocks walkGifBlocks(InputStream &input) {
    GifBlockWalk walk(input);
    std::vector<BlockFrame> frames;
    BlockFrame frame;
    while (walk.nextFrame(frame)) frames.push_back(frame);
    GifBlocks blocks = walk.facts();
    blocks.frames = std::move(frames);
    return blocks;
}

std::string disposalName(int disposal) {
    switch (disposal) {
    case DISPOSE_UNSPECIFIED: return "unspecified";
    case DISPOSE_KEEP: return "keep";
    case DISPOSE_TO_BACKGROUND: return "background";
    case DISPOSE_TO_PREVIOUS: return "previous";
    default: return "reserved " + std::to_string(disposal);
    }
}

} // namespace qxtool
