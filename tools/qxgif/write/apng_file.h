// Animated PNG, written as it goes: IHDR and acTL, then per frame an fcTL
// and the frame's rectangle of the screen as IDAT (the first frame, the
// whole screen, which is also what a plain PNG reader shows) or fdAT
// chunks, its image data made by PngImageData (libdeflate for a rectangle
// that fits its bound, zlib's stream beyond). libpng itself has no APNG
// chunks, hence the writer of our own.
//
// The file is indexed, 8 bits a pixel with one palette for every frame, as
// long as the frames' colours fit it: GIF animations mostly keep to 256,
// and an index is a quarter of an RGBA pixel. A frame is drawn over what
// shows where that compresses smaller, as a trial on some of its rows says. Entry 0 is the transparent
// pixel, the only one a GIF's screens have, so tRNS holds one entry. The
// palette is known only at the end: the PLTE chunk is first written whole,
// and at the end the file is rewritten with the entries used. A frame whose
// colours no longer fit makes the file RGBA: what was written is rewritten
// in RGBA, frame by frame, and the frames after it follow in RGBA.
#ifndef QXGIF_TOOL_APNG_FILE_H
#define QXGIF_TOOL_APNG_FILE_H

#include <cstdio>
#include <vector>

#include "animation_file.h"
#include "animation_output.h"
#include "png_image_data.h"
#include "rgba_palette.h"

namespace qxtool {

class ApngEncoder : public AnimationEncoder {
public:
    explicit ApngEncoder(AtomicFiles &parts);
    ~ApngEncoder() override;
    bool begin(const std::string &path, const AnimationHeader &header) override;
    std::string sizeProblem(int64_t, int64_t) const override { return ""; }
    int64_t heldBytes(int64_t width, int64_t height) const override;
    bool disposes(FrameDisposal) const override { return true; }
    bool disposeLast(FrameDisposal disposal) override;
    bool addFrame(const AnimationFrame &frame) override;
    PixelRect lastArea() const override { return lastArea_; }
    bool finish() override;
    const std::string &error() const override { return file_.error(); }

private:
    bool fail(const std::string &why);
    bool chunk(const char *type, const std::vector<uint8_t> &data);
    bool writeHeader(const std::vector<uint8_t> &actl, bool growing);
    bool writeFrameControl(std::vector<uint8_t> fctl);
    bool dataChunk(const uint8_t *data, size_t size);
    bool beginData(int32_t width, int32_t height);
    bool takeColours(const AnimationFrame &frame);
    bool blendPays(const AnimationFrame &frame);
    const uint8_t *rowOf(const AnimationFrame &frame, bool blend, int32_t y);
    bool writeRows(const AnimationFrame &frame, bool blend);
    bool rewrite();
    bool copyChunks(std::FILE *from);
    bool frameData(const std::vector<uint8_t> &data, bool last);

    AnimationFile file_;
    PngImageData data_;
    DeflateTrial trial_;
    AnimationHeader header_;
    RgbaPalette palette_;
    bool indexed_ = true;
    int64_t acTLOffset_ = 0;
    int32_t frames_ = 0;
    uint32_t sequence_ = 0;
    int64_t lastFctlOffset_ = 0;
    PixelRect lastArea_;
    std::vector<uint8_t> lastFctl_; // the last fcTL chunk's data
    std::vector<uint8_t> row_, packed_;
    struct Transcoder;
    std::unique_ptr<Transcoder> transcoder_; // while an indexed file is rewritten in RGBA
};

} // namespace qxtool

#endif
