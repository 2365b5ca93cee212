// APNG chunks, row filters and the deflate stream of each frame.
#include "apng_file.h"

#include <cstdlib>
#include <cstring>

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
constexpr uint16_t MAX_DELAY_NUMERATOR = 0xFFFF;
constexpr uint32_t MAX_PLAYS = 0x7FFFFFFF; // PNG's four-byte numbers stay below 2^31
enum Filter : uint8_t { NONE, SUB, UP, AVERAGE, PAETH, FILTER_COUNT };
// Deflate output goes into chunks of at most this many bytes.
constexpr size_t CHUNK_DATA_BYTES = 1 << 16;
constexpr size_t DEFLATE_STEP = 1 << 14;
constexpr int WINDOW_BITS = 15;
constexpr int MEMORY_LEVEL = 8;

uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// The row under each filter, after its filter type byte; `above` is the
// row before in the frame, or null for the first.
void filterRow(const uint8_t *row, const uint8_t *above, size_t size, std::vector<std::vector<uint8_t>> &out) {
    for (int f = NONE; f < FILTER_COUNT; ++f) {
        out[size_t(f)].resize(size + 1);
        out[size_t(f)][0] = uint8_t(f);
    }
    for (size_t i = 0; i < size; ++i) {
        const int x = row[i];
        const int a = i >= RGBA_BYTES ? row[i - RGBA_BYTES] : 0;
        const int b = above != nullptr ? above[i] : 0;
        const int c = above != nullptr && i >= RGBA_BYTES ? above[i - RGBA_BYTES] : 0;
        out[NONE][i + 1] = uint8_t(x);
        out[SUB][i + 1] = uint8_t(x - a);
        out[UP][i + 1] = uint8_t(x - b);
        out[AVERAGE][i + 1] = uint8_t(x - (a + b) / 2);
        out[PAETH][i + 1] = uint8_t(x - paeth(a, b, c));
    }
}

// libpng's default heuristic: the least sum of the bytes taken as signed.
const std::vector<uint8_t> &bestFilter(const std::vector<std::vector<uint8_t>> &candidates) {
    size_t best = 0;
    uint64_t bestSum = UINT64_MAX;
    for (size_t f = 0; f < candidates.size(); ++f) {
        uint64_t sum = 0;
        for (size_t i = 1; i < candidates[f].size(); ++i) {
            const uint8_t v = candidates[f][i];
            sum += v < 128 ? v : 256 - v;
        }
        if (sum < bestSum) bestSum = sum, best = f;
    }
    return candidates[best];
}

std::vector<uint8_t> acTL(uint32_t frames, int64_t plays) {
    std::vector<uint8_t> data;
    putBE(data, frames, 4);
    putBE(data, uint32_t(std::min<int64_t>(plays, MAX_PLAYS)), 4);
    return data;
}

} // namespace

struct ApngEncoder::Deflater {
    z_stream stream{};
    bool ready = false;
    ~Deflater() {
        if (ready) deflateEnd(&stream);
    }
};

ApngEncoder::ApngEncoder(AtomicFiles &parts) : file_(parts), deflater_(std::make_unique<Deflater>()), candidates_(FILTER_COUNT) {}
ApngEncoder::~ApngEncoder() = default;

bool ApngEncoder::fail(const std::string &why) {
    file_.abandon(why);
    return false;
}

bool ApngEncoder::chunk(const char *type, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> head;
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
    if (deflateInit2(&deflater_->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, WINDOW_BITS, MEMORY_LEVEL, Z_FILTERED) != Z_OK)
        return fail("out of memory");
    deflater_->ready = true;
    if (!file_.open(path)) return false;
    std::vector<uint8_t> ihdr;
    putBE(ihdr, uint32_t(h.width), 4);
    putBE(ihdr, uint32_t(h.height), 4);
    ihdr.insert(ihdr.end(), {BIT_DEPTH, COLOUR_RGBA, 0, 0, 0});
    if (!file_.write(PNG_SIGNATURE, sizeof PNG_SIGNATURE) || !chunk("IHDR", ihdr)) return false;
    acTLOffset_ = file_.size();
    return chunk("acTL", acTL(uint32_t(h.frameCount), h.plays));
}

// Moves deflate output into IDAT (first frame) or fdAT chunks: whole
// chunks only, or everything with `all`.
bool ApngEncoder::flushData(bool all) {
    while (compressed_.size() >= CHUNK_DATA_BYTES || (all && !compressed_.empty())) {
        const size_t count = std::min(compressed_.size(), CHUNK_DATA_BYTES);
        std::vector<uint8_t> data;
        if (frames_ > 1) putBE(data, sequence_++, 4);
        data.insert(data.end(), compressed_.begin(), compressed_.begin() + std::ptrdiff_t(count));
        if (!chunk(frames_ > 1 ? "fdAT" : "IDAT", data)) return false;
        compressed_.erase(compressed_.begin(), compressed_.begin() + std::ptrdiff_t(count));
    }
    return true;
}

bool ApngEncoder::deflateRow(const uint8_t *row, size_t size, bool last) {
    z_stream &z = deflater_->stream;
    z.next_in = const_cast<Bytef *>(row);
    z.avail_in = uInt(size);
    uint8_t out[DEFLATE_STEP];
    for (;;) {
        z.next_out = out;
        z.avail_out = sizeof out;
        const int result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR) return fail("zlib could not compress a frame");
        compressed_.insert(compressed_.end(), out, out + (sizeof out - z.avail_out));
        if (last ? result == Z_STREAM_END : z.avail_out != 0) break;
    }
    return flushData(last);
}

bool ApngEncoder::addFrame(const AnimationFrame &f) {
    const PixelRect &area = f.area;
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
    above_.resize(rowBytes);
    for (int32_t y = 0; y < area.height; ++y) {
        row_.swap(above_);
        f.row(y, row_.data());
        filterRow(row_.data(), y == 0 ? nullptr : above_.data(), rowBytes, candidates_);
        const std::vector<uint8_t> &best = bestFilter(candidates_);
        if (!deflateRow(best.data(), best.size(), y + 1 == area.height)) return false;
    }
    return deflateReset(&deflater_->stream) == Z_OK || fail("zlib could not compress a frame");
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
        uLong crc = crc32(0, actl.data() + 4, uInt(actl.size() - 4));
        putBE(actl, crc, 4);
        if (!file_.overwrite(acTLOffset_, actl.data(), actl.size())) return false;
    }
    return chunk("IEND", {}) && file_.commit();
}

} // namespace qxtool
