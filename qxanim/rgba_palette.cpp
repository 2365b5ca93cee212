// An open-addressed table of at most 257 colours; runs of one colour, the
// common case in GIF frames, skip the table.
#include "rgba_palette.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace qxanim::detail {
namespace {

constexpr size_t RGBA_BYTES = 4;
constexpr uint8_t OPAQUE = 255;

// Copied bytewise, so the pixel needs no alignment. The word's value depends on the machine's byte
// order; it is only compared, hashed and copied back to bytes.
uint32_t colourAt(const uint8_t *rgba) {
    uint32_t colour;
    std::memcpy(&colour, rgba, RGBA_BYTES);
    return colour;
}

uint8_t alphaOf(uint32_t colour) {
    uint8_t bytes[RGBA_BYTES];
    std::memcpy(bytes, &colour, RGBA_BYTES);
    return bytes[3];
}

} // namespace

RgbaPalette::RgbaPalette() { entries_.fill(EMPTY); }

// A 32-bit product shifted by 22 leaves 10 bits, 0 to 1023, one for each slot. Probing goes from
// slot 1023 on to 0 and ends because at most 257 slots are ever filled. entries_ alone marks a
// slot as empty, since key 0 is also a real colour, transparent black.
size_t RgbaPalette::slotOf(uint32_t colour) const {
    // Fibonacci hashing: the top bits of the product mix every byte.
    size_t slot = size_t((colour * 2654435761u) >> 22) & (SLOTS - 1);
    while (entries_[slot] != EMPTY && keys_[slot] != colour) slot = (slot + 1) & (SLOTS - 1);
    return slot;
}

bool RgbaPalette::add(const uint8_t *rgba, size_t pixels) {
    // The 257th colour stays in colours_, so each later call fails here at once.
    if (colours_.size() > MAX_ENTRIES) return false;
    // Needed beside `last`, whose starting 0 could equal the first pixel.
    bool known = false;
    uint32_t last = 0;
    for (size_t p = 0; p < pixels; ++p) {
        const uint32_t colour = colourAt(rgba + p * RGBA_BYTES);
        if (known && colour == last) continue;
        const size_t slot = slotOf(colour);
        if (entries_[slot] == EMPTY) {
            keys_[slot] = colour;
            entries_[slot] = int16_t(colours_.size());
            colours_.push_back(colour);
            if (colours_.size() > MAX_ENTRIES) return false;
        }
        known = true;
        last = colour;
    }
    return true;
}

// Colours with alphas 255, 0, 255, 128 give order 1, 3, 0, 2 and newIndex 2, 0, 3, 1. Each group
// keeps the order in which its colours were first seen. A new colour added afterwards would land
// behind the opaque ones, where alpha() does not look.
void RgbaPalette::finish() {
    std::vector<int16_t> order(colours_.size());
    std::iota(order.begin(), order.end(), int16_t(0));
    std::stable_partition(order.begin(), order.end(), [this](int16_t e) { return alphaOf(colours_[size_t(e)]) != OPAQUE; });
    std::vector<int16_t> newIndex(colours_.size());
    std::vector<uint32_t> reordered(colours_.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newIndex[size_t(order[i])] = int16_t(i);
        reordered[i] = colours_[size_t(order[i])];
    }
    // The keys stay in their slots; only the indexes they lead to change.
    for (int16_t &e : entries_)
        if (e != EMPTY) e = newIndex[size_t(e)];
    colours_.swap(reordered);
}

int RgbaPalette::bitDepth() const {
    // Doubling passes over depths PNG lacks: 5 colours need 3 bits and get 4, 17 get 8.
    int depth = 1;
    while ((size_t(1) << depth) < colours_.size()) depth *= 2;
    return depth;
}

std::vector<uint8_t> RgbaPalette::rgb() const {
    std::vector<uint8_t> rgb;
    rgb.reserve(colours_.size() * 3);
    for (uint32_t colour : colours_) {
        uint8_t bytes[RGBA_BYTES];
        std::memcpy(bytes, &colour, RGBA_BYTES);
        rgb.insert(rgb.end(), bytes, bytes + 3);
    }
    return rgb;
}

std::vector<uint8_t> RgbaPalette::alpha() const {
    std::vector<uint8_t> alpha;
    for (uint32_t colour : colours_) {
        // Relies on finish(); an entirely opaque palette gives an empty list.
        if (alphaOf(colour) == OPAQUE) break; // the others come first
        alpha.push_back(alphaOf(colour));
    }
    return alpha;
}

void RgbaPalette::packRow(const uint8_t *rgba, int32_t width, uint8_t *packed, int depth) const {
    const int perByte = 8 / depth;
    // The indexes are ORed in, so the bytes must start at 0; unused low bits of the last byte stay
    // 0. Five pixels at depth 2 take (10 + 7) / 8 = 2 bytes.
    std::memset(packed, 0, (size_t(width) * size_t(depth) + 7) / 8);
    uint32_t last = 0;
    unsigned index = 0;
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t colour = colourAt(rgba + size_t(x) * RGBA_BYTES);
        // The first pixel is always looked up, as `last` holds no pixel's colour yet.
        if (x == 0 || colour != last) {
            const int16_t entry = entries_[slotOf(colour)];
            index = entry == EMPTY ? 0 : unsigned(entry);
            last = colour;
        }
        // At depth 2 the shifts run 6, 4, 2, 0, then begin again in the next byte.
        const int shift = 8 - depth * (x % perByte + 1);
        packed[x / perByte] |= uint8_t(index << shift);
    }
}

void RgbaPalette::indexRow(const uint8_t *rgba, int32_t width, uint8_t *indexes) const {
    uint32_t last = 0;
    uint8_t index = 0;
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t colour = colourAt(rgba + size_t(x) * RGBA_BYTES);
        if (x == 0 || colour != last) {
            const int16_t entry = entries_[slotOf(colour)];
            // The cast loses nothing while the palette has at most 256 entries, the highest index
            // being 255.
            index = entry == EMPTY ? 0 : uint8_t(entry);
            last = colour;
        }
        indexes[x] = index;
    }
}

} // namespace qxanim::detail
