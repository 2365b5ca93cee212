// Writes the project's sample GIFs into a directory: an animation with local
// colour tables and frame offsets, an interlaced picture, a two-colour one
// and one with no colour table at all. The output is the same on every run,
// so the committed samples/ can be checked against it.
//
//   qxgif_make_samples DIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gif_writer.h"

namespace {

using gifw::Bytes;
using gifw::Rgb;

constexpr int BYTE_VALUES = 256;

// --- animated.gif: a ball crossing a landscape -----------------------------

constexpr uint16_t SCENE_WIDTH = 96, SCENE_HEIGHT = 64;
constexpr uint16_t BALL_SIZE = 24;
constexpr int HORIZON = 44;
// Local table sizes of the ball frames, one per delivered depth: 1, 4 and
// 8 bits, and a full 256-entry table.
constexpr int BALL_TABLES[] = {8, 32, 2, 256};
constexpr int BALL_FRAMES = int(sizeof BALL_TABLES / sizeof BALL_TABLES[0]);

enum SceneColour : uint8_t { SKY, GRASS, SUN, HILL };

std::vector<Rgb> sceneTable() { return {{110, 170, 235}, {70, 160, 60}, {250, 220, 60}, {40, 110, 45}}; }

Bytes scenePixels() {
    Bytes pixels(size_t(SCENE_WIDTH) * SCENE_HEIGHT);
    for (int y = 0; y < SCENE_HEIGHT; ++y) {
        for (int x = 0; x < SCENE_WIDTH; ++x) {
            const double hill = HORIZON - 8 * std::exp(-std::pow((x - 62) / 14.0, 2));
            const bool inSun = std::hypot(x - 16, y - 12) < 7;
            uint8_t c = y >= HORIZON ? GRASS : y >= hill ? HILL : inSun ? SUN : SKY;
            pixels[size_t(y) * SCENE_WIDTH + size_t(x)] = c;
        }
    }
    return pixels;
}

// A shaded ball: index 0 is the square's corner colour, higher indices are
// brighter shades of the frame's hue, so every table size shows a ball.
std::vector<Rgb> ballTable(int entries, int frame) {
    static const Rgb hues[] = {{220, 40, 40}, {240, 140, 20}, {40, 40, 40}, {150, 60, 220}};
    const Rgb hue = hues[frame % BALL_FRAMES];
    std::vector<Rgb> table(static_cast<size_t>(entries));
    table[0] = {110, 170, 235}; // the sky, so the square blends in where it can
    for (int i = 1; i < entries; ++i) {
        const double t = entries == 2 ? 1.0 : double(i) / (entries - 1);
        auto shade = [t](uint8_t v) { return uint8_t(std::lround(v * (0.35 + 0.65 * t))); };
        table[size_t(i)] = {shade(hue.r), shade(hue.g), shade(hue.b)};
    }
    return table;
}

Bytes ballPixels(int entries) {
    Bytes pixels(size_t(BALL_SIZE) * BALL_SIZE);
    const double radius = BALL_SIZE / 2.0 - 1;
    for (int y = 0; y < BALL_SIZE; ++y) {
        for (int x = 0; x < BALL_SIZE; ++x) {
            const double dx = x + 0.5 - BALL_SIZE / 2.0, dy = y + 0.5 - BALL_SIZE / 2.0;
            if (std::hypot(dx, dy) > radius) continue; // corner: index 0
            // Brightest towards the upper left.
            const double light = 1 - std::hypot(dx + 4, dy + 4) / (2 * radius);
            const int shade = 1 + int(std::lround(std::max(0.0, light) * (entries - 2)));
            pixels[size_t(y) * BALL_SIZE + size_t(x)] = uint8_t(std::min(shade, entries - 1));
        }
    }
    return pixels;
}

Bytes animated() {
    gifw::GifBuilder b;
    b.start(SCENE_WIDTH, SCENE_HEIGHT, sceneTable());
    gifw::Frame scene;
    scene.width = SCENE_WIDTH;
    scene.height = SCENE_HEIGHT;
    scene.pixels = scenePixels();
    b.graphicControl(50).frame(scene);
    for (int k = 0; k < BALL_FRAMES; ++k) {
        gifw::Frame ball;
        ball.width = ball.height = BALL_SIZE;
        ball.left = uint16_t(4 + k * (SCENE_WIDTH - BALL_SIZE - 8) / (BALL_FRAMES - 1));
        ball.top = uint16_t(HORIZON - BALL_SIZE - (k % 2 == 0 ? 0 : 16));
        ball.localTable = ballTable(BALL_TABLES[k], k);
        ball.pixels = ballPixels(BALL_TABLES[k]);
        b.graphicControl(50).frame(ball);
    }
    return b.trailer().build();
}

// --- interlaced.gif: a colour wheel, rows stored in the four passes ------

constexpr uint16_t WHEEL_WIDTH = 80, WHEEL_HEIGHT = 45; // not a multiple of 8: every pass ends short

std::vector<Rgb> wheelTable() {
    std::vector<Rgb> table(BYTE_VALUES);
    for (int i = 0; i < BYTE_VALUES; ++i) {
        const double a = 2 * M_PI * i / BYTE_VALUES;
        auto channel = [a](double phase) { return uint8_t(std::lround(127.5 + 127.5 * std::cos(a - phase))); };
        table[size_t(i)] = {channel(0), channel(2 * M_PI / 3), channel(4 * M_PI / 3)};
    }
    return table;
}

Bytes wheelPixels() {
    Bytes pixels(size_t(WHEEL_WIDTH) * WHEEL_HEIGHT);
    for (int y = 0; y < WHEEL_HEIGHT; ++y) {
        for (int x = 0; x < WHEEL_WIDTH; ++x) {
            const double angle = std::atan2(y - WHEEL_HEIGHT / 2.0, x - WHEEL_WIDTH / 2.0);
            const int index = int(std::floor((angle + M_PI) / (2 * M_PI) * BYTE_VALUES)) % BYTE_VALUES;
            pixels[size_t(y) * WHEEL_WIDTH + size_t(x)] = uint8_t(index);
        }
    }
    return pixels;
}

Bytes interlaced() {
    gifw::GifBuilder b;
    b.start(WHEEL_WIDTH, WHEEL_HEIGHT, wheelTable());
    gifw::Frame f;
    f.width = WHEEL_WIDTH;
    f.height = WHEEL_HEIGHT;
    f.interlaced = true;
    f.pixels = wheelPixels();
    return b.frame(f).trailer().build();
}

// --- two_colour.gif: rings in black on white -----------------------------

constexpr uint16_t RINGS_WIDTH = 37, RINGS_HEIGHT = 21; // not multiples of 8: --pad shows
constexpr int RING_SPACING = 3;

Bytes ringPixels() {
    Bytes pixels(size_t(RINGS_WIDTH) * RINGS_HEIGHT);
    for (int y = 0; y < RINGS_HEIGHT; ++y) {
        for (int x = 0; x < RINGS_WIDTH; ++x) {
            const int r = int(std::hypot(x - RINGS_WIDTH / 2, y - RINGS_HEIGHT / 2));
            const bool border = x == 0 || y == 0 || x == RINGS_WIDTH - 1 || y == RINGS_HEIGHT - 1;
            // Index 0 is black, 1 white.
            pixels[size_t(y) * RINGS_WIDTH + size_t(x)] = (border || (r / RING_SPACING) % 2 == 0) ? 0 : 1;
        }
    }
    return pixels;
}

Bytes twoColour() {
    gifw::GifBuilder b;
    b.start(RINGS_WIDTH, RINGS_HEIGHT, {{0, 0, 0}, {255, 255, 255}});
    gifw::Frame f;
    f.width = RINGS_WIDTH;
    f.height = RINGS_HEIGHT;
    f.pixels = ringPixels();
    return b.frame(f).trailer().build();
}

// --- no_colour_table.gif: no table anywhere; the reader makes a grey ramp -

constexpr uint16_t RAMP_WIDTH = 64, RAMP_HEIGHT = 40;
constexpr int RAMP_ENTRIES = 16;
constexpr int RAMP_CODE_SIZE = 4;

Bytes rampPixels() {
    Bytes pixels(size_t(RAMP_WIDTH) * RAMP_HEIGHT);
    for (int y = 0; y < RAMP_HEIGHT; ++y) {
        for (int x = 0; x < RAMP_WIDTH; ++x) {
            const int level = x * RAMP_ENTRIES / RAMP_WIDTH;
            // A disc in the middle runs the ramp the other way.
            const bool inDisc = std::hypot(x - RAMP_WIDTH / 2, y - RAMP_HEIGHT / 2) < 14;
            pixels[size_t(y) * RAMP_WIDTH + size_t(x)] = uint8_t(inDisc ? RAMP_ENTRIES - 1 - level : level);
        }
    }
    return pixels;
}

Bytes noColourTable() {
    gifw::GifBuilder b;
    // The size field says 16 entries; the table flag is clear, and no frame has one.
    b.header().screen(RAMP_WIDTH, RAMP_HEIGHT, gifw::tableSizeField(RAMP_ENTRIES));
    gifw::Frame f;
    f.width = RAMP_WIDTH;
    f.height = RAMP_HEIGHT;
    f.minCodeSize = RAMP_CODE_SIZE;
    f.pixels = rampPixels();
    return b.frame(f).trailer().build();
}

bool writeFile(const std::string &path, const Bytes &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qxgif_make_samples DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const struct {
        const char *name;
        Bytes bytes;
    } samples[] = {
        {"animated.gif", animated()},
        {"interlaced.gif", interlaced()},
        {"two_colour.gif", twoColour()},
        {"no_colour_table.gif", noColourTable()},
    };
    for (const auto &s : samples) {
        const std::string path = dir + "/" + s.name;
        if (!writeFile(path, s.bytes)) {
            std::fprintf(stderr, "qxgif_make_samples: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
