// PNG output: libpng's writer with its errors caught by setjmp and its
// output through our own write function, which keeps the system's reason.
// libpng writes the chunks before the image data through png_write_info,
// and the IDAT and IEND chunks through png_write_chunk, with zlib's CRC:
// at 7 GB/s it is 0.1 % of libdeflate's time on the same frames, so a
// chunk writer of our own would gain nothing.
#include "png_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <png.h>

namespace qxtool {
namespace {

constexpr uint8_t OPAQUE = 255;
constexpr int RGB_DEPTH = 8;
constexpr size_t WRITE_BUFFER_BYTES = size_t(1) << 16;

PngWriter &writerOf(png_structp png) { return *static_cast<PngWriter *>(png_get_error_ptr(png)); }

void errorCallback(png_structp png, png_const_charp message) {
    writerOf(png).onError(message);
    png_longjmp(png, 1);
}

void warningCallback(png_structp png, png_const_charp message) { writerOf(png).onWarning(message); }

void writeCallback(png_structp png, png_bytep data, size_t length) {
    PngWriter &writer = *static_cast<PngWriter *>(png_get_io_ptr(png));
    writer.onWrite(data, length);
}

void flushCallback(png_structp) {}

bool validHeader(const PngHeader &h) {
    if (h.width <= 0 || h.height <= 0) return false;
    if (h.compression < MIN_PNG_COMPRESSION || h.compression > MAX_PNG_COMPRESSION) return false;
    if (h.colour != PngColour::Indexed) return h.bitDepth == RGB_DEPTH && h.palette.empty() && h.alpha.empty();
    if (h.bitDepth != 1 && h.bitDepth != 2 && h.bitDepth != 4 && h.bitDepth != 8) return false;
    const size_t entries = h.palette.size() / 3;
    return entries >= 1 && entries <= (size_t(1) << h.bitDepth) && h.alpha.size() <= entries;
}

int channels(PngColour colour) { return colour == PngColour::Rgba ? 4 : colour == PngColour::Rgb ? 3 : 1; }

int colourType(PngColour colour) {
    switch (colour) {
    case PngColour::Indexed: return PNG_COLOR_TYPE_PALETTE;
    case PngColour::Rgb: return PNG_COLOR_TYPE_RGB;
    case PngColour::Rgba: return PNG_COLOR_TYPE_RGB_ALPHA;
    }
    return PNG_COLOR_TYPE_RGB;
}

} // namespace

std::vector<uint8_t> transparentEntryAlpha(int index, size_t entries) {
    if (index < 0 || size_t(index) >= entries) return {};
    // Entries up to the transparent one: opaque but for it.
    std::vector<uint8_t> alpha(size_t(index) + 1, OPAQUE);
    alpha.back() = 0;
    return alpha;
}

PngWriter::~PngWriter() { abandon(); }

void PngWriter::onError(const char *message) {
    if (error_.empty()) error_ = message; // a failed write already said why
}

void PngWriter::onWarning(const char *message) { warnings_.push_back(message); }

void PngWriter::onWrite(const uint8_t *data, size_t length) {
    if (std::fwrite(data, 1, length, file_) == length) return;
    error_ = std::strerror(errno);
    png_error(static_cast<png_structp>(png_), "write failed");
}

void PngWriter::abandon() {
    if (png_ != nullptr) {
        png_structp png = static_cast<png_structp>(png_);
        png_infop info = static_cast<png_infop>(info_);
        png_destroy_write_struct(&png, &info);
    }
    png_ = info_ = nullptr;
    if (file_ != nullptr) parts_.discard(file_, path_);
    file_ = nullptr;
}

bool PngWriter::begin(const std::string &path, const PngHeader &header) {
    path_ = path;
    if (!validHeader(header)) {
        error_ = "no picture to write";
        return false;
    }
    file_ = parts_.create(path, error_);
    if (file_ == nullptr) return false;
    // Fewer, larger writes than stdio's 4 KB (glibc takes a size only with
    // a buffer); the file is closed before the writer goes.
    buffer_.resize(WRITE_BUFFER_BYTES);
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, errorCallback, warningCallback);
    if (png == nullptr) {
        error_ = "out of memory";
        abandon();
        return false;
    }
    png_ = png;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        error_ = "out of memory";
        abandon();
        return false;
    }
    info_ = info;
    if (!startLibpng(header)) return false;
    const int bits = header.bitDepth * channels(header.colour);
    const size_t rowBytes = (size_t(header.width) * size_t(bits) + 7) / 8;
    // Palette indexes stay unfiltered: GIF pictures are flat colours and
    // dithering, where predicting an index from its neighbours only makes
    // deflate's work harder.
    const bool trueColour = header.colour != PngColour::Indexed;
    if (!data_) data_ = std::make_unique<PngImageData>(header.compression);
    if (!data_->begin(rowBytes, header.height, std::max(1, bits / 8), trueColour,
                      [this](const uint8_t *data, size_t size) { return writeChunk("IDAT", data, size); }))
        return dataFailed();
    return true;
}

// A chunk through libpng; its errors come back here, where only plain
// data lives across setjmp.
bool PngWriter::writeChunk(const char *type, const uint8_t *data, size_t size) {
    png_structp png = static_cast<png_structp>(png_);
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_chunk(png, reinterpret_cast<png_const_bytep>(type), data, size);
    return true;
}

bool PngWriter::dataFailed() {
    if (error_.empty()) error_ = data_->error();
    abandon();
    return false;
}

// Only plain data lives in this frame across setjmp: libpng's errors
// longjmp back here.
bool PngWriter::startLibpng(const PngHeader &h) {
    png_structp png = static_cast<png_structp>(png_);
    png_infop info = static_cast<png_infop>(info_);
    png_color entries[PNG_MAX_PALETTE_LENGTH] = {};
    png_byte alpha[PNG_MAX_PALETTE_LENGTH] = {};
    if (setjmp(png_jmpbuf(png))) {
        abandon();
        return false;
    }
    png_set_write_fn(png, this, writeCallback, flushCallback);
    png_set_IHDR(png, info, png_uint_32(h.width), png_uint_32(h.height), h.bitDepth, colourType(h.colour),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (h.colour == PngColour::Indexed) {
        const size_t count = h.palette.size() / 3;
        for (size_t i = 0; i < count; ++i) {
            entries[i].red = h.palette[3 * i];
            entries[i].green = h.palette[3 * i + 1];
            entries[i].blue = h.palette[3 * i + 2];
        }
        png_set_PLTE(png, info, entries, int(count));
        if (!h.alpha.empty()) {
            std::copy(h.alpha.begin(), h.alpha.end(), alpha);
            png_set_tRNS(png, info, alpha, int(h.alpha.size()), nullptr);
        }
    }
    if (h.left != 0 || h.top != 0) png_set_oFFs(png, info, h.left, h.top, PNG_OFFSET_PIXEL);
    png_write_info(png, info);
    return true;
}

bool PngWriter::writeRow(const uint8_t *row) {
    if (png_ == nullptr) return false;
    return data_->addRow(row) || dataFailed();
}

// The image data's end, and IEND: libpng's png_write_end would look for
// IDAT chunks of its own.
bool PngWriter::finish() {
    if (png_ == nullptr) return false;
    if (!data_->finish() || !writeChunk("IEND", nullptr, 0)) return dataFailed();
    png_structp png = static_cast<png_structp>(png_);
    png_infop info = static_cast<png_infop>(info_);
    png_destroy_write_struct(&png, &info);
    png_ = info_ = nullptr;
    std::FILE *file = file_;
    file_ = nullptr;
    return parts_.commit(file, path_, error_);
}

} // namespace qxtool
