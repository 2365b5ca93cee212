// The rewrite of an indexed APNG: with the palette entries it uses once
// every frame is in, or in RGBA when a frame's colours no longer fit.
// What was written is read back from the part file chunk by chunk, so only
// a frame's rows are held, as when it was first written.
#include <cstring>

#include <zlib.h>

#include "apng_file.h"

namespace qxtool {
namespace {

constexpr size_t SIGNATURE_BYTES = 8;
constexpr size_t CHUNK_HEAD_BYTES = 8, CRC_BYTES = 4;
constexpr size_t SEQUENCE_BYTES = 4;
constexpr int RGBA_BYTES = 4;
constexpr uint8_t FILTER_NONE = 0;

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// The next chunk of `from`; false at the end of the file.
bool readChunk(std::FILE *from, std::string &type, std::vector<uint8_t> &data) {
    uint8_t head[CHUNK_HEAD_BYTES], crc[CRC_BYTES];
    if (std::fread(head, 1, sizeof head, from) != sizeof head) return false;
    type.assign(reinterpret_cast<const char *>(head + 4), 4);
    data.resize(be32(head));
    return std::fread(data.data(), 1, data.size(), from) == data.size() && std::fread(crc, 1, sizeof crc, from) == sizeof crc;
}

} // namespace

// An indexed frame's zlib stream in, its rows out in RGBA.
struct ApngEncoder::Transcoder {
    z_stream stream{};
    bool ready = false;
    std::vector<uint8_t> row; // the filter byte and the indexes
    size_t filled = 0;
    uint8_t colours[RgbaPalette::MAX_ENTRIES][RGBA_BYTES] = {};
    std::vector<uint8_t> rgba;
    ~Transcoder() {
        if (ready) inflateEnd(&stream);
    }
};

// Here, where the transcoder is whole.
ApngEncoder::ApngEncoder(AtomicFiles &parts) : file_(parts), data_(DEFAULT_PNG_COMPRESSION) {}
ApngEncoder::~ApngEncoder() = default;

bool ApngEncoder::rewrite() {
    std::FILE *old = file_.restart();
    if (old == nullptr) return false;
    const std::unique_ptr<std::FILE, FileCloser> closer(old);
    uint8_t signature[SIGNATURE_BYTES];
    if (std::fread(signature, 1, sizeof signature, old) != sizeof signature) return fail("cannot read back the animation");
    if (!indexed_) {
        transcoder_ = std::make_unique<Transcoder>();
        const std::vector<uint8_t> rgb = palette_.rgb(), alpha = palette_.alpha();
        for (size_t i = 0; i < RgbaPalette::MAX_ENTRIES && i * 3 < rgb.size(); ++i) {
            std::memcpy(transcoder_->colours[i], &rgb[i * 3], 3);
            transcoder_->colours[i][3] = i < alpha.size() ? alpha[i] : 255;
        }
    }
    frames_ = 0;
    sequence_ = 0;
    const bool copied = copyChunks(old);
    transcoder_.reset();
    return copied;
}

bool ApngEncoder::copyChunks(std::FILE *from) {
    std::string type;
    std::vector<uint8_t> data;
    bool inFrame = false;
    while (readChunk(from, type, data)) {
        if (type == "acTL") {
            if (!writeHeader(data, false)) return false;
        } else if (type == "fcTL") {
            if (inFrame && !frameData({}, true)) return false;
            ++frames_;
            const uint32_t width = be32(&data[4]), height = be32(&data[8]);
            std::vector<uint8_t> fctl;
            putBE(fctl, sequence_++, 4);
            fctl.insert(fctl.end(), data.begin() + SEQUENCE_BYTES, data.end());
            if (!writeFrameControl(std::move(fctl))) return false;
            if (transcoder_ && !beginData(int32_t(width), int32_t(height))) return false;
            if (transcoder_) {
                Transcoder &t = *transcoder_;
                if (t.ready) inflateReset(&t.stream);
                else if (inflateInit(&t.stream) != Z_OK) return fail("out of memory");
                t.ready = true;
                t.row.resize(width + 1);
                t.rgba.resize(size_t(width) * RGBA_BYTES);
                t.filled = 0;
            }
            inFrame = true;
        } else if (type == "IDAT" || type == "fdAT") {
            const size_t skip = type == "fdAT" ? SEQUENCE_BYTES : 0;
            if (data.size() < skip) return fail("cannot read back the animation");
            data.erase(data.begin(), data.begin() + std::ptrdiff_t(skip));
            if (!frameData(data, false)) return false;
        }
        // IHDR, PLTE and tRNS come anew with acTL.
    }
    return !inFrame || frameData({}, true);
}

// A piece of the frame's stream: copied as it is, or inflated and its rows
// written again in RGBA; `last` ends the frame.
bool ApngEncoder::frameData(const std::vector<uint8_t> &data, bool last) {
    if (!transcoder_) return last || dataChunk(data.data(), data.size());
    Transcoder &t = *transcoder_;
    z_stream &z = t.stream;
    z.next_in = const_cast<Bytef *>(data.data());
    z.avail_in = uInt(data.size());
    for (;;) {
        z.next_out = t.row.data() + t.filled;
        z.avail_out = uInt(t.row.size() - t.filled);
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return fail("cannot read back the animation");
        t.filled = t.row.size() - z.avail_out;
        if (t.filled == t.row.size()) {
            // Indexes are written unfiltered.
            if (t.row[0] != FILTER_NONE) return fail("cannot read back the animation");
            for (size_t x = 0; x + 1 < t.row.size(); ++x) std::memcpy(&t.rgba[x * RGBA_BYTES], t.colours[t.row[x + 1]], RGBA_BYTES);
            if (!data_.addRow(t.rgba.data())) return file_.error().empty() ? fail(data_.error()) : false;
            t.filled = 0;
        } else if (z.avail_in == 0 || result == Z_BUF_ERROR) {
            break; // all taken in and given out
        }
        if (result == Z_STREAM_END) break;
    }
    return !last || data_.finish() || fail(data_.error());
}

} // namespace qxtool
