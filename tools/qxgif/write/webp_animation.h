// Animated WebP, written as it goes: the RIFF container, its VP8X and ANIM
// chunks, then one ANMF chunk per frame holding that frame's rectangle as
// libwebp encodes a still picture (lossless and exact by default).
// libwebp's WebPAnimEncoder is not
// used: it keeps every encoded frame until the end, so its memory grows
// with the animation, and it drops a frame identical to the one before,
// adding its delay to that frame's.
#ifndef QXGIF_TOOL_WEBP_ANIMATION_H
#define QXGIF_TOOL_WEBP_ANIMATION_H

#include "animation_file.h"
#include "animation_output.h"

namespace qxtool {

class WebpEncoder : public AnimationEncoder {
public:
    WebpEncoder(AtomicFiles &parts, int quality) : file_(parts), quality_(quality) {}
    bool begin(const std::string &path, const AnimationHeader &header) override;
    bool evenOffsets() const override { return true; }
    std::string sizeProblem(int64_t width, int64_t height) const override;
    // libwebp's ARGB picture of the rectangle (4) and its encoder's work,
    // measured at up to 25 bytes a pixel (lossless, on noise).
    int64_t bytesPerPixel() const override { return 32; }
    bool addFrame(const AnimationFrame &frame) override;
    bool finish() override;
    const std::string &error() const override { return file_.error(); }

private:
    bool fail(const std::string &why);

    AnimationFile file_;
    int quality_;
    int32_t frames_ = 0;
    bool alpha_ = false; // some frame has a pixel that is not opaque
};

} // namespace qxtool

#endif
