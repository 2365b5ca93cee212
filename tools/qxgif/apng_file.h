// Animated PNG, written as it goes: IHDR and acTL, then per frame an fcTL
// and the frame's rectangle of the screen in RGBA as IDAT (the first
// frame, the whole screen, which is also what a plain PNG reader shows) or
// fdAT chunks, its image data made by PngImageData (libdeflate for a
// rectangle that fits its bound, zlib's stream beyond). libpng itself has
// no APNG chunks, hence the writer of our own.
#ifndef QXGIF_TOOL_APNG_FILE_H
#define QXGIF_TOOL_APNG_FILE_H

#include <vector>

#include "animation_file.h"
#include "animation_output.h"
#include "png_image_data.h"

namespace qxtool {

class ApngEncoder : public AnimationEncoder {
public:
    explicit ApngEncoder(PartFiles &parts);
    ~ApngEncoder() override;
    bool begin(const std::string &path, const AnimationHeader &header) override;
    std::string sizeProblem(int64_t, int64_t) const override { return ""; }
    int64_t heldBytes(int64_t width, int64_t height) const override;
    bool addFrame(const AnimationFrame &frame) override;
    bool finish() override;
    const std::string &error() const override { return file_.error(); }

private:
    bool fail(const std::string &why);
    bool chunk(const char *type, const std::vector<uint8_t> &data);
    bool dataChunk(const uint8_t *data, size_t size);

    AnimationFile file_;
    PngImageData data_;
    int64_t acTLOffset_ = 0;
    int32_t frames_ = 0, expectedFrames_ = 0;
    int64_t plays_ = 0;
    uint32_t sequence_ = 0;
    std::vector<uint8_t> row_;
};

} // namespace qxtool

#endif
