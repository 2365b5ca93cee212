// Small GIFs for the tool tests, with the pixels and tables they hold.
#ifndef QXGIF_TOOL_TEST_FIXTURES_H
#define QXGIF_TOOL_TEST_FIXTURES_H

#include <string>
#include <vector>

#include "gif_writer.h"

namespace tooltest {

struct FixtureFrame {
    gifw::Frame frame;               // geometry and pixels as written
    std::vector<gifw::Rgb> palette;  // the table the frame uses
};

// What the file's graphic control extension says of a frame.
struct FixtureControl {
    bool present = false;
    int disposal = 0;
    int delay = 0;
    int transparent = -1;
    bool userInput = false;
};

struct Fixture {
    gifw::Bytes bytes;
    std::vector<FixtureFrame> frames;
    std::vector<FixtureControl> controls; // one per frame
    int loopCount = -1;                   // -1: no looping extension
    std::vector<std::string> comments;
};

// Pixel values that differ from their neighbours, below `entries`.
inline gifw::Bytes patternPixels(int width, int height, int entries, int seed) {
    gifw::Bytes pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y * width + x)] = uint8_t((x * 7 + y * 13 + seed) % entries);
    return pixels;
}

// One interlaced frame of `height` rows, 11 wide, in 16 colours: every
// pass has rows from 5 rows on.
inline gifw::Bytes interlacedPatternGif(uint16_t height) {
    gifw::GifBuilder b;
    b.start(11, height, gifw::testPalette(16));
    gifw::Frame f;
    f.width = 11;
    f.height = height;
    f.interlaced = true;
    f.pixels = patternPixels(11, height, 16, 3);
    b.frame(f);
    return b.trailer().build();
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

// Eight frames of noise over the screen, each after a graphic control
// extension of its own delay; where each frame's blocks begin (its graphic
// control) and where the size byte of its last data sub-block is.
struct EightFrames {
    gifw::Bytes bytes;
    std::vector<gifw::Frame> frames;
    std::vector<size_t> starts, lastSizeByte;
};

constexpr int EIGHT = 8;

inline EightFrames eightFrames() {
    EightFrames e;
    gifw::GifBuilder b;
    b.start(24, 20, gifw::testPalette(16));
    uint32_t state = 7;
    for (int k = 0; k < EIGHT; ++k) {
        gifw::Frame f;
        f.width = 24;
        f.height = 20;
        for (int i = 0; i < 24 * 20; ++i) {
            state = state * 1103515245u + 12345u;
            f.pixels.push_back(uint8_t((state >> 24) % 16));
        }
        e.starts.push_back(b.bytes().size());
        b.graphicControl(uint16_t(10 * (k + 1)));
        const size_t firstSize = b.bytes().size() + 11; // descriptor, minimum code size
        b.frame(f);
        size_t at = firstSize, last = firstSize;
        for (; b.bytes()[at] != 0; at += size_t(b.bytes()[at]) + 1) last = at;
        e.lastSizeByte.push_back(last);
        e.frames.push_back(f);
    }
    e.bytes = b.trailer().build();
    return e;
}

// Where a chain of sub-blocks from the size byte at `at` ends: the byte
// after its terminator, or 0 when it runs past the end of the file.
inline size_t chainEnd(const gifw::Bytes &bytes, size_t at) {
    while (at < bytes.size() && bytes[at] != 0) at += size_t(bytes[at]) + 1;
    return at < bytes.size() ? at + 1 : 0;
}

using ChainEnds = bool (*)(const gifw::Bytes &, size_t);

inline bool runsPastTheEnd(const gifw::Bytes &b, size_t at) { return chainEnd(b, at) == 0; }

inline bool endsAtNoBlock(const gifw::Bytes &b, size_t at) {
    const size_t end = chainEnd(b, at);
    return end != 0 && end < b.size() && b[end] != 0x21 && b[end] != 0x2C && b[end] != 0x3B;
}

// The size byte at `at` made larger, from 255 down, until the chain from it
// ends as `ends` wants; false when no size does.
inline bool enlargeUntil(gifw::Bytes &bytes, size_t at, ChainEnds ends) {
    const uint8_t original = bytes[at];
    for (int size = 255; size > original; --size) {
        bytes[at] = uint8_t(size);
        if (ends(bytes, at)) return true;
    }
    bytes[at] = original;
    return false;
}

// A graphic control extension with every field the file can give.
inline void addControl(gifw::GifBuilder &b, const FixtureControl &c) {
    const uint8_t flags = uint8_t(c.disposal << 2 | (c.userInput ? 0x02 : 0) | (c.transparent >= 0 ? 0x01 : 0));
    b.extension(0xF9, {{flags, uint8_t(c.delay & 0xFF), uint8_t(c.delay >> 8), uint8_t(c.transparent >= 0 ? c.transparent : 0)}});
}

// NETSCAPE2.0 with its loop count.
inline void addLoopCount(gifw::GifBuilder &b, int loops) {
    const gifw::Bytes id = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    b.extension(0xFF, {id, {1, uint8_t(loops & 0xFF), uint8_t(loops >> 8)}});
}

// An animation with each disposal method on a 10 x 8 screen with a 4-entry
// global table, a loop count and two comments (one of two lines):
//   1: the whole screen, kept, 10/100 s;
//   2: 4 x 3 at (1, 1), transparent index 0, restored to the background;
//   3: 5 x 4 at (4, 3), transparent index 3, restored to the previous
//      screen, waits for user input;
//   4: 3 x 2 at (8, 6), half outside the screen, no graphic control;
//   5: 2 x 2 at (0, 0), disposal method 5 (reserved).
inline Fixture disposalAnimationGif() {
    Fixture f;
    const std::vector<gifw::Rgb> palette = gifw::testPalette(4);
    gifw::GifBuilder b;
    b.start(10, 8, palette);
    f.loopCount = 3;
    addLoopCount(b, f.loopCount);
    f.comments = {"made by the tool tests", "two\nlines"};
    b.comment(f.comments[0].c_str());
    struct Shape {
        uint16_t left, top, width, height;
        FixtureControl control;
    };
    const Shape shapes[] = {{0, 0, 10, 8, {true, 1, 10, -1, false}},
                            {1, 1, 4, 3, {true, 2, 20, 0, false}},
                            {4, 3, 5, 4, {true, 3, 30, 3, true}},
                            {8, 6, 3, 2, {}},
                            {0, 0, 2, 2, {true, 5, 0, -1, false}}};
    int seed = 0;
    for (const Shape &s : shapes) {
        if (s.control.present) addControl(b, s.control);
        if (seed == 3) b.comment(f.comments[1].c_str());
        FixtureFrame ff;
        ff.frame.left = s.left;
        ff.frame.top = s.top;
        ff.frame.width = s.width;
        ff.frame.height = s.height;
        ff.frame.pixels = patternPixels(s.width, s.height, 4, seed++);
        ff.palette = palette;
        b.frame(ff.frame);
        f.frames.push_back(ff);
        f.controls.push_back(s.control);
    }
    f.bytes = b.trailer().build();
    return f;
}

} // namespace tooltest

#endif
