// The test fixtures' GIF writer. The LZW encoder and the code packer are
// separate so that tests can hand packCodes any code sequence, malformed
// ones included, and still get the widths a standard decoder reads.
#include "gif_writer.h"

#include <algorithm>
#include <cstring>

namespace gifw {
namespace {

// GIF's code table: 12-bit codes, 4096 entries.
constexpr int MAX_CODE_BITS = 12;
constexpr uint32_t TABLE_CAPACITY = 1u << MAX_CODE_BITS;
// Widths beyond this are never packed, whatever minimum code size a
// malformed fixture asks for.
constexpr int MAX_PACKED_BITS = 24;

constexpr uint8_t EXTENSION_INTRODUCER = 0x21;
constexpr uint8_t IMAGE_SEPARATOR = 0x2C;
constexpr uint8_t TRAILER = 0x3B;
constexpr uint8_t GRAPHIC_CONTROL_LABEL = 0xF9;
constexpr uint8_t COMMENT_LABEL = 0xFE;
constexpr uint8_t TRANSPARENT_FLAG = 0x01;
constexpr size_t SIGNATURE_BYTES = 6;
constexpr size_t MAX_SUB_BLOCK = 255;
constexpr int MAX_TABLE_FIELD = 7;
constexpr int MIN_CODE_SIZE = 2;
constexpr int PIXEL_VALUES = 256;
constexpr int COLOR_RESOLUTION_SHIFT = 4;

void putWord(Bytes &out, uint16_t value) {
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t(value >> 8));
}

// Minimum code sizes that malformed fixtures give beyond any sensible width
// are clamped, so the shifts stay defined.
int packableCodeSize(int minCodeSize) { return std::min(std::max(minCodeSize, 0), MAX_PACKED_BITS - 1); }

int tableEntries(int sizeField) { return 2 << sizeField; }

// Bits of a palette of `entries` entries as a decoder takes them: the size
// field plus one.
int paletteBits(int entries) { return tableSizeField(entries) + 1; }

int bitsForValue(int value) {
    int bits = 1;
    while ((1 << bits) <= value) ++bits;
    return bits;
}

// The dictionary of the encoder: entry (prefix, pixel) -> code, for the
// entries defined since the last clear.
class StringTable {
public:
    explicit StringTable(uint32_t firstFree)
        : firstFree_(firstFree), nextCode_(firstFree), child_(size_t(TABLE_CAPACITY) * PIXEL_VALUES, 0) {}

    // The code of prefix + pixel, or 0 when not defined (0 is a root, never
    // a table entry).
    uint32_t find(uint32_t prefix, uint8_t pixel) const {
        return prefix < TABLE_CAPACITY ? child_[key(prefix, pixel)] : 0;
    }
    // Defines the next entry while the table has room.
    void define(uint32_t prefix, uint8_t pixel) {
        if (full() || prefix >= TABLE_CAPACITY) return;
        child_[key(prefix, pixel)] = uint16_t(nextCode_++);
        defined_.push_back(key(prefix, pixel));
    }
    bool full() const { return nextCode_ >= TABLE_CAPACITY; }
    void reset() {
        for (size_t k : defined_) child_[k] = 0;
        defined_.clear();
        nextCode_ = firstFree_;
    }

private:
    static size_t key(uint32_t prefix, uint8_t pixel) { return size_t(prefix) * PIXEL_VALUES + pixel; }
    uint32_t firstFree_;
    uint32_t nextCode_;
    std::vector<uint16_t> child_;
    std::vector<size_t> defined_;
};

// The code width a standard decoder reads the next code with, following
// the codes it has read: each code but clear and end codes and the first
// after a clear defines an entry while fewer than 4096 are defined, and the
// width grows once the next entry reaches 1 << width.
class DecoderWidth {
public:
    explicit DecoderWidth(int minCodeSize)
        : clearCode_(1u << minCodeSize), initialWidth_(minCodeSize + 1), width_(initialWidth_),
          nextFree_(clearCode_ + 2) {}

    int width() const { return width_; }
    // The largest code that the next code's width holds.
    uint32_t largestCode() const { return (1u << width_) - 1; }

    void read(uint32_t code) {
        if (code == clearCode_) {
            width_ = initialWidth_;
            nextFree_ = clearCode_ + 2;
            firstAfterClear_ = true;
            return;
        }
        if (code == clearCode_ + 1) return;
        if (firstAfterClear_) {
            firstAfterClear_ = false;
            return;
        }
        if (nextFree_ >= TABLE_CAPACITY) return;
        ++nextFree_;
        if (nextFree_ >= (1u << width_) && width_ < MAX_CODE_BITS) ++width_;
    }

private:
    uint32_t clearCode_;
    int initialWidth_;
    int width_;
    uint32_t nextFree_;
    bool firstAfterClear_ = true; // the data's first code counts as one
};

// Appends codes least significant bit first.
class BitPacker {
public:
    void put(uint32_t code, int width) {
        accumulator_ |= uint64_t(code & ((1u << width) - 1)) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            out_.push_back(uint8_t(accumulator_ & 0xFF));
            accumulator_ >>= 8;
            bits_ -= 8;
        }
    }
    Bytes finish() {
        if (bits_ > 0) out_.push_back(uint8_t(accumulator_ & 0xFF));
        accumulator_ = 0;
        bits_ = 0;
        return std::move(out_);
    }

private:
    Bytes out_;
    uint64_t accumulator_ = 0;
    int bits_ = 0;
};

} // namespace

std::vector<Rgb> testPalette(int entries) {
    std::vector<Rgb> palette(size_t(std::max(entries, 0)));
    for (size_t i = 0; i < palette.size(); ++i) {
        // Red alone keeps the entries distinct; green and blue vary too so
        // that a swapped channel shows.
        palette[i].r = uint8_t(i);
        palette[i].g = uint8_t(255 - i);
        palette[i].b = uint8_t(i * 37 + 11);
    }
    return palette;
}

// The encoder defines an entry when it emits a code; the decoder defines
// the same entry one code later, when it learns the next string's first
// pixel. The numbering is the same on both sides. A table code is used only
// when it fits the width the decoder will read it with: that holds for
// every code but one, at code size 1, whose first free entry (4) is already
// 1 << width when the second code after a clear is read at 2 bits.
std::vector<uint32_t> lzwCodes(const Bytes &pixels, int minCodeSize, LzwOptions options) {
    minCodeSize = packableCodeSize(minCodeSize);
    const uint32_t clearCode = 1u << minCodeSize;
    const uint32_t endCode = clearCode + 1;
    std::vector<uint32_t> codes;
    DecoderWidth decoder(minCodeSize);
    auto emit = [&](uint32_t code) {
        codes.push_back(code);
        decoder.read(code);
    };
    if (options.leadingClear) emit(clearCode);
    if (!pixels.empty()) {
        StringTable table(clearCode + 2);
        uint32_t current = pixels[0];
        for (size_t i = 1; i < pixels.size(); ++i) {
            const uint8_t pixel = pixels[i];
            const uint32_t extended = table.find(current, pixel);
            if (extended != 0 && extended <= decoder.largestCode()) {
                current = extended;
                continue;
            }
            emit(current);
            const bool wasFull = table.full();
            table.define(current, pixel);
            if (!wasFull && table.full() && options.clearWhenFull) {
                emit(clearCode);
                table.reset();
            }
            current = pixel;
        }
        emit(current);
    }
    if (options.endCode) emit(endCode);
    return codes;
}

Bytes packCodes(const std::vector<uint32_t> &codes, int minCodeSize) {
    DecoderWidth decoder(packableCodeSize(minCodeSize));
    BitPacker packer;
    for (uint32_t code : codes) {
        packer.put(code, decoder.width());
        decoder.read(code);
    }
    return packer.finish();
}

Bytes subBlocks(const Bytes &data, size_t blockSize, bool terminator) {
    blockSize = std::min(std::max<size_t>(blockSize, 1), MAX_SUB_BLOCK);
    Bytes out;
    out.reserve(data.size() + data.size() / blockSize + 2);
    for (size_t at = 0; at < data.size(); at += blockSize) {
        const size_t n = std::min(blockSize, data.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + ptrdiff_t(at), data.begin() + ptrdiff_t(at + n));
    }
    if (terminator) out.push_back(0);
    return out;
}

uint8_t tableSizeField(int entries) {
    int field = 0;
    while (field < MAX_TABLE_FIELD && tableEntries(field) < entries) ++field;
    return uint8_t(field);
}

// A signature shorter than 6 characters writes only its own bytes, for
// fixtures cut inside the header.
GifBuilder &GifBuilder::header(const char *signatureAndVersion) {
    const size_t n = strnlen(signatureAndVersion, SIGNATURE_BYTES);
    out_.insert(out_.end(), signatureAndVersion, signatureAndVersion + n);
    return *this;
}

GifBuilder &GifBuilder::screen(uint16_t width, uint16_t height, uint8_t flags, uint8_t background,
                               uint8_t aspect) {
    putWord(out_, width);
    putWord(out_, height);
    out_.push_back(flags);
    out_.push_back(background);
    out_.push_back(aspect);
    return *this;
}

GifBuilder &GifBuilder::start(uint16_t width, uint16_t height, const std::vector<Rgb> &globalTable) {
    header();
    if (globalTable.empty()) {
        globalEntries_ = 0;
        return screen(width, height);
    }
    const uint8_t field = tableSizeField(int(globalTable.size()));
    screen(width, height, uint8_t(TABLE_FLAG | (field << COLOR_RESOLUTION_SHIFT) | field));
    std::vector<Rgb> table = globalTable;
    table.resize(size_t(tableEntries(field)));
    colorTable(table);
    globalEntries_ = tableEntries(field);
    return *this;
}

GifBuilder &GifBuilder::colorTable(const std::vector<Rgb> &entries) {
    for (const Rgb &c : entries) {
        out_.push_back(c.r);
        out_.push_back(c.g);
        out_.push_back(c.b);
    }
    return *this;
}

GifBuilder &GifBuilder::extension(uint8_t label, const std::vector<Bytes> &blocks) {
    out_.push_back(EXTENSION_INTRODUCER);
    out_.push_back(label);
    for (const Bytes &block : blocks) {
        out_.push_back(uint8_t(block.size()));
        out_.insert(out_.end(), block.begin(), block.end());
    }
    out_.push_back(0);
    return *this;
}

GifBuilder &GifBuilder::graphicControl(uint16_t delay, int transparent) {
    Bytes block;
    block.push_back(transparent >= 0 ? TRANSPARENT_FLAG : 0);
    putWord(block, delay);
    block.push_back(transparent >= 0 ? uint8_t(transparent) : 0);
    return extension(GRAPHIC_CONTROL_LABEL, {block});
}

GifBuilder &GifBuilder::comment(const char *text) {
    const Bytes chars(text, text + std::strlen(text));
    out_.push_back(EXTENSION_INTRODUCER);
    out_.push_back(COMMENT_LABEL);
    const Bytes blocks = subBlocks(chars);
    out_.insert(out_.end(), blocks.begin(), blocks.end());
    return *this;
}

GifBuilder &GifBuilder::descriptor(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                                   uint8_t flags) {
    out_.push_back(IMAGE_SEPARATOR);
    putWord(out_, left);
    putWord(out_, top);
    putWord(out_, width);
    putWord(out_, height);
    out_.push_back(flags);
    return *this;
}

GifBuilder &GifBuilder::imageData(uint8_t minCodeSize, const Bytes &lzwBytes, size_t blockSize) {
    out_.push_back(minCodeSize);
    const Bytes blocks = subBlocks(lzwBytes, blockSize);
    out_.insert(out_.end(), blocks.begin(), blocks.end());
    return *this;
}

// Without any colour table the code size follows the largest pixel. With
// fewer pixels than width x height, interlaced rows beyond the data are
// left out.
GifBuilder &GifBuilder::frame(const Frame &f) {
    uint8_t flags = f.interlaced ? INTERLACE_FLAG : 0;
    std::vector<Rgb> local = f.localTable;
    if (!local.empty()) {
        const uint8_t field = tableSizeField(int(local.size()));
        flags |= uint8_t(TABLE_FLAG | field);
        local.resize(size_t(tableEntries(field)));
    }
    descriptor(f.left, f.top, f.width, f.height, flags);
    colorTable(local);

    int minCodeSize = f.minCodeSize;
    if (minCodeSize == 0) {
        int bits = 0;
        if (!local.empty()) {
            bits = paletteBits(int(local.size()));
        } else if (globalEntries_ > 0) {
            bits = paletteBits(globalEntries_);
        } else if (!f.pixels.empty()) {
            bits = bitsForValue(*std::max_element(f.pixels.begin(), f.pixels.end()));
        }
        minCodeSize = std::max(bits, MIN_CODE_SIZE);
    }

    Bytes stored;
    if (f.interlaced) {
        const size_t rowLength = f.width;
        stored.reserve(f.pixels.size());
        for (int row : interlacedRowOrder(f.height)) {
            const size_t begin = size_t(row) * rowLength;
            if (begin >= f.pixels.size()) continue;
            const size_t end = std::min(begin + rowLength, f.pixels.size());
            stored.insert(stored.end(), f.pixels.begin() + ptrdiff_t(begin), f.pixels.begin() + ptrdiff_t(end));
        }
    } else {
        stored = f.pixels;
    }
    const Bytes packed = packCodes(lzwCodes(stored, minCodeSize, f.lzw), minCodeSize);
    return imageData(uint8_t(minCodeSize), packed, f.blockSize);
}

GifBuilder &GifBuilder::raw(const Bytes &bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
}

GifBuilder &GifBuilder::trailer() {
    out_.push_back(TRAILER);
    return *this;
}

std::vector<int> interlacedRowOrder(int height) {
    struct Pass {
        int first, step;
    };
    static constexpr Pass PASSES[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    std::vector<int> order;
    order.reserve(size_t(std::max(height, 0)));
    for (const Pass &p : PASSES)
        for (int row = p.first; row < height; row += p.step) order.push_back(row);
    return order;
}

} // namespace gifw
