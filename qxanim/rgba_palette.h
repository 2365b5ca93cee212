// The distinct colours of an RGBA picture, when there are few enough for a
// PNG palette: a coalesced GIF frame mostly has no more than 256, and as an
// indexed PNG it is a third of the size of the RGBA one.
#ifndef QXANIM_RGBA_PALETTE_H
#define QXANIM_RGBA_PALETTE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qxanim::detail {

class RgbaPalette {
public:
    static constexpr size_t MAX_ENTRIES = 256;

    RgbaPalette();
    // Takes in the colours of `pixels` RGBA pixels; false once there are
    // more than MAX_ENTRIES, when the palette is of no more use.
    bool add(const uint8_t *rgba, size_t pixels);
    // After the last add: the entries get their final order, the ones that
    // are not opaque first, so that the tRNS chunk stops at the last of them.
    void finish();

    size_t size() const { return colours_.size(); }
    // The smallest PNG depth that holds every index: 1, 2, 4 or 8.
    int bitDepth() const;
    // Red, green, blue per entry, and the alpha of the entries up to the
    // last one that is not opaque.
    std::vector<uint8_t> rgb() const;
    std::vector<uint8_t> alpha() const;
    // `width` pixels, every one of a colour added before finish(), as
    // indexes packed at bitDepth() from the high bits.
    void packRow(const uint8_t *rgba, int32_t width, uint8_t *packed) const { packRow(rgba, width, packed, bitDepth()); }
    // The same at `depth` bits an index (1, 2, 4 or 8), which holds them all.
    void packRow(const uint8_t *rgba, int32_t width, uint8_t *packed, int depth) const;
    // The same as one index a byte.
    void indexRow(const uint8_t *rgba, int32_t width, uint8_t *indexes) const;

private:
    static constexpr size_t SLOTS = 1024; // a power of 2, four times MAX_ENTRIES: short probes
    static constexpr int16_t EMPTY = -1;
    size_t slotOf(uint32_t colour) const; // its slot, or the empty one where it would go

    std::array<uint32_t, SLOTS> keys_{};
    std::array<int16_t, SLOTS> entries_{}; // index into colours_, or EMPTY
    std::vector<uint32_t> colours_;        // the RGBA bytes of each entry, as one word
};

} // namespace qxanim::detail

#endif
