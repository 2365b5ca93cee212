// APNG chunks around each frame's image data, and the frames' palette.
#include "apng_file.h"

#include <algorithm>

#include <zlib.h>

namespace qxtool {
namespace {

const uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int RGBA_BYTES = 4;
constexpr uint8_t OPAQUE = 255;
constexpr int BIT_DEPTH = 8;
constexpr uint8_t COLOUR_INDEXED = 3, COLOUR_RGBA = 6;
constexpr uint8_t BLEND_OP_SOURCE = 0, BLEND_OP_OVER = 1;
constexpr size_t FCTL_DISPOSE_AT = 24; // sequence, width, height, left, top, delay
constexpr uint16_t CENTISECONDS = 100; // the delay's denominator
constexpr uint16_t MAX_DELAY_NUMERATOR = 0xFFFF;
constexpr uint32_t MAX_PLAYS = 0x7FFFFFFF; // PNG's four-byte numbers stay below 2^31

std::vector<uint8_t> acTL(uint32_t frames, int64_t plays) {
    std::vector<uint8_t> data;
    putBE(data, frames, 4);
    putBE(data, uint32_t(std::min<int64_t>(plays, MAX_PLAYS)), 4);
    return data;
}

// A chunk as it lies in the file.
std::vector<uint8_t> chunkBytes(const char *type, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> bytes;
    bytes.reserve(data.size() + 12);
    putBE(bytes, data.size(), 4);
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    putBE(bytes, crc32(0, bytes.data() + 4, uInt(bytes.size() - 4)), 4);
    return bytes;
}

uint8_t disposeOp(FrameDisposal disposal) {
    switch (disposal) {
    case FrameDisposal::None: return 0;
    case FrameDisposal::Background: return 1;
    case FrameDisposal::Previous: return 2;
    }
    return 0;
}

} // namespace

int64_t ApngEncoder::heldBytes(int64_t width, int64_t height) const {
    return PngImageData::heldBytes(size_t(width) * RGBA_BYTES, height);
}

bool ApngEncoder::fail(const std::string &why) {
    file_.abandon(why);
    return false;
}

bool ApngEncoder::chunk(const char *type, const std::vector<uint8_t> &data) { return file_.write(chunkBytes(type, data)); }

// The signature and the chunks before the frames: an indexed file's PLTE
// whole while its palette may still grow, with the entries used once it
// is complete.
bool ApngEncoder::writeHeader(const std::vector<uint8_t> &actl, bool growing) {
    std::vector<uint8_t> ihdr;
    putBE(ihdr, uint32_t(header_.width), 4);
    putBE(ihdr, uint32_t(header_.height), 4);
    ihdr.insert(ihdr.end(), {BIT_DEPTH, indexed_ ? COLOUR_INDEXED : COLOUR_RGBA, 0, 0, 0});
    if (!file_.write(PNG_SIGNATURE, sizeof PNG_SIGNATURE) || !chunk("IHDR", ihdr)) return false;
    acTLOffset_ = file_.size();
    if (!chunk("acTL", actl)) return false;
    if (!indexed_) return true;
    std::vector<uint8_t> plte = palette_.rgb();
    plte.resize(growing ? RgbaPalette::MAX_ENTRIES * 3 : std::min(plte.size(), RgbaPalette::MAX_ENTRIES * 3));
    return chunk("PLTE", plte) && chunk("tRNS", palette_.alpha());
}

bool ApngEncoder::begin(const std::string &path, const AnimationHeader &h) {
    header_ = h;
    if (!file_.open(path)) return false;
    const uint8_t transparent[RGBA_BYTES] = {};
    palette_.add(transparent, 1); // entry 0
    return writeHeader(acTL(uint32_t(h.frameCount), h.plays), true);
}

bool ApngEncoder::writeFrameControl(std::vector<uint8_t> fctl) {
    lastFctlOffset_ = file_.size();
    lastFctl_ = std::move(fctl);
    return chunk("fcTL", lastFctl_);
}

bool ApngEncoder::disposeLast(FrameDisposal disposal) {
    lastFctl_[FCTL_DISPOSE_AT] = disposeOp(disposal);
    const std::vector<uint8_t> bytes = chunkBytes("fcTL", lastFctl_);
    return file_.overwrite(lastFctlOffset_, bytes.data(), bytes.size());
}

// The frame's deflate output: IDAT for the first frame, else fdAT.
bool ApngEncoder::dataChunk(const uint8_t *data, size_t size) {
    if (frames_ == 1) return chunk("IDAT", std::vector<uint8_t>(data, data + size));
    std::vector<uint8_t> fdat;
    fdat.reserve(size + 4);
    putBE(fdat, sequence_++, 4);
    fdat.insert(fdat.end(), data, data + size);
    return chunk("fdAT", fdat);
}

bool ApngEncoder::beginData(int32_t width, int32_t height) {
    const size_t rowBytes = size_t(width) * (indexed_ ? 1 : RGBA_BYTES);
    const auto sink = [this](const uint8_t *d, size_t n) { return dataChunk(d, n); };
    return data_.begin(rowBytes, height, indexed_ ? 1 : RGBA_BYTES, !indexed_, sink) || fail(data_.error());
}

// Whether the frame's colours still fit the palette (taking them in): only
// opaque ones and the transparent pixel have an entry. Drawn over what
// shows, its colours are the same but for that pixel.
bool ApngEncoder::takeColours(const AnimationFrame &f) {
    const PixelRect &area = f.area;
    row_.resize(size_t(area.width) * RGBA_BYTES);
    for (int32_t y = 0; y < area.height; ++y) {
        f.row(y, row_.data());
        for (size_t i = 0; i < row_.size(); i += RGBA_BYTES) {
            const uint8_t *p = &row_[i];
            if (p[3] != OPAQUE && (p[0] | p[1] | p[2] | p[3]) != 0) return false;
        }
        if (!palette_.add(row_.data(), size_t(area.width))) return false;
    }
    return true;
}

// Row y of the frame as the image data takes it: palette indexes or RGBA.
const uint8_t *ApngEncoder::rowOf(const AnimationFrame &f, bool blend, int32_t y) {
    (blend ? f.blendedRow : f.row)(y, row_.data());
    if (!indexed_) return row_.data();
    palette_.packRow(row_.data(), f.area.width, packed_.data(), BIT_DEPTH);
    return packed_.data();
}

// Drawn over what shows, a frame's unchanged pixels are one colour, which
// deflate takes in long runs; but where nearly every pixel changes, the
// few unchanged ones only break up the runs of the picture.
bool ApngEncoder::blendPays(const AnimationFrame &f) {
    if (!f.blendedRow) return false;
    const size_t rowBytes = size_t(f.area.width) * (indexed_ ? 1 : RGBA_BYTES);
    std::vector<uint8_t> rows[2];
    for (const int32_t y : DeflateTrial::rows(f.area.height)) {
        for (const bool blend : {false, true}) {
            const uint8_t *row = rowOf(f, blend, y);
            rows[blend].push_back(0); // unfiltered
            rows[blend].insert(rows[blend].end(), row, row + rowBytes);
        }
    }
    const size_t replacing = trial_.size(rows[0]), over = trial_.size(rows[1]);
    return over != 0 && replacing != 0 && over <= replacing;
}

bool ApngEncoder::writeRows(const AnimationFrame &f, bool blend) {
    const PixelRect &area = f.area;
    if (!beginData(area.width, area.height)) return false;
    const auto failed = [this] { return file_.error().empty() ? fail(data_.error()) : false; };
    for (int32_t y = 0; y < area.height; ++y)
        if (!data_.addRow(rowOf(f, blend, y))) return failed();
    return data_.finish() || failed();
}

bool ApngEncoder::addFrame(const AnimationFrame &f) {
    const PixelRect &area = f.area;
    lastArea_ = area;
    if (indexed_ && !takeColours(f)) {
        indexed_ = false;
        if (!rewrite()) return false;
    }
    row_.resize(size_t(area.width) * RGBA_BYTES);
    packed_.resize(size_t(area.width));
    const bool blend = blendPays(f);
    ++frames_;
    std::vector<uint8_t> fctl;
    putBE(fctl, sequence_++, 4);
    putBE(fctl, uint32_t(area.width), 4);
    putBE(fctl, uint32_t(area.height), 4);
    putBE(fctl, uint32_t(area.left), 4);
    putBE(fctl, uint32_t(area.top), 4);
    putBE(fctl, std::min<uint32_t>(uint32_t(f.delayCs), MAX_DELAY_NUMERATOR), 2);
    putBE(fctl, CENTISECONDS, 2);
    fctl.push_back(disposeOp(FrameDisposal::None)); // until the next frame says otherwise
    fctl.push_back(blend ? BLEND_OP_OVER : BLEND_OP_SOURCE);
    return writeFrameControl(std::move(fctl)) && writeRows(f, blend);
}

bool ApngEncoder::finish() {
    if (frames_ == 0) return fail("no frame to write");
    // The palette is complete: the file gets the entries it uses.
    if (indexed_ && !rewrite()) return false;
    if (frames_ != header_.frameCount) {
        // The frames the file said it had were not all there: the count
        // written is what was written.
        const std::vector<uint8_t> actl = chunkBytes("acTL", acTL(uint32_t(frames_), header_.plays));
        if (!file_.overwrite(acTLOffset_, actl.data(), actl.size())) return false;
    }
    return chunk("IEND", {}) && file_.commit();
}

} // namespace qxtool
