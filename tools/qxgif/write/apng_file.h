// Animated PNG, written as it goes with zlib: IHDR and acTL, then per frame
// an fcTL and the frame's rectangle of the screen in RGBA as IDAT (the
// first frame, the whole screen, which is also what a plain PNG reader
// shows) or fdAT chunks. Each row
// is filtered the way libpng chooses by default (the filter whose bytes
// sum smallest as signed values), so only the row being written and its
// candidates are held. libpng itself has no APNG chunks, hence the writer
// of our own.
#ifndef QXGIF_TOOL_APNG_FILE_H
#define QXGIF_TOOL_APNG_FILE_H

#include <memory>
#include <vector>

#include "animation_file.h"
#include "animation_output.h"

namespace qxtool {

class ApngEncoder : public AnimationEncoder {
public:
    explicit ApngEncoder(AtomicFiles &parts);
    ~ApngEncoder() override;
    bool begin(const std::string &path, const AnimationHeader &header) override;
    std::string sizeProblem(int64_t, int64_t) const override { return ""; }
    int64_t bytesPerPixel() const override { return 0; } // a few rows, and zlib's window
    bool addFrame(const AnimationFrame &frame) override;
    bool finish() override;
    const std::string &error() const override { return file_.error(); }

private:
    bool fail(const std::string &why);
    bool chunk(const char *type, const std::vector<uint8_t> &data);
    bool deflateRow(const uint8_t *row, size_t size, bool last);
    bool flushData(bool all);

    AnimationFile file_;
    struct Deflater;
    std::unique_ptr<Deflater> deflater_;
    int64_t acTLOffset_ = 0;
    int32_t frames_ = 0, expectedFrames_ = 0;
    int64_t plays_ = 0;
    uint32_t sequence_ = 0;
    std::vector<uint8_t> compressed_; // the frame's deflate output not yet in a chunk
    std::vector<uint8_t> row_, above_;             // the frame's row being written, and the one before
    std::vector<std::vector<uint8_t>> candidates_; // one filtered row per filter type
};

} // namespace qxtool

#endif
