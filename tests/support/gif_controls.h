// What a GIF says about display that the reader skips: the background index
// of the screen and, per image, the graphic control (transparent index,
// disposal) and whether it has a local colour table. Read by a walk of the
// block structure of the file, for tests that render the reader's frames.
#ifndef QXGIF_TEST_GIF_CONTROLS_H
#define QXGIF_TEST_GIF_CONTROLS_H

#include <cstdint>
#include <vector>

namespace gifc {

constexpr int NO_TRANSPARENCY = -1;

struct ImageControl {
    int transparent = NO_TRANSPARENCY;
    int disposal = 0; // 0 and 1: none
    bool localTable = false;
};

struct FileControls {
    int background = 0;               // the screen's background index
    std::vector<ImageControl> images; // in file order; a cut-short file lists the images begun
};

// A graphic control applies to the next image only.
FileControls readControls(const std::vector<uint8_t> &gif);

} // namespace gifc

#endif
