// Animated WebP, written as it goes: the RIFF container, its VP8X and ANIM
// chunks, then one ANMF chunk per frame holding that frame's rectangle as
// libwebp encodes a still picture (lossless and exact by default).
// libwebp's WebPAnimEncoder is not used: it keeps every encoded frame
// until the end, so its memory grows with the animation, and it drops a
// frame identical to the one before, adding its delay to that frame's. Its
// ways of making frames small are taken over and tried per frame: drawn
// over what shows or replacing it, lossless or lossy (its allow_mixed), a
// lossy frame drawn over with only whole blocks of 8 x 8 unchanged pixels
// transparent (its FlattenSimilarBlocks, for exactly equal pixels), which
// VP8 codes cheaply where scattered transparent pixels cost it dearly.
#ifndef QXGIF_TOOL_WEBP_ANIMATION_H
#define QXGIF_TOOL_WEBP_ANIMATION_H

#include <vector>

#include "animation_file.h"
#include "animation_output.h"

namespace qxtool {

class WebpEncoder : public AnimationEncoder {
public:
    WebpEncoder(AtomicFiles &parts, int quality) : file_(parts), quality_(quality) {}
    bool begin(const std::string &path, const AnimationHeader &header) override;
    bool evenOffsets() const override { return true; }
    bool disposes(FrameDisposal disposal) const override { return disposal != FrameDisposal::Previous; }
    bool disposeLast(FrameDisposal disposal) override;
    std::string sizeProblem(int64_t width, int64_t height) const override;
    // libwebp's ARGB picture of the rectangle (4), its encoder's work and
    // the smallest encoding so far while the next is made: measured at up
    // to 39 bytes a pixel (lossless, on 1024 x 1024 pixels of noise).
    int64_t heldBytes(int64_t width, int64_t height) const override { return width * height * BYTES_PER_PIXEL; }
    static constexpr int64_t BYTES_PER_PIXEL = 40;
    bool addFrame(const AnimationFrame &frame) override;
    PixelRect lastArea() const override { return lastArea_; }
    bool finish() override;
    const std::string &error() const override { return file_.error(); }

    // How a frame may be encoded: lossless at libwebp's default effort or at
    // its quickest, or lossy at the quality asked for.
    enum class Coding { Lossless, QuickLossless, Lossy };
    // How it is drawn: replacing what shows, or over it with every
    // unchanged pixel transparent, or with only whole blocks of them, or
    // with none (lossy, without the loop filter either way over).
    enum class Drawn { Replacing, Over, OverBlocks, OverAsIs };

private:
    struct Encoded {
        std::vector<uint8_t> chunks; // for the ANMF chunk
        bool blend = false, alpha = false;
        int flatBlocks = 0; // whole blocks of unchanged pixels made transparent
        PixelRect area;     // the frame's, or the whole screen
    };
    bool fail(const std::string &why);
    bool encode(const AnimationFrame &f, Drawn drawn, Coding coding, Encoded &out);
    bool tryEncoding(const AnimationFrame &f, Drawn drawn, Coding coding, Encoded &best, int *flatBlocks = nullptr);
    bool bestEncoding(const AnimationFrame &f, Encoded &best);

    AnimationFile file_;
    int quality_;
    int32_t frames_ = 0;
    bool alpha_ = false;          // some frame has a pixel that is not opaque
    PixelRect lastArea_;
    int64_t lastFlagsOffset_ = 0; // where the last ANMF chunk's flags byte is
    uint8_t lastFlags_ = 0;
};

} // namespace qxtool

#endif
