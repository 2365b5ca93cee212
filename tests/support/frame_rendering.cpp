/*
 * Turns delivered frames into plain pixel buffers that can be compared byte for byte. frameIndexes
 * drops the row padding first, and both the RGBA rendering and the painters work from its tightly
 * packed result. Later frames overwrite earlier ones, so painting order matters. The checksum does
 * not depend on the frames.
 */
#include "support/frame_rendering.h"

#include <algorithm>
#include <array>

namespace render {
namespace {

constexpr uint8_t OPAQUE = 0xFF;
constexpr uint8_t CLEAR = 0x00;
constexpr uint32_t CRC_POLYNOMIAL = 0xEDB88320u; // reflected IEEE 802.3
constexpr uint32_t CRC_ALL_ONES = 0xFFFFFFFFu;

std::array<uint32_t, 256> crcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < table.size(); ++n) {
        uint32_t c = n;
        // One step per bit, low bit first. For n = 0x80 seven shifts bring the set bit down to 1
        // and the eighth yields the polynomial, so table[0x80] is 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? CRC_POLYNOMIAL ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

void colourOf(const host::DrivenFrame &f, uint8_t index, uint8_t *rgb) {
    const size_t at = size_t(index) * RGB_BYTES;
    // Channels beyond the palette read as 0: with 128 entries (384 bytes), index 200 starts at
    // byte 600 and comes out black.
    for (size_t k = 0; k < RGB_BYTES; ++k) rgb[k] = at + k < f.palette.size() ? f.palette[at + k] : 0;
}

} // namespace

int frameWidth(const host::DrivenFrame &f) { return f.right - f.left; }
int frameHeight(const host::DrivenFrame &f) { return f.bottom - f.top; }

std::vector<uint8_t> frameIndexes(const host::DrivenFrame &f) {
    const std::vector<uint8_t> delivered = f.pixels(); // f.width x f.height, pads included
    const size_t w = size_t(std::max(frameWidth(f), 0)), h = size_t(std::max(frameHeight(f), 0));
    std::vector<uint8_t> out(w * h, 0);
    if (delivered.empty()) return out;
    // Rows lie f.width apart in the source but w apart in the result: with f.width 8 and w 5, row
    // 2 is read from 16 and written at 10.
    for (size_t y = 0; y < h; ++y)
        std::copy_n(delivered.begin() + ptrdiff_t(y * size_t(f.width)), w, out.begin() + ptrdiff_t(y * w));
    return out;
}

std::vector<uint8_t> frameRgba(const host::DrivenFrame &f, int transparent) {
    const std::vector<uint8_t> indexes = frameIndexes(f);
    std::vector<uint8_t> out(indexes.size() * RGBA_BYTES);
    for (size_t i = 0; i < indexes.size(); ++i) {
        colourOf(f, indexes[i], &out[i * RGBA_BYTES]);
        out[i * RGBA_BYTES + 3] = indexes[i] == transparent ? CLEAR : OPAQUE;
    }
    return out;
}

IndexScreen paintIndexes(int width, int height, uint8_t background, const std::vector<host::DrivenFrame> &frames) {
    IndexScreen s;
    s.width = width;
    s.height = height;
    s.indexes.assign(size_t(width) * size_t(height), background);
    for (const host::DrivenFrame &f : frames) {
        const std::vector<uint8_t> indexes = frameIndexes(f);
        const int w = frameWidth(f), h = frameHeight(f);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int sx = f.left + x, sy = f.top + y;
                // Without the sx test a pixel past the right edge would land on the next row: at
                // left 8 on a 10 wide screen, x = 2 gives sx 10.
                if (sx >= width || sy >= height) continue;
                s.indexes[size_t(sy) * size_t(width) + size_t(sx)] = indexes[size_t(y) * size_t(w) + size_t(x)];
            }
        }
    }
    return s;
}

std::vector<uint8_t> screenRgb(const IndexScreen &screen, const std::vector<uint8_t> &palette) {
    std::vector<uint8_t> out(screen.indexes.size() * RGB_BYTES, 0);
    for (size_t i = 0; i < screen.indexes.size(); ++i) {
        const size_t at = size_t(screen.indexes[i]) * RGB_BYTES;
        // An entry cut short by the palette's end stays wholly black, while colourOf keeps the
        // channels it finds.
        if (at + RGB_BYTES <= palette.size())
            std::copy_n(palette.begin() + ptrdiff_t(at), RGB_BYTES, out.begin() + ptrdiff_t(i * RGB_BYTES));
    }
    return out;
}

void paintRgba(RgbaScreen &screen, const host::DrivenFrame &f, int transparent) {
    const std::vector<uint8_t> indexes = frameIndexes(f);
    const int w = frameWidth(f), h = frameHeight(f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t index = indexes[size_t(y) * size_t(w) + size_t(x)];
            const int sx = f.left + x, sy = f.top + y;
            if (index == transparent || sx >= screen.width || sy >= screen.height) continue;
            uint8_t *to = &screen.rgba[(size_t(sy) * size_t(screen.width) + size_t(sx)) * RGBA_BYTES];
            colourOf(f, index, to);
            to[3] = OPAQUE;
        }
    }
}

uint32_t crc32(const uint8_t *data, size_t size, uint32_t crc) {
    static const std::array<uint32_t, 256> table = crcTable();
    // Undoes the final inversion of an earlier call, so passing that call's result as crc
    // continues the sum; with size 0 crc comes back unchanged.
    crc ^= CRC_ALL_ONES;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc ^ CRC_ALL_ONES;
}

} // namespace render
