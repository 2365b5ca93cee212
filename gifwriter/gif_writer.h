// A tiny GIF writer for test fixtures: blocks, colour tables, extensions,
// descriptors, sub-blocks, and an LZW encoder that can emit any code
// sequence, malformed ones included.
#ifndef QXGIF_TEST_GIF_WRITER_H
#define QXGIF_TEST_GIF_WRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gifw {

using Bytes = std::vector<uint8_t>;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// n entries, entry i distinct from the others (a deterministic colour ramp).
std::vector<Rgb> testPalette(int entries);

struct LzwOptions {
    bool leadingClear = true;  // start the data with a clear code
    bool endCode = true;       // finish with the end code
    // When the table is full (4096 entries): emit a clear code and start
    // afresh (true), or go on coding without a clear ("deferred clear").
    bool clearWhenFull = true;
};

// Encodes pixels (each below 1 << minCodeSize) with standard GIF LZW and
// returns the code sequence (clear and end codes included as asked).
// Every code fits the width packCodes gives it: at code size 1 the second
// code after a clear is read at 2 bits, so the encoder does not use entry 4
// there (giflib reads that code at 3 bits, so it differs at code size 1).
std::vector<uint32_t> lzwCodes(const Bytes &pixels, int minCodeSize, LzwOptions options = {});

// Packs any code sequence, least significant bit first, with the code widths
// a standard decoder expects: the width starts at minCodeSize + 1; a clear
// code resets it; every code but the first of the data and the first after a
// clear (and but clear and end codes) defines one table entry while fewer
// than 4096 are defined; the width grows by one when the next entry reaches
// 1 << width, up to 12 bits. Values that do not fit their width are masked.
Bytes packCodes(const std::vector<uint32_t> &codes, int minCodeSize);

// Splits data into sub-blocks of at most blockSize bytes (1 to 255), each
// after its size byte, and appends the block terminator when asked.
Bytes subBlocks(const Bytes &data, size_t blockSize = 255, bool terminator = true);

// Descriptor flag bits.
constexpr uint8_t TABLE_FLAG = 0x80;
constexpr uint8_t INTERLACE_FLAG = 0x40;
// Size field of a colour table of 2 << bits entries (entries 2 to 256).
uint8_t tableSizeField(int entries);

struct Frame {
    uint16_t left = 0, top = 0, width = 1, height = 1;
    bool interlaced = false;
    std::vector<Rgb> localTable;  // empty: none
    int minCodeSize = 0;          // 0: chosen from the palette size (at least 2)
    Bytes pixels;                 // width x height indices, top to bottom
    LzwOptions lzw{};
    size_t blockSize = 255;
};

class GifBuilder {
public:
    GifBuilder &header(const char *signatureAndVersion = "GIF89a"); // 6 bytes
    // Logical screen descriptor; flags as in the file (0x80 | size field for a table).
    GifBuilder &screen(uint16_t width, uint16_t height, uint8_t flags = 0, uint8_t background = 0,
                       uint8_t aspect = 0);
    // Header, and a screen with a global table of the given colours (none when empty).
    GifBuilder &start(uint16_t width, uint16_t height, const std::vector<Rgb> &globalTable);
    GifBuilder &colorTable(const std::vector<Rgb> &entries); // raw entries
    // Extension introducer, label, then the given sub-blocks and a terminator.
    GifBuilder &extension(uint8_t label, const std::vector<Bytes> &blocks);
    GifBuilder &graphicControl(uint16_t delay = 0, int transparent = -1);
    GifBuilder &comment(const char *text);
    // Separator and descriptor only.
    GifBuilder &descriptor(uint16_t left, uint16_t top, uint16_t width, uint16_t height, uint8_t flags);
    // Minimum code size byte, the data in sub-blocks, terminator.
    GifBuilder &imageData(uint8_t minCodeSize, const Bytes &lzwBytes, size_t blockSize = 255);
    // A whole frame: descriptor (with local table and interlace flags), its
    // table, and its pixels encoded (stored in interlaced order when asked).
    // The minimum code size comes from the frame's palette (local, or the
    // global one given to start) unless the frame sets it.
    GifBuilder &frame(const Frame &frame);
    GifBuilder &raw(const Bytes &bytes);
    GifBuilder &trailer();
    const Bytes &bytes() const { return out_; }
    Bytes build() const { return out_; }

private:
    Bytes out_;
    int globalEntries_ = 0;
};

// Rows of a height-row frame in the order an interlaced frame stores them.
std::vector<int> interlacedRowOrder(int height);

} // namespace gifw

#endif
