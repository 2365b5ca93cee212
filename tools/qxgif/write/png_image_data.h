// The image data of one PNG picture or APNG frame: its rows, each after
// its filter type byte, as one zlib stream, handed out in pieces for the
// caller's IDAT or fdAT chunks.
//
// Rows that fit a bound are held and compressed whole by libdeflate, which
// takes whole buffers only and is several times quicker than zlib for the
// same size. Larger pictures stream through zlib a row at a time, so that
// a frame of any size is written in a few MB. True-colour rows are also
// filtered when a trial on a sample of them says it pays.
#ifndef QXGIF_TOOL_PNG_IMAGE_DATA_H
#define QXGIF_TOOL_PNG_IMAGE_DATA_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qxtool {

// --compression's levels, 0 (stored) to 9 (smallest), as zlib has them.
constexpr int MIN_PNG_COMPRESSION = 0;
constexpr int MAX_PNG_COMPRESSION = 9;
// The default: libdeflate's level for it is quicker than zlib's 6, which
// it replaces, and no larger (docs/decisions.md).
constexpr int DEFAULT_PNG_COMPRESSION = 6;

// The libdeflate level that a --compression level stands for.
int libdeflateLevel(int compression);

// Filtered rows up to this size are compressed whole: every frame of up
// to 8192 x 8192 indexed pixels, or 4096 x 4096 in RGBA. The rows and
// their compressed form are held at once, so a writer holds at most about
// twice this; a larger frame streams through zlib.
constexpr int64_t MAX_WHOLE_DATA_BYTES = int64_t(64) << 20;

// A quick measure of how well rows compress, to choose between ways of
// writing a picture: bands of its rows spread over it, compressed at
// libdeflate's quickest level. On the corpus' true-colour frames it
// chooses between filters within 1 % of compressing each whole frame both
// ways.
class DeflateTrial {
public:
    DeflateTrial();
    ~DeflateTrial();
    DeflateTrial(const DeflateTrial &) = delete;
    DeflateTrial &operator=(const DeflateTrial &) = delete;
    // The rows to try of a picture of `height` rows: eight bands of four,
    // or every row of a short picture.
    static std::vector<int32_t> rows(int32_t height);
    // The compressed size of `bytes`; 0 when it cannot tell.
    size_t size(const std::vector<uint8_t> &bytes);

private:
    struct Compressor;
    std::unique_ptr<Compressor> compressor_;
    std::vector<uint8_t> out_;
};

class PngImageData {
public:
    // Deflate output; false stops the picture (the sink knows why).
    using Sink = std::function<bool(const uint8_t *data, size_t size)>;

    explicit PngImageData(int compression, int64_t wholeBytes = MAX_WHOLE_DATA_BYTES);
    ~PngImageData();
    PngImageData(const PngImageData &) = delete;
    PngImageData &operator=(const PngImageData &) = delete;

    // Starts a picture of `height` rows of `rowBytes` bytes, `pixelBytes`
    // bytes a pixel (1 for depths below 8). `mayFilter`: true-colour rows,
    // which may be filtered; others (palette indexes) never are.
    bool begin(size_t rowBytes, int32_t height, int pixelBytes, bool mayFilter, Sink out);
    // The next row, top to bottom.
    bool addRow(const uint8_t *row);
    // After the last row: the rest of the stream goes to the sink.
    bool finish();
    // Why begin, addRow or finish failed, when the sink did not refuse.
    const std::string &error() const { return error_; }

    // What a picture of this size holds while it is written, beyond a row:
    // its rows and their compressed form when it is compressed whole.
    static int64_t heldBytes(size_t rowBytes, int64_t height, int64_t wholeBytes = MAX_WHOLE_DATA_BYTES);

private:
    struct Work;
    bool fail(const char *why);
    bool finishWhole();
    bool streamBytes(const uint8_t *data, size_t size, bool last);
    bool filterWhole();
    bool filteringPays();
    bool pour(const uint8_t *data, size_t size);

    int compression_;
    int64_t wholeBytes_;
    std::unique_ptr<Work> work_;
    Sink out_;
    size_t rowBytes_ = 0;
    int32_t height_ = 0, rows_ = 0;
    int pixelBytes_ = 1;
    bool mayFilter_ = false, whole_ = false;
    std::string error_;
};

} // namespace qxtool

#endif
