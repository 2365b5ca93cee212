// Reader rows unpacked to one byte per pixel and placed by row number,
// compared with giflib's de-interlaced frames.
#include "correctness_check.h"

#include <cstdio>

#include "counting_host.h"
#include "peer_decoders.h"

namespace bench {
namespace {

struct FrameCollector : RowSink {
    struct Frame {
        int width = 0, height = 0, bitsPerPixel = 0;
        std::vector<uint8_t> pixels;
        int rowsDelivered = 0;
    };
    std::vector<Frame> frames;

    void frameStarted(int32_t, const SrcImageBody &image) override {
        Frame f;
        f.width = image.right - image.left;
        f.height = image.bottom - image.top;
        f.bitsPerPixel = image.bitsPerPixel;
        f.pixels.assign(size_t(f.width) * size_t(f.height), 0);
        frames.push_back(std::move(f));
    }
    void row(int32_t frame, int32_t rowNumber, const uint8_t *bytes, size_t) override {
        Frame &f = frames[size_t(frame)];
        if (rowNumber < 0 || rowNumber >= f.height) return;
        f.rowsDelivered += 1;
        uint8_t *out = f.pixels.data() + size_t(rowNumber) * size_t(f.width);
        const int perByte = 8 / f.bitsPerPixel;
        const unsigned fieldMask = (1u << f.bitsPerPixel) - 1;
        for (int x = 0; x < f.width; ++x) {
            const int shift = 8 - f.bitsPerPixel * (x % perByte + 1);
            out[x] = uint8_t((bytes[x / perByte] >> shift) & fieldMask);
        }
    }
};

bool pictureMatches(const Picture &p) {
    std::vector<GiflibFrame> reference;
    if (!giflibFrames(p.gif.data(), p.gif.size(), &reference)) {
        std::printf("check %-22s FAILED: giflib cannot read it\n", p.name.c_str());
        return false;
    }
    FrameCollector ours;
    const ReadSummary summary = readAllFrames(p.gif.data(), p.gif.size(), &ours);
    if (!summary.opened || ours.frames.size() != reference.size()) {
        std::printf("check %-22s FAILED: %zu frames, giflib %zu\n", p.name.c_str(), ours.frames.size(),
                    reference.size());
        return false;
    }
    for (size_t i = 0; i < reference.size(); ++i) {
        const FrameCollector::Frame &a = ours.frames[i];
        const GiflibFrame &b = reference[i];
        if (a.width != b.width || a.height != b.height || a.rowsDelivered != a.height || a.pixels != b.pixels) {
            std::printf("check %-22s FAILED: frame %zu differs\n", p.name.c_str(), i + 1);
            return false;
        }
    }
    std::printf("check %-22s ok: %zu frame(s), %llu pixels equal giflib's\n", p.name.c_str(), reference.size(),
                static_cast<unsigned long long>(summary.pixels));
    return true;
}

} // namespace

bool readerMatchesGiflib(const std::vector<Picture> &pictures) {
    bool all = true;
    for (const Picture &p : pictures) all = pictureMatches(p) && all;
    return all;
}

} // namespace bench
