// The WebP container around frames that libwebp encodes one by one.
#include "webp_animation.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <webp/encode.h>

#include "frame_timing.h"
#include "units.h"

namespace qxtool {
namespace {

constexpr size_t RIFF_HEADER_BYTES = 12; // "RIFF", size, "WEBP"
constexpr size_t CHUNK_HEADER_BYTES = 8; // fourcc, size
constexpr int64_t RIFF_SIZE_OFFSET = 4;
constexpr uint8_t VP8X_ALPHA = 0x10;
constexpr uint8_t VP8X_ANIMATION = 0x02;
constexpr size_t VP8X_BYTES = 10;
constexpr int64_t VP8X_FLAGS_OFFSET = RIFF_HEADER_BYTES + CHUNK_HEADER_BYTES;
constexpr size_t ANIM_BYTES = 6;
constexpr size_t ANMF_HEADER_BYTES = 16;
constexpr uint8_t ANMF_DISPOSE_TO_BACKGROUND = 0x01;
constexpr uint8_t ANMF_NO_BLEND = 0x02;
constexpr int64_t ANMF_FLAGS_AT = 23; // from the chunk's start: fourcc, size, offsets, sizes, duration
constexpr uint32_t MAX_DURATION_MS = 0xFFFFFF;
constexpr int64_t MAX_LOOP_COUNT = 0xFFFF;
constexpr int RGBA_BYTES = 4;
// A RIFF file's size field is 32 bits.
constexpr int64_t MAX_RIFF_BYTES = 0xFFFFFFFFLL - 8;

void putFourcc(std::vector<uint8_t> &out, const char *fourcc) { out.insert(out.end(), fourcc, fourcc + 4); }

uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Lossless at quickest effort: method 0 and half the effort of the
// method. On GIF frames it is often smaller than libwebp's default effort
// (method 4, 75), which gif2webp uses, and a quarter of its time: 3.08 MB
// against 3.68 MB for 80 frames of 640 x 360 of an ffmpeg-made GIF; but
// far larger on frames mostly transparent, which the default effort codes
// best.
using Coding = WebpEncoder::Coding;
using Drawn = WebpEncoder::Drawn;
constexpr int QUICK_METHOD = 0;
constexpr float QUICK_EFFORT = 50;

bool configure(WebPConfig &config, Coding coding, int quality, bool over) {
    if (!WebPConfigInit(&config)) return false;
    if (coding == Coding::Lossy) {
        config.quality = float(quality);
        // Drawn over what shows, the loop filter would blur the frame's
        // edges against what shows through, as WebPAnimEncoder knows.
        if (over) config.autofilter = 0, config.filter_strength = 0;
    } else {
        config.lossless = 1;
        config.exact = 1; // keep the colour under transparent pixels, so RGBA is exact
        if (coding == Coding::QuickLossless) config.method = QUICK_METHOD, config.quality = QUICK_EFFORT;
    }
    return WebPValidateConfig(&config) != 0;
}

const char *encodingError(WebPEncodingError code) {
    switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "libwebp cannot encode a picture of this size";
    default: return "libwebp could not encode a frame";
    }
}

// Blocks of unchanged pixels that a lossy frame leaves to show through;
// with so few of them, the frame is tried without them too.
constexpr int FLAT_BLOCK = 8;
constexpr int FEW_FLAT_BLOCKS = 16;

uint32_t argbOf(const uint8_t *p) { return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

// Every whole block of unchanged pixels made transparent, of its mean
// colour; how many were.
int flattenUnchangedBlocks(const std::vector<uint8_t> &unchanged, WebPPicture &picture) {
    int flattened = 0;
    const int w = picture.width, h = picture.height;
    for (int by = 0; by + FLAT_BLOCK <= h; by += FLAT_BLOCK) {
        for (int bx = 0; bx + FLAT_BLOCK <= w; bx += FLAT_BLOCK) {
            bool all = true;
            uint32_t sums[3] = {};
            for (int y = by; all && y < by + FLAT_BLOCK; ++y) {
                for (int x = bx; all && x < bx + FLAT_BLOCK; ++x) {
                    all = unchanged[size_t(y) * size_t(w) + size_t(x)] != 0;
                    const uint32_t p = picture.argb[y * picture.argb_stride + x];
                    sums[0] += (p >> 16) & 0xFF, sums[1] += (p >> 8) & 0xFF, sums[2] += p & 0xFF;
                }
            }
            if (!all) continue;
            ++flattened;
            const uint32_t n = FLAT_BLOCK * FLAT_BLOCK;
            const uint32_t mean = (sums[0] / n) << 16 | (sums[1] / n) << 8 | sums[2] / n; // alpha 0
            for (int y = by; y < by + FLAT_BLOCK; ++y)
                for (int x = bx; x < bx + FLAT_BLOCK; ++x) picture.argb[y * picture.argb_stride + x] = mean;
        }
    }
    return flattened;
}

// The frame's picture in libwebp's ARGB words: its pixels as they are,
// or with every unchanged one transparent, or with only whole blocks of
// them; how many blocks were made transparent.
int fillPicture(const AnimationFrame &f, Drawn drawn, WebPPicture &picture) {
    const PixelRect &area = f.area;
    std::vector<uint8_t> rgba(size_t(area.width) * RGBA_BYTES), blended;
    const bool blocks = drawn == Drawn::OverBlocks;
    std::vector<uint8_t> unchanged(blocks ? size_t(area.width) * size_t(area.height) : 0);
    if (blocks) blended.resize(rgba.size());
    for (int32_t y = 0; y < area.height; ++y) {
        (drawn == Drawn::Over ? f.blendedRow : f.row)(y, rgba.data());
        uint32_t *argb = picture.argb + size_t(y) * size_t(picture.argb_stride);
        for (size_t x = 0; x < size_t(area.width); ++x) argb[x] = argbOf(&rgba[x * RGBA_BYTES]);
        if (!blocks) continue;
        // Drawn over, every changed pixel is opaque: the transparent ones
        // are those that did not change.
        f.blendedRow(y, blended.data());
        for (size_t x = 0; x < size_t(area.width); ++x) unchanged[size_t(y) * size_t(area.width) + x] = blended[x * RGBA_BYTES + 3] == 0;
    }
    return blocks ? flattenUnchangedBlocks(unchanged, picture) : 0;
}

// Where the frame's unchanged pixels are: how many, and whether they lie
// mostly in whole blocks of 8 x 8 (a few things moving over a still
// picture), not scattered between the changed ones (a picture that changes
// nearly everywhere, its dithering meeting the frame before's here and
// there).
struct Unchanged {
    int64_t pixels = 0;
    bool together = false;
};

Unchanged unchangedPixels(const AnimationFrame &f) {
    Unchanged u;
    if (!f.blendedRow) return u;
    const PixelRect &area = f.area;
    std::vector<uint8_t> rgba(size_t(area.width) * RGBA_BYTES);
    std::vector<int> band(size_t(area.width) / FLAT_BLOCK + 1);
    int64_t inBlocks = 0;
    for (int32_t y = 0; y < area.height; ++y) {
        f.blendedRow(y, rgba.data());
        for (int32_t x = 0; x < area.width; ++x) {
            const bool same = rgba[size_t(x) * RGBA_BYTES + 3] == 0;
            u.pixels += same;
            band[size_t(x / FLAT_BLOCK)] += same;
        }
        if (y % FLAT_BLOCK != FLAT_BLOCK - 1) continue;
        for (int &count : band) inBlocks += count == FLAT_BLOCK * FLAT_BLOCK ? count : 0, count = 0;
    }
    u.together = u.pixels > 0 && 2 * inBlocks >= u.pixels;
    return u;
}

struct PictureGuard {
    WebPPicture picture;
    WebPMemoryWriter output;
    PictureGuard() {
        WebPPictureInit(&picture);
        WebPMemoryWriterInit(&output);
    }
    ~PictureGuard() {
        WebPPictureFree(&picture);
        WebPMemoryWriterClear(&output);
    }
};

} // namespace

bool WebpEncoder::fail(const std::string &why) {
    file_.abandon(why);
    return false;
}

std::string WebpEncoder::sizeProblem(int64_t width, int64_t height) const {
    if (width <= WEBP_MAX_DIMENSION && height <= WEBP_MAX_DIMENSION) return "";
    return "the logical screen of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is larger than WebP's " +
           std::to_string(WEBP_MAX_DIMENSION) + " x " + std::to_string(WEBP_MAX_DIMENSION);
}

bool WebpEncoder::begin(const std::string &path, const AnimationHeader &h) {
    const std::string problem = sizeProblem(h.width, h.height);
    if (!problem.empty()) {
        file_.abandon(problem);
        return false;
    }
    if (!file_.open(path)) return false;
    std::vector<uint8_t> head;
    putFourcc(head, "RIFF");
    putLE(head, 0, 4); // the size, once known
    putFourcc(head, "WEBP");
    putFourcc(head, "VP8X");
    putLE(head, VP8X_BYTES, 4);
    head.push_back(VP8X_ANIMATION); // and alpha, at the end, if a frame has any
    putLE(head, 0, 3);
    putLE(head, uint32_t(h.width - 1), 3);
    putLE(head, uint32_t(h.height - 1), 3);
    putFourcc(head, "ANIM");
    putLE(head, ANIM_BYTES, 4);
    putLE(head, 0, 4); // background: transparent, as the screen starts
    // WebP counts plays in 16 bits; more than that is as near as it gets.
    putLE(head, uint32_t(std::min(h.plays, MAX_LOOP_COUNT)), 2);
    return file_.write(head);
}

// The frame's chunks for its ANMF chunk: libwebp's still picture but its
// container and VP8X.
bool WebpEncoder::encode(const AnimationFrame &f, Drawn drawn, Coding coding, Encoded &out) {
    const PixelRect &area = f.area;
    PictureGuard g;
    g.picture.use_argb = 1;
    g.picture.width = area.width;
    g.picture.height = area.height;
    if (!WebPPictureAlloc(&g.picture)) return fail("out of memory");
    out.flatBlocks = fillPicture(f, drawn, g.picture);
    WebPConfig config;
    if (!configure(config, coding, quality_, drawn != Drawn::Replacing)) return fail("libwebp refused the encoding settings");
    g.picture.writer = WebPMemoryWrite;
    g.picture.custom_ptr = &g.output;
    out.blend = drawn != Drawn::Replacing;
    out.area = area;
    out.alpha = WebPPictureHasTransparency(&g.picture) != 0;
    if (!WebPEncode(&config, &g.picture)) return fail(encodingError(g.picture.error_code));
    const uint8_t *data = g.output.mem;
    const size_t size = g.output.size;
    out.chunks.clear();
    for (size_t at = RIFF_HEADER_BYTES; at + CHUNK_HEADER_BYTES <= size;) {
        const size_t payload = le32(data + at + 4);
        const size_t chunk = CHUNK_HEADER_BYTES + payload + (payload & 1);
        if (chunk > size - at) return fail("libwebp wrote a chunk beyond its output");
        if (std::memcmp(data + at, "VP8X", 4) != 0) out.chunks.insert(out.chunks.end(), data + at, data + at + chunk);
        at += chunk;
    }
    return true;
}

// The frame encoded so, kept in `best` when it is smaller; how many blocks
// it made transparent.
bool WebpEncoder::tryEncoding(const AnimationFrame &f, Drawn drawn, Coding coding, Encoded &best, int *flatBlocks) {
    Encoded e;
    if (!encode(f, drawn, coding, e)) return false;
    if (flatBlocks != nullptr) *flatBlocks = e.flatBlocks;
    if (best.chunks.empty() || e.chunks.size() < best.chunks.size()) best = std::move(e);
    return true;
}

// The smallest of the ways libwebp writes the frame that may be smallest.
// Drawn over what shows, its unchanged pixels transparent, is smaller where
// they lie together; scattered between changed ones, they are coded more
// cheaply as they are. Lossless, the quickest effort wins on many GIF
// frames, the default on those mostly transparent. Lossy, a frame is also
// tried lossless, at the quickest effort, and drawn over with only whole
// blocks of unchanged pixels transparent, or where they lie together with
// all of them.
bool WebpEncoder::bestEncoding(const AnimationFrame &f, Encoded &best) {
    const Unchanged unchanged = unchangedPixels(f);
    const bool blendable = bool(f.blendedRow), together = unchanged.together;
    const Coding coding = quality_ == LOSSLESS ? Coding::Lossless : Coding::Lossy;
    if (!tryEncoding(f, together ? Drawn::Over : Drawn::Replacing, Coding::QuickLossless, best)) return false;
    if (coding == Coding::Lossless) {
        if (!tryEncoding(f, blendable ? Drawn::Over : Drawn::Replacing, Coding::Lossless, best)) return false;
    } else {
        if (together && !tryEncoding(f, Drawn::Over, Coding::Lossy, best)) return false;
        int flatBlocks = 0;
        if (!tryEncoding(f, blendable ? Drawn::OverBlocks : Drawn::Replacing, Coding::Lossy, best, &flatBlocks)) return false;
        // A few blocks save less than the alpha they need (50 bytes or so).
        if (flatBlocks > 0 && flatBlocks <= FEW_FLAT_BLOCKS && !tryEncoding(f, Drawn::OverAsIs, Coding::Lossy, best)) return false;
    }
    // The whole screen replacing what shows (WebPAnimEncoder's key frame)
    // may be smaller than most of it changed and drawn over: nothing
    // transparent to code, and lossy, the loop filter.
    const int64_t area = int64_t(f.area.width) * f.area.height, screen = int64_t(f.screen.width) * f.screen.height;
    if (!f.screenRow || area == screen || 2 * area < screen || 2 * unchanged.pixels > area) return true;
    AnimationFrame whole;
    whole.area = f.screen;
    whole.row = f.screenRow;
    return tryEncoding(whole, Drawn::Replacing, coding, best);
}

bool WebpEncoder::disposeLast(FrameDisposal disposal) {
    if (disposal != FrameDisposal::Background) return fail("WebP has no such disposal");
    lastFlags_ |= ANMF_DISPOSE_TO_BACKGROUND;
    return file_.overwrite(lastFlagsOffset_, &lastFlags_, 1);
}

bool WebpEncoder::addFrame(const AnimationFrame &f) {
    PixelRect area;
    Encoded best;
    if (!bestEncoding(f, best)) return false;
    const std::vector<uint8_t> &frame = best.chunks;
    const bool blend = best.blend;
    area = best.area;
    lastArea_ = area;
    alpha_ = alpha_ || best.alpha;
    std::vector<uint8_t> header;
    putFourcc(header, "ANMF");
    putLE(header, ANMF_HEADER_BYTES + frame.size(), 4);
    putLE(header, uint32_t(area.left / 2), 3);
    putLE(header, uint32_t(area.top / 2), 3);
    putLE(header, uint32_t(area.width - 1), 3);
    putLE(header, uint32_t(area.height - 1), 3);
    putLE(header, std::min<uint32_t>(uint32_t(f.delayCs) * MS_PER_CENTISECOND, MAX_DURATION_MS), 3);
    lastFlags_ = blend ? 0 : ANMF_NO_BLEND;
    header.push_back(lastFlags_);
    if (file_.size() + int64_t(header.size() + frame.size()) > MAX_RIFF_BYTES)
        return fail("the animation would pass WebP's size limit of 4 GiB");
    lastFlagsOffset_ = file_.size() + ANMF_FLAGS_AT;
    ++frames_;
    return file_.write(header) && file_.write(frame);
}

bool WebpEncoder::finish() {
    if (frames_ == 0) return fail("no frame to write");
    std::vector<uint8_t> size;
    putLE(size, uint64_t(file_.size() - int64_t(CHUNK_HEADER_BYTES)), 4);
    // Readers take the alpha flag to promise alpha data in some frame.
    const uint8_t flags = VP8X_ALPHA | VP8X_ANIMATION;
    return file_.overwrite(RIFF_SIZE_OFFSET, size.data(), size.size()) &&
           (!alpha_ || file_.overwrite(VP8X_FLAGS_OFFSET, &flags, 1)) && file_.commit();
}

} // namespace qxtool
