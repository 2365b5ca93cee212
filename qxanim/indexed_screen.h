// The screen as indexes into an RGBA palette, one byte a pixel, when it has
// 256 colours or fewer: a quarter of the RGBA bytes.
#ifndef QXANIM_INDEXED_SCREEN_H
#define QXANIM_INDEXED_SCREEN_H

#include <cstdint>
#include <vector>

#include "screen_canvas.h"

namespace qxanim::detail {

class IndexedScreen {
public:
    // False when the screen has more colours: then nothing here is of use.
    bool make(const ScreenCanvas &canvas);
    const uint8_t *indexes() const { return indexes_.data(); }
    const uint8_t *palette() const { return palette_.data(); } // red, green, blue, alpha per entry
    int entries() const { return int(palette_.size() / 4); }

private:
    std::vector<uint8_t> indexes_, palette_;
};

} // namespace qxanim::detail

#endif
