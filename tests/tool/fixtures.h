// Small GIFs for the tool tests, with the pixels and tables they hold.
#ifndef QXGIF_TOOL_TEST_FIXTURES_H
#define QXGIF_TOOL_TEST_FIXTURES_H

#include <vector>

#include "support/gif_writer.h"

namespace tooltest {

struct FixtureFrame {
    gifw::Frame frame;               // geometry and pixels as written
    std::vector<gifw::Rgb> palette;  // the table the frame uses
};

struct Fixture {
    gifw::Bytes bytes;
    std::vector<FixtureFrame> frames;
};

// Pixel values that differ from their neighbours, below `entries`.
inline gifw::Bytes patternPixels(int width, int height, int entries, int seed) {
    gifw::Bytes pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y * width + x)] = uint8_t((x * 7 + y * 13 + seed) % entries);
    return pixels;
}

// Three frames, one per delivered depth, none a multiple of 8 wide:
// 13 x 7 with the 2-colour global table (1 bit; entry 0 black), 9 x 5 at
// (3, 2), interlaced, with an 8-entry local table (4 bits), and 10 x 3 at
// (1, 4) with a 64-entry local table (8 bits).
inline Fixture threeDepthsGif() {
    Fixture f;
    const std::vector<gifw::Rgb> bilevel = {{0, 0, 0}, {250, 240, 230}};
    gifw::GifBuilder b;
    b.start(16, 12, bilevel);
    struct FrameShape {
        uint16_t left, top, width, height;
        bool interlaced;
        int entries;
        bool local;
    };
    const FrameShape shapes[] = {{0, 0, 13, 7, false, 2, false}, {3, 2, 9, 5, true, 8, true}, {1, 4, 10, 3, false, 64, true}};
    int seed = 0;
    for (const FrameShape &s : shapes) {
        FixtureFrame ff;
        ff.frame.left = s.left;
        ff.frame.top = s.top;
        ff.frame.width = s.width;
        ff.frame.height = s.height;
        ff.frame.interlaced = s.interlaced;
        ff.frame.pixels = patternPixels(s.width, s.height, s.entries, seed++);
        ff.palette = s.local ? gifw::testPalette(s.entries) : bilevel;
        if (s.local) ff.frame.localTable = ff.palette;
        b.frame(ff.frame);
        f.frames.push_back(ff);
    }
    f.bytes = b.trailer().build();
    return f;
}

} // namespace tooltest

#endif
