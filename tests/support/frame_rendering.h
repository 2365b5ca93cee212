// Renderings of the frames the reader delivered, in the forms other
// decoders' expected outputs take: RGBA of a frame rectangle, frames painted
// over a screen in order (no disposal), CRC-32 of bytes.
#ifndef QXGIF_TEST_FRAME_RENDERING_H
#define QXGIF_TEST_FRAME_RENDERING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host.h"

namespace render {

constexpr size_t RGBA_BYTES = 4;
constexpr size_t RGB_BYTES = 3;

// The frame's width and height as the file gives them (pads left out).
int frameWidth(const host::DrivenFrame &f);
int frameHeight(const host::DrivenFrame &f);

// One palette index per pixel of the frame rectangle, top to bottom.
std::vector<uint8_t> frameIndexes(const host::DrivenFrame &f);

// RGBA of the frame rectangle through the frame's palette, alpha 255; the
// transparent index keeps its colour with alpha 0.
std::vector<uint8_t> frameRgba(const host::DrivenFrame &f, int transparent);

// A screen of palette indexes, every frame painted at its position (clipped
// to the screen) in order, without transparency.
struct IndexScreen {
    int width = 0, height = 0;
    std::vector<uint8_t> indexes;
};
IndexScreen paintIndexes(int width, int height, uint8_t background, const std::vector<host::DrivenFrame> &frames);
// Index screen through a palette of 3-byte entries (missing entries black).
std::vector<uint8_t> screenRgb(const IndexScreen &screen, const std::vector<uint8_t> &palette);

// An RGBA screen, transparent black at first; paintRgba paints one frame
// over it, leaving the screen where the frame's pixel is transparent.
struct RgbaScreen {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    RgbaScreen(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * RGBA_BYTES, 0) {}
};
void paintRgba(RgbaScreen &screen, const host::DrivenFrame &f, int transparent);

uint32_t crc32(const uint8_t *data, size_t size, uint32_t crc = 0);

} // namespace render

#endif
