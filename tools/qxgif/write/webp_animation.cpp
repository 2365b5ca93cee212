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
constexpr uint8_t ANMF_NO_BLEND = 0x02; // bit 0, disposal, always clear: frames are not disposed of
constexpr uint32_t MAX_DURATION_MS = 0xFFFFFF;
constexpr int64_t MAX_LOOP_COUNT = 0xFFFF;
constexpr int RGBA_BYTES = 4;
// A RIFF file's size field is 32 bits.
constexpr int64_t MAX_RIFF_BYTES = 0xFFFFFFFFLL - 8;

void putFourcc(std::vector<uint8_t> &out, const char *fourcc) { out.insert(out.end(), fourcc, fourcc + 4); }

uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Frames are encoded with the settings gif2webp uses by default.
bool configure(WebPConfig &config, int quality) {
    if (!WebPConfigInit(&config)) return false;
    if (quality == LOSSLESS) {
        config.lossless = 1;
        config.exact = 1; // keep the colour under transparent pixels, so RGBA is exact
    } else {
        config.quality = float(quality);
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

bool WebpEncoder::addFrame(const AnimationFrame &f) {
    const PixelRect &area = f.area;
    WebPConfig config;
    if (!configure(config, quality_)) return fail("libwebp refused the encoding settings");
    PictureGuard g;
    g.picture.use_argb = 1;
    g.picture.width = area.width;
    g.picture.height = area.height;
    if (!WebPPictureAlloc(&g.picture)) return fail("out of memory");
    // Straight into libwebp's ARGB words, a row at a time.
    std::vector<uint8_t> rgba(size_t(area.width) * RGBA_BYTES);
    for (int32_t y = 0; y < area.height; ++y) {
        f.row(y, rgba.data());
        uint32_t *argb = g.picture.argb + size_t(y) * size_t(g.picture.argb_stride);
        for (size_t x = 0; x < size_t(area.width); ++x) {
            const uint8_t *p = &rgba[x * RGBA_BYTES];
            argb[x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    g.picture.writer = WebPMemoryWrite;
    g.picture.custom_ptr = &g.output;
    alpha_ = alpha_ || WebPPictureHasTransparency(&g.picture);
    if (!WebPEncode(&config, &g.picture)) return fail(encodingError(g.picture.error_code));

    // The still picture's chunks but its VP8X go into the frame.
    const uint8_t *data = g.output.mem;
    const size_t size = g.output.size;
    std::vector<uint8_t> frame;
    for (size_t at = RIFF_HEADER_BYTES; at + CHUNK_HEADER_BYTES <= size;) {
        const size_t payload = le32(data + at + 4);
        const size_t chunk = CHUNK_HEADER_BYTES + payload + (payload & 1);
        if (chunk > size - at) return fail("libwebp wrote a chunk beyond its output");
        if (std::memcmp(data + at, "VP8X", 4) != 0) frame.insert(frame.end(), data + at, data + at + chunk);
        at += chunk;
    }
    std::vector<uint8_t> header;
    putFourcc(header, "ANMF");
    putLE(header, ANMF_HEADER_BYTES + frame.size(), 4);
    putLE(header, uint32_t(area.left / 2), 3);
    putLE(header, uint32_t(area.top / 2), 3);
    putLE(header, uint32_t(area.width - 1), 3);
    putLE(header, uint32_t(area.height - 1), 3);
    putLE(header, std::min<uint32_t>(uint32_t(f.delayCs) * MS_PER_CENTISECOND, MAX_DURATION_MS), 3);
    header.push_back(f.blend ? 0 : ANMF_NO_BLEND);
    if (file_.size() + int64_t(header.size() + frame.size()) > MAX_RIFF_BYTES)
        return fail("the animation would pass WebP's size limit of 4 GiB");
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
