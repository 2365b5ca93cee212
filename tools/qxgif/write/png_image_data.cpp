// Whole pictures through libdeflate, larger ones through zlib's stream.
#include "png_image_data.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "row_filters.h"

namespace qxtool {
namespace {

// --compression 0 to 9 onto libdeflate's 0 to 12: each at most the size
// of zlib's level of the same number on GIF frames, 6 at a level quicker
// than zlib's 6, 9 at libdeflate's smallest (docs/decisions.md).
constexpr int LIBDEFLATE_LEVELS[] = {0, 1, 2, 3, 4, 6, 7, 8, 10, 12};
static_assert(std::size(LIBDEFLATE_LEVELS) == MAX_PNG_COMPRESSION + 1, "a libdeflate level for each --compression");

// Pieces handed to the sink: a chunk's data each.
constexpr size_t PIECE_BYTES = size_t(1) << 16;
constexpr int WINDOW_BITS = 15;
constexpr int MEMORY_LEVEL = 8;

constexpr int TRIAL_BANDS = 8;
constexpr int TRIAL_BAND_ROWS = 4;
constexpr int TRIAL_LEVEL = 1;

struct CompressorFree {
    void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};
using CompressorPtr = std::unique_ptr<libdeflate_compressor, CompressorFree>;

// Bytes left uninitialised: of a large buffer only the pages written are
// ever resident.
std::unique_ptr<uint8_t[]> rawBuffer(size_t bytes) { return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]); }

} // namespace

struct DeflateTrial::Compressor {
    Compressor() : c(libdeflate_alloc_compressor(TRIAL_LEVEL)) {}
    CompressorPtr c;
};

DeflateTrial::DeflateTrial() = default;
DeflateTrial::~DeflateTrial() = default;

std::vector<int32_t> DeflateTrial::rows(int32_t height) {
    std::vector<int32_t> rows;
    if (height <= TRIAL_BANDS * TRIAL_BAND_ROWS) {
        for (int32_t y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    for (int band = 0; band < TRIAL_BANDS; ++band) {
        const int32_t first = int32_t(int64_t(height) * band / TRIAL_BANDS);
        for (int32_t y = first; y < first + TRIAL_BAND_ROWS; ++y) rows.push_back(y);
    }
    return rows;
}

size_t DeflateTrial::size(const std::vector<uint8_t> &bytes) {
    if (!compressor_) compressor_ = std::make_unique<Compressor>();
    libdeflate_compressor *c = compressor_->c.get();
    if (c == nullptr) return 0;
    out_.resize(libdeflate_zlib_compress_bound(c, bytes.size()));
    return libdeflate_zlib_compress(c, bytes.data(), bytes.size(), out_.data(), out_.size());
}

int libdeflateLevel(int compression) {
    return LIBDEFLATE_LEVELS[std::clamp(compression, MIN_PNG_COMPRESSION, MAX_PNG_COMPRESSION)];
}

struct PngImageData::Work {
    // Whole pictures: the rows, each after its filter byte, and the output.
    std::unique_ptr<uint8_t[]> rows, packed;
    size_t rowsBytes = 0, packedBytes = 0;
    CompressorPtr compressor;
    DeflateTrial trial;
    std::vector<uint8_t> filtered; // one filtered row
    // Streamed pictures.
    z_stream stream{};
    bool streamReady = false;
    std::vector<uint8_t> piece;
    ~Work() {
        if (streamReady) deflateEnd(&stream);
    }
};

PngImageData::PngImageData(int compression, int64_t wholeBytes)
    : compression_(std::clamp(compression, MIN_PNG_COMPRESSION, MAX_PNG_COMPRESSION)), wholeBytes_(wholeBytes),
      work_(std::make_unique<Work>()) {}

PngImageData::~PngImageData() = default;

int64_t PngImageData::heldBytes(size_t rowBytes, int64_t height, int64_t wholeBytes) {
    const int64_t rows = (int64_t(rowBytes) + 1) * height;
    return rows <= wholeBytes ? 2 * rows : 0;
}

bool PngImageData::fail(const char *why) {
    error_ = why;
    return false;
}

bool PngImageData::begin(size_t rowBytes, int32_t height, int pixelBytes, bool mayFilter, Sink out) {
    out_ = std::move(out);
    rowBytes_ = rowBytes;
    height_ = height;
    rows_ = 0;
    pixelBytes_ = pixelBytes;
    mayFilter_ = mayFilter;
    Work &w = *work_;
    const int64_t bytes = (int64_t(rowBytes) + 1) * height;
    whole_ = bytes <= wholeBytes_;
    if (whole_) {
        if (!w.compressor) w.compressor.reset(libdeflate_alloc_compressor(libdeflateLevel(compression_)));
        const size_t packed = w.compressor ? libdeflate_zlib_compress_bound(w.compressor.get(), size_t(bytes)) : 0;
        if (size_t(bytes) > w.rowsBytes) w.rows = rawBuffer(size_t(bytes)), w.rowsBytes = w.rows ? size_t(bytes) : 0;
        if (packed > w.packedBytes) w.packed = rawBuffer(packed), w.packedBytes = w.packed ? packed : 0;
        // Where the memory is not there (a 32-bit process, say), the
        // picture streams instead.
        whole_ = w.compressor && w.rows && w.packed;
    }
    if (whole_) return true;
    if (!w.streamReady) {
        if (deflateInit2(&w.stream, compression_, Z_DEFLATED, WINDOW_BITS, MEMORY_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
            return fail("out of memory");
        w.streamReady = true;
    } else if (deflateReset(&w.stream) != Z_OK) {
        return fail("zlib could not compress the picture");
    }
    w.piece.resize(PIECE_BYTES);
    return true;
}

bool PngImageData::addRow(const uint8_t *row) {
    if (rows_ >= height_) return fail("more rows than the picture has");
    const size_t at = size_t(rows_) * (rowBytes_ + 1);
    ++rows_;
    if (whole_) {
        work_->rows[at] = FILTER_NONE;
        std::memcpy(&work_->rows[at + 1], row, rowBytes_);
        return true;
    }
    // Unfiltered, as a streamed picture is never seen whole.
    const uint8_t none = FILTER_NONE;
    return streamBytes(&none, 1, false) && streamBytes(row, rowBytes_, rows_ == height_);
}

bool PngImageData::finish() {
    if (rows_ != height_) return fail("fewer rows than the picture has");
    return whole_ ? finishWhole() : true; // a stream ends with its last row
}

bool PngImageData::streamBytes(const uint8_t *data, size_t size, bool last) {
    z_stream &z = work_->stream;
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = uInt(size);
    for (;;) {
        z.next_out = work_->piece.data();
        z.avail_out = uInt(work_->piece.size());
        const int result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR) return fail("zlib could not compress the picture");
        const size_t made = work_->piece.size() - z.avail_out;
        if (made > 0 && !out_(work_->piece.data(), made)) return false;
        if (last ? result == Z_STREAM_END : z.avail_out != 0) return true;
    }
}

bool PngImageData::pour(const uint8_t *data, size_t size) {
    for (size_t at = 0; at < size; at += PIECE_BYTES)
        if (!out_(data + at, std::min(PIECE_BYTES, size - at))) return false;
    return true;
}

bool PngImageData::finishWhole() {
    Work &w = *work_;
    if (mayFilter_ && filteringPays() && !filterWhole()) return false;
    const size_t bytes = (rowBytes_ + 1) * size_t(height_);
    const size_t made = libdeflate_zlib_compress(w.compressor.get(), w.rows.get(), bytes, w.packed.get(), w.packedBytes);
    if (made == 0) return fail("libdeflate could not compress the picture");
    return pour(w.packed.get(), made);
}

// Whether libpng's choice of a filter for each row makes the picture
// smaller than no filter: GIF pictures are flat colours and dithering,
// where mostly it does not, but some true-colour frames gain 5 to 10 %.
bool PngImageData::filteringPays() {
    Work &w = *work_;
    std::vector<uint8_t> plain, filtered;
    const size_t stride = rowBytes_ + 1;
    w.filtered.resize(stride);
    for (const int32_t y : DeflateTrial::rows(height_)) {
        const uint8_t *row = &w.rows[size_t(y) * stride + 1];
        plain.insert(plain.end(), row - 1, row + rowBytes_);
        filterRowAdaptive(row, y > 0 ? row - stride : nullptr, rowBytes_, pixelBytes_, w.filtered.data());
        filtered.insert(filtered.end(), w.filtered.begin(), w.filtered.end());
    }
    const size_t unfilteredSize = w.trial.size(plain), filteredSize = w.trial.size(filtered);
    return filteredSize != 0 && unfilteredSize != 0 && filteredSize < unfilteredSize;
}

// Filters the held rows in place, from the bottom, so that the row above
// each is still as it was.
bool PngImageData::filterWhole() {
    Work &w = *work_;
    const size_t stride = rowBytes_ + 1;
    w.filtered.resize(stride);
    for (int32_t y = height_ - 1; y >= 0; --y) {
        uint8_t *slot = &w.rows[size_t(y) * stride];
        filterRowAdaptive(slot + 1, y > 0 ? slot + 1 - stride : nullptr, rowBytes_, pixelBytes_, w.filtered.data());
        std::memcpy(slot, w.filtered.data(), stride);
    }
    return true;
}

} // namespace qxtool
