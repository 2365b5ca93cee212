// Reader rows unpacked to one byte per pixel and placed by row number,
// compared with giflib's de-interlaced frames and with Wuffs'.
#include "correctness_check.h"

#include <cstdio>

#include "counting_host.h"
#include "peer_decoders.h"

namespace bench {
namespace {

// Checks the reader pixel by pixel against giflib and Wuffs. readAllFrames drives a
// FrameCollector, which turns the reader's packed rows into one byte a pixel, the form the peers'
// frames are compared in. frameStarted must come before a frame's rows, with frames numbered from
// 0 in order of arrival, because row uses the number as an index. pictureMatches then holds the
// collected frames against both peers.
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
        // A row outside the frame is dropped uncounted, which protects the buffer and leaves the
        // count short unless another row came twice.
        if (rowNumber < 0 || rowNumber >= f.height) return;
        f.rowsDelivered += 1;
        uint8_t *out = f.pixels.data() + size_t(rowNumber) * size_t(f.width);
        const int perByte = 8 / f.bitsPerPixel;
        const unsigned fieldMask = (1u << f.bitsPerPixel) - 1;
        for (int x = 0; x < f.width; ++x) {
            // The leftmost pixel sits in the highest bits. At 4 bits, byte 0xA3 gives shift 4 and
            // value 10 for x = 0, then shift 0 and value 3 for x = 1.
            const int shift = 8 - f.bitsPerPixel * (x % perByte + 1);
            out[x] = uint8_t((bytes[x / perByte] >> shift) & fieldMask);
        }
    }
};

// The reader's frames against one peer's; prints a line when they differ.
bool framesMatch(const Picture &p, const char *peer, const std::vector<FrameCollector::Frame> &ours,
                 const std::vector<PeerFrame> &reference) {
    if (ours.size() != reference.size()) {
        std::printf("check %-22s FAILED: %zu frames, %s %zu\n", p.name.c_str(), ours.size(), peer, reference.size());
        return false;
    }
    for (size_t i = 0; i < reference.size(); ++i) {
        const FrameCollector::Frame &a = ours[i];
        const PeerFrame &b = reference[i];
        // The row count is compared as well as the pixels, since the buffer starts as zeros and a
        // missing row of zeros would otherwise look right.
        if (a.width != b.width || a.height != b.height || a.rowsDelivered != a.height || a.pixels != b.pixels) {
            std::printf("check %-22s FAILED: frame %zu differs from %s's\n", p.name.c_str(), i + 1, peer);
            return false;
        }
    }
    return true;
}

bool pictureMatches(const Picture &p) {
    std::vector<PeerFrame> giflib, wuffs;
    // A picture that either peer cannot read fails, as there is then nothing to compare with.
    if (!giflibFrames(p.gif.data(), p.gif.size(), &giflib) || !wuffsFrames(p.gif.data(), p.gif.size(), &wuffs)) {
        std::printf("check %-22s FAILED: giflib or Wuffs cannot read it\n", p.name.c_str());
        return false;
    }
    FrameCollector ours;
    const ReadSummary summary = readAllFrames(p.gif.data(), p.gif.size(), &ours);
    if (!summary.opened) {
        std::printf("check %-22s FAILED: the reader cannot open it\n", p.name.c_str());
        return false;
    }
    if (!framesMatch(p, "giflib", ours.frames, giflib) || !framesMatch(p, "Wuffs", ours.frames, wuffs)) return false;
    std::printf("check %-22s ok: %zu frame(s), %llu pixels equal giflib's and Wuffs'\n", p.name.c_str(),
                giflib.size(), static_cast<unsigned long long>(summary.pixels));
    return true;
}

} // namespace

bool readerMatchesGiflib(const std::vector<Picture> &pictures) {
    bool all = true;
    // Calls pictureMatches before testing all, so one failure does not hide the results of later
    // pictures.
    for (const Picture &p : pictures) all = pictureMatches(p) && all;
    return all;
}

} // namespace bench
