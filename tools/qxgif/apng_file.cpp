// APNG chunks around each frame's image data.
#include "apng_file.h"

#include <algorithm>

#include <zlib.h>

namespace qxtool {
namespace {

const uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int RGBA_BYTES = 4;
constexpr int BIT_DEPTH = 8;
constexpr int COLOUR_RGBA = 6;
constexpr uint8_t DISPOSE_OP_NONE = 0;
constexpr uint8_t BLEND_OP_SOURCE = 0, BLEND_OP_OVER = 1;
constexpr uint16_t CENTISECONDS = 100; // the delay's denominator
// 65535 hundredths is 655.35 seconds; a longer delay is cut to that.
constexpr uint16_t MAX_DELAY_NUMERATOR = 0xFFFF;
constexpr uint32_t MAX_PLAYS = 0x7FFFFFFF; // PNG's four-byte numbers stay below 2^31

// Builds the chunk's 8 data bytes, the frame count and then the plays. begin and finish both use
// it, so the corrected chunk has the same length as the first one.
std::vector<uint8_t> acTL(uint32_t frames, int64_t plays) {
    std::vector<uint8_t> data;
    putBE(data, frames, 4);
    putBE(data, uint32_t(std::min<int64_t>(plays, MAX_PLAYS)), 4);
    return data;
}

} // namespace

ApngEncoder::ApngEncoder(PartFiles &parts) : file_(parts), data_(DEFAULT_PNG_COMPRESSION) {}
ApngEncoder::~ApngEncoder() = default;

int64_t ApngEncoder::heldBytes(int64_t width, int64_t height) const {
    return PngImageData::heldBytes(size_t(width) * RGBA_BYTES, height);
}

// The reason is stored in file_, where error() reads it, so callers can return this result
// directly.
bool ApngEncoder::fail(const std::string &why) {
    file_.abandon(why);
    return false;
}

bool ApngEncoder::chunk(const char *type, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> head;
    // The length counts the data alone, not the type or the checksum.
    putBE(head, data.size(), 4);
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
    crc = crc32(crc, data.data(), uInt(data.size()));
    std::vector<uint8_t> tail;
    putBE(tail, crc, 4);
    return file_.write(head) && file_.write(data) && file_.write(tail);
}

bool ApngEncoder::begin(const std::string &path, const AnimationHeader &h) {
    expectedFrames_ = h.frameCount;
    plays_ = h.plays;
    if (!file_.open(path)) return false;
    std::vector<uint8_t> ihdr;
    putBE(ihdr, uint32_t(h.width), 4);
    putBE(ihdr, uint32_t(h.height), 4);
    // The three zeros are the compression method, the filter method and no interlacing.
    ihdr.insert(ihdr.end(), {BIT_DEPTH, COLOUR_RGBA, 0, 0, 0});
    if (!file_.write(PNG_SIGNATURE, sizeof PNG_SIGNATURE) || !chunk("IHDR", ihdr)) return false;
    // Taken before the chunk is written, so it points at the chunk's length field. The 8-byte
    // signature and the 25-byte IHDR chunk come first, which makes it 33.
    acTLOffset_ = file_.size();
    return chunk("acTL", acTL(uint32_t(h.frameCount), h.plays));
}

// The frame's deflate output: IDAT for the first frame, else fdAT.
bool ApngEncoder::dataChunk(const uint8_t *data, size_t size) {
    // addFrame has already counted this frame, so 1 means the first one. IDAT carries no sequence
    // number.
    if (frames_ == 1) return chunk("IDAT", std::vector<uint8_t>(data, data + size));
    std::vector<uint8_t> fdat;
    fdat.reserve(size + 4);
    // fcTL and fdAT share one counter, without gaps. Frame 1 takes 0 for its fcTL, frame 2 takes 1
    // for its fcTL and 2 for its first fdAT, and each further piece takes the next number.
    putBE(fdat, sequence_++, 4);
    fdat.insert(fdat.end(), data, data + size);
    return chunk("fdAT", fdat);
}

bool ApngEncoder::addFrame(const AnimationFrame &f) {
    const PixelRect &area = f.area;
    // Counted before any data is made, because dataChunk picks the chunk type from it.
    ++frames_;
    std::vector<uint8_t> fctl;
    putBE(fctl, sequence_++, 4);
    putBE(fctl, uint32_t(area.width), 4);
    putBE(fctl, uint32_t(area.height), 4);
    putBE(fctl, uint32_t(area.left), 4);
    putBE(fctl, uint32_t(area.top), 4);
    putBE(fctl, std::min<uint32_t>(uint32_t(f.delayCs), MAX_DELAY_NUMERATOR), 2);
    putBE(fctl, CENTISECONDS, 2);
    fctl.push_back(DISPOSE_OP_NONE);
    fctl.push_back(f.blend ? BLEND_OP_OVER : BLEND_OP_SOURCE);
    if (!chunk("fcTL", fctl)) return false;
    const size_t rowBytes = size_t(area.width) * RGBA_BYTES;
    row_.resize(rowBytes);
    // A failed write in the callback also stops data_, and then file_ already holds the reason.
    // The message of data_ is used only when file_ has none.
    const auto failed = [this] { return file_.error().empty() ? fail(data_.error()) : false; };
    // The compressed bytes come back through the callback, which may run during begin, addRow or
    // finish, each piece becoming a chunk of its own.
    if (!data_.begin(rowBytes, area.height, RGBA_BYTES, true, [this](const uint8_t *d, size_t n) { return dataChunk(d, n); }))
        return failed();
    for (int32_t y = 0; y < area.height; ++y) {
        f.row(y, row_.data());
        if (!data_.addRow(row_.data())) return failed();
    }
    return data_.finish() || failed();
}

bool ApngEncoder::finish() {
    if (frames_ == 0) return fail("no frame to write");
    if (frames_ != expectedFrames_) {
        // The frames the file said it had were not all there: the count
        // written is what was written.
        std::vector<uint8_t> actl;
        putBE(actl, 8, 4);
        const std::vector<uint8_t> data = acTL(uint32_t(frames_), plays_);
        actl.insert(actl.end(), {'a', 'c', 'T', 'L'});
        actl.insert(actl.end(), data.begin(), data.end());
        // The first 4 bytes are the length, which a PNG checksum leaves out, so it runs over the
        // type and data, 12 bytes here.
        uLong crc = crc32(0, actl.data() + 4, uInt(actl.size() - 4));
        putBE(actl, crc, 4);
        // Both versions of the chunk are 20 bytes, so nothing after it moves.
        if (!file_.overwrite(acTLOffset_, actl.data(), actl.size())) return false;
    }
    return chunk("IEND", {}) && file_.commit();
}

} // namespace qxtool
