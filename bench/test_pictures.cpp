// Picture generators (fixed seed) and their encoding with giflib.
#include "test_pictures.h"

#include <gif_lib.h>

#include "gif_format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "giflib/memory_input.h"

namespace bench {
namespace {

// Builds the GIF files the decoders run on: generated pictures, an animation, a file of many small
// frames, and files read from a corpus folder. A generator fills an array of palette indices, one
// byte per pixel and row after row, and Encoder turns it with a palette into GIF bytes in memory.
// Within makeTestPictures one random stream runs through the generators in turn, so adding,
// removing or reordering a picture changes the ones made after it. An encoding failure ends the
// program, while a corpus file that cannot be read is reported and left out.
constexpr uint64_t SEED = 0x5158474946524452ull; // fixed: the pictures are the same on every run
// Noise, in colour levels, over the photo-like gradients; gradient shift
// between the animation's frames, in pixels.
constexpr int PHOTO_NOISE = 10;
constexpr int ANIMATION_NOISE = 16;
constexpr int ANIMATION_SHIFT = 12;

// splitmix64: every step is fixed arithmetic, so the pictures do not depend
// on the standard library's distributions.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t next() {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on 32-bit and
        // 64-bit builds.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must be above 0, as it is the divisor. The result runs from 0 to n - 1.
    int below(int n) { return int(next() % uint64_t(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); } // inclusive
};

using Pixels = std::vector<uint8_t>;
using Palette = std::vector<GifColorType>;

// ---------------------------------------------------------------------------
// Encoding

int appendToVector(GifFileType *gif, const GifByteType *bytes, int count) {
    // UserData is the address of the vector that Encoder gave to EGifOpen.
    auto *out = static_cast<std::vector<uint8_t> *>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    // giflib compares this with the count it asked for and takes a smaller one as a write error.
    return count;
}

void check(int status, const char *what) {
    if (status != GIF_OK) {
        std::fprintf(stderr, "giflib failed: %s\n", what);
        std::abort();
    }
}

// giflib accepts only table sizes that are powers of two and returns null for others, which ends
// the program here. The caller frees the map.
ColorMapObject *makeMap(const Palette &palette) {
    ColorMapObject *map = GifMakeMapObject(int(palette.size()), palette.data());
    if (map == nullptr) std::abort();
    return map;
}

// Rows of a frame in the order the file stores them.
std::vector<int> storageOrder(int height, bool interlaced) {
    std::vector<int> order;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) order.push_back(y);
        return order;
    }
    // With GIF's passes, ten rows come out as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    for (const qxgif::InterlacePass &pass : qxgif::INTERLACE_PASSES)
        for (int y = int(pass.firstRow); y < height; y += int(pass.step)) order.push_back(y);
    return order;
}

struct FrameToWrite {
    int width = 0, height = 0;
    bool interlaced = false;
    Palette localPalette;   // empty: the global one
    // Borrowed, and must be set: width x height indices from the top row down, even when the frame
    // is interlaced. They need to live only until Encoder::frame returns.
    const Pixels *pixels = nullptr;
    bool graphicControl = false;
};

// Writes one GIF: construct it, call frame() for each image in order, then finish() once. giflib
// holds the address of out_, so an Encoder must stay where it is while the file is open.
class Encoder {
public:
    Encoder(int width, int height, const Palette &global) {
        int error = 0;
        gif_ = EGifOpen(&out_, appendToVector, &error);
        if (gif_ == nullptr) std::abort();
        // Graphic control blocks belong to GIF89a. The version goes into the header, which the
        // screen descriptor call writes, so it is set before that.
        EGifSetGifVersion(gif_, true);
        ColorMapObject *map = makeMap(global);
        check(EGifPutScreenDesc(gif_, width, height, 8, 0, map), "screen");
        // giflib has made its own copy of the table, so this one can go. The same holds for the
        // local table in frame().
        GifFreeMapObject(map);
    }
    void frame(const FrameToWrite &f) {
        // A graphic control applies to the image that follows it, so it is written before the
        // descriptor.
        if (f.graphicControl) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = DISPOSE_DO_NOT;
            // In hundredths of a second, so 40 ms a frame.
            gcb.DelayTime = 4;
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
            GifByteType ext[4];
            const size_t n = EGifGCBToExtension(&gcb, ext);
            check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(n), ext), "graphic control");
        }
        ColorMapObject *local = f.localPalette.empty() ? nullptr : makeMap(f.localPalette);
        check(EGifPutImageDesc(gif_, 0, 0, f.width, f.height, f.interlaced, local), "descriptor");
        if (local != nullptr) GifFreeMapObject(local);
        std::vector<GifPixelType> line(size_t(f.width));
        // giflib marks the frame as interlaced but does not reorder rows, so they must be handed
        // over in storage order.
        for (int y : storageOrder(f.height, f.interlaced)) {
            // EGifPutLine takes a writable row, so each one is copied and the picture stays
            // untouched for another encoding.
            std::memcpy(line.data(), f.pixels->data() + size_t(y) * size_t(f.width), size_t(f.width));
            check(EGifPutLine(gif_, line.data(), f.width), "line");
        }
    }
    std::vector<uint8_t> finish() {
        int error = 0;
        // Closing writes the file's trailer and frees the handle, so the bytes are complete only
        // after this.
        if (EGifCloseFile(gif_, &error) != GIF_OK) std::abort();
        gif_ = nullptr;
        return std::move(out_);
    }

private:
    GifFileType *gif_ = nullptr;
    std::vector<uint8_t> out_;
};

// ---------------------------------------------------------------------------
// Palettes

// 8 x 8 x 4 colour cube; `tint` (0 to 3) shifts its reds, so each frame of
// the animation has a table of its own.
Palette colourCube(int tint = 0) {
    Palette p(256);
    for (int i = 0; i < 256; ++i) {
        // The index holds red in its top 3 bits, green in the next 3 and blue in the low 2, the
        // layout photoLike packs. Index 182 is red 5, green 5, blue 2, so with tint 0 it gives
        // 180, 180, 170. The largest red is 7 * 36 + 3 = 255, which just fits a byte, and tints
        // four apart give the same table.
        p[size_t(i)].Red = GifByteType(((i >> 5) & 7) * 36 + tint % 4);
        p[size_t(i)].Green = GifByteType(((i >> 2) & 7) * 36);
        p[size_t(i)].Blue = GifByteType((i & 3) * 85);
    }
    return p;
}

// Needs at least 2 entries because of the division by entries - 1. With 16 the levels are 17
// apart, from 0 to 255.
Palette greyLevels(int entries) {
    Palette p(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        const auto v = GifByteType(i * 255 / (entries - 1));
        p[size_t(i)] = GifColorType{v, v, v};
    }
    return p;
}

// ---------------------------------------------------------------------------
// Generators

int clampChannel(double v) { return std::clamp(int(std::lround(v)), 0, 255); }

// Smooth gradients in every channel plus uniform noise of +-noise levels,
// quantised to the colour cube. `shift` moves the gradients (animation).
Pixels photoLike(int width, int height, int noise, Random &rng, int shift = 0) {
    // Red and green are each a column term plus a row term, and blue depends on x + y alone.
    // Tables of these keep the sines out of the pixel loop.
    std::vector<double> rx(static_cast<size_t>(width)), gx(rx), ry(static_cast<size_t>(height)), gy(ry);
    std::vector<double> bxy(static_cast<size_t>(width + height));
    for (int x = 0; x < width; ++x) {
        rx[size_t(x)] = 80.0 * std::sin((x + shift) / 600.0);
        gx[size_t(x)] = 70.0 * std::sin((x + 2 * shift) / 350.0 + 1.0);
    }
    for (int y = 0; y < height; ++y) {
        ry[size_t(y)] = 60.0 * std::cos(y / 450.0);
        gy[size_t(y)] = 50.0 * std::sin(y / 700.0 + 2.0);
    }
    for (int s = 0; s < width + height; ++s) bxy[size_t(s)] = 110.0 * std::sin((s + shift) / 900.0);
    Pixels px(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // For noise 10 this is 21, so below(n) - noise runs from -10 to 10.
            const int n = 2 * noise + 1;
            // The three draws stand in separate statements, which fixes their order. Within one
            // expression the compiler could choose it, and the picture would vary between builds.
            const int r = clampChannel(128 + rx[size_t(x)] + ry[size_t(y)] + rng.below(n) - noise);
            const int g = clampChannel(128 + gx[size_t(x)] + gy[size_t(y)] + rng.below(n) - noise);
            const int b = clampChannel(128 + bxy[size_t(x + y)] + rng.below(n) - noise);
            // Red 200, green 100 and blue 50 become 6, 3 and 0, packed as 192 + 12 + 0 = 204.
            px[size_t(y) * size_t(width) + size_t(x)] = uint8_t((r >> 5) << 5 | (g >> 5) << 2 | (b >> 6));
        }
    }
    return px;
}

// Points outside the picture are dropped, so the drawing code may run over its edges.
void plot(Pixels &px, int width, int height, int x, int y, uint8_t value) {
    if (x >= 0 && y >= 0 && x < width && y < height) px[size_t(y) * size_t(width) + size_t(x)] = value;
}

// Bresenham's line with dy kept negative, so one error term serves every direction. From (0,0) to
// (3,1) it visits (0,0), (1,0), (2,1) and (3,1).
void drawLine(Pixels &px, int width, int height, int x0, int y0, int x1, int y1, int thickness) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        // Thickness is added downwards on flat lines and to the right on steep ones, across the
        // line rather than along it.
        for (int t = 0; t < thickness; ++t) plot(px, width, height, x0 + (dx > -dy ? 0 : t), y0 + (dx > -dy ? t : 0), 1);
        // Testing after plotting draws the end point too, and gives a line of no length its one
        // point.
        if (x0 == x1 && y0 == y1) break;
        // Both tests need the error as it was before this step, hence the copy.
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x0 += sx; }
        if (e2 <= dx) { err += dx; y0 += sy; }
    }
}

// A drawing: white paper (0) with black (1) strokes, circles and boxes.
Pixels lineArt(int width, int height, Random &rng) {
    Pixels px(size_t(width) * size_t(height), 0);
    // The counts follow the area: 4000x3000 gets 500 strokes, 60 circles and 30 boxes, while
    // 4000x48 gets 8 strokes and neither of the others.
    const int strokes = width * height / 24000;
    for (int i = 0; i < strokes; ++i) {
        const int x0 = rng.below(width), y0 = rng.below(height);
        const int len = rng.between(20, 400);
        const double angle = rng.below(3600) / 3600.0 * 6.283185307179586;
        const int x1 = x0 + int(len * std::cos(angle)), y1 = y0 + int(len * std::sin(angle));
        drawLine(px, width, height, x0, y0, x1, y1, rng.between(1, 3));
    }
    const int circles = width * height / 200000;
    for (int i = 0; i < circles; ++i) {
        const int cx = rng.below(width), cy = rng.below(height), r = rng.between(10, 200);
        // A circumference is about 6.28 * r, so 8 * r steps put neighbouring points about 0.79
        // pixel apart, before rounding.
        const int steps = 8 * r;
        for (int s = 0; s < steps; ++s) {
            const double a = s * 6.283185307179586 / steps;
            plot(px, width, height, cx + int(r * std::cos(a)), cy + int(r * std::sin(a)), 1);
        }
    }
    const int boxes = width * height / 400000;
    for (int i = 0; i < boxes; ++i) {
        const int x = rng.below(width), y = rng.below(height), w = rng.between(30, 600), h = rng.between(30, 300);
        drawLine(px, width, height, x, y, x + w, y, 2);
        drawLine(px, width, height, x, y + h, x + w, y + h, 2);
        drawLine(px, width, height, x, y, x, y + h, 2);
        drawLine(px, width, height, x + w, y, x + w, y + h, 2);
    }
    return px;
}

// Sixteen contour bands of a smooth field, with noisy band edges.
Pixels sixteenBands(int width, int height, Random &rng) {
    Pixels px(size_t(width) * size_t(height));
    std::vector<double> fx(static_cast<size_t>(width)), fy(static_cast<size_t>(height));
    for (int x = 0; x < width; ++x) fx[size_t(x)] = std::sin(x / 160.0) + 0.5 * std::sin(x / 37.0);
    for (int y = 0; y < height; ++y) fy[size_t(y)] = std::cos(y / 190.0) + 0.5 * std::cos(y / 53.0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each table lies within -1.5 to 1.5, so the sum plus 3 lies within 0 to 6.
            const double f = (fx[size_t(x)] + fy[size_t(y)] + 3.0) / 6.0; // 0..1
            // At most 0.012 either way, or 0.192 of a band, so only pixels close to a band's edge
            // can change band. At f = 0.5 a jitter of -0.012 gives 7.808, band 7 instead of 8.
            const double jitter = (rng.below(1001) - 500) / 500.0 * 0.012;
            const int band = std::clamp(int((f + jitter) * 16.0), 0, 15);
            px[size_t(y) * size_t(width) + size_t(x)] = uint8_t(band);
        }
    }
    return px;
}

// Large flat areas: rectangles of one colour painted over each other.
Pixels flatAreas(int width, int height, Random &rng) {
    Pixels px(size_t(width) * size_t(height), 0);
    const int rects = 260;
    for (int i = 0; i < rects; ++i) {
        // Sizes follow the picture: a width of 3000 gives rectangles 150 to 1000 wide.
        const int w = rng.between(width / 20, width / 3), h = rng.between(height / 20, height / 3);
        const int x0 = rng.below(width), y0 = rng.below(height);
        const auto colour = uint8_t(rng.below(256));
        // The corner is inside the picture, so only the bottom and right edges need clipping.
        // Later rectangles cover earlier ones.
        for (int y = y0; y < std::min(height, y0 + h); ++y)
            std::memset(px.data() + size_t(y) * size_t(width) + size_t(x0), colour, size_t(std::min(width, x0 + w) - x0));
    }
    return px;
}

// A note of 16 grey levels, a smooth field ordered-dithered between two
// neighbouring levels, with sparse noise: its strings repeat with small
// changes, so its codes are of about 5 pixels and seldom roots, as in
// scanned or rendered text and drawings of few colours.
Pixels fewRoots16(int width, int height, Random &rng) {
    // Each threshold from 0 to 15 occurs once in the 4x4 tile, so the share of pixels raised
    // follows the fraction of the level.
    static const int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    Pixels px(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double f = 0.5 + 0.25 * std::sin(x / 210.0) + 0.2 * std::cos(y / 330.0 + x / 900.0);
            const double level = std::clamp(f, 0.0, 1.0) * 15.0;
            int v = int(level);
            // At level 7.4 the fraction gives 6.4, which exceeds the thresholds 0 to 6, so 7
            // pixels of 16 become 8 and the others stay 7.
            if ((level - v) * 16.0 > BAYER[y % 4][x % 4]) v += 1;
            // Two pixels in five draw a change of -1, 0 or 1, so about 27% really move. The second
            // draw happens only for those, so the number of draws depends on the values drawn.
            if (rng.below(5) < 2) v += rng.below(3) - 1;
            // The field itself stays within levels 0.75 to 14.25, but dither and noise together
            // can reach 16, which the 16-entry table lacks.
            px[size_t(y) * size_t(width) + size_t(x)] = uint8_t(std::clamp(v, 0, 15));
        }
    }
    return px;
}

// Rows kept in the check: enough for several interlace passes and for
// strings that run across rows and across the work area's limit.
int checkRows(int rows) { return std::min(rows, 48); }

// Interlacing changes only the order in which rows are stored, so the same pixels can be encoded
// both ways.
Picture onePicture(const std::string &name, const std::string &description, int width, int height,
                   const Palette &palette, const Pixels &pixels, bool interlaced) {
    Picture p;
    p.name = name;
    p.description = description;
    p.width = width;
    p.height = height;
    p.frames = 1;
    p.framePixels = uint64_t(width) * uint64_t(height);
    Encoder e(width, height, palette);
    FrameToWrite f;
    f.width = width;
    f.height = height;
    f.interlaced = interlaced;
    f.pixels = &pixels;
    e.frame(f);
    p.gif = e.finish();
    return p;
}

// Files of the corpus that other decoders' authors time theirs on.
struct CorpusPicture {
    const char *name, *file, *description;
};
constexpr CorpusPicture CORPUS_PICTURES[] = {
    {"gifrs-note", "gifrs-note.gif", "corpus: tall note, 128 colours"},
    {"gifrs-sample_big", "gifrs-sample_big.gif", "corpus: 259 frames of 1000x175"},
    {"wuffs-harvesters", "wuffs-harvesters.gif", "corpus: photo, 256 colours"},
};

// Decodes the file once with giflib to learn its frame count and pixels. On false, *p may already
// hold bytes and is to be dropped.
bool corpusPicture(const CorpusPicture &c, Picture *p) {
    const std::string path = std::string(QXGIF_CORPUS_DIR) + "/good/" + c.file;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields no bytes, so it takes the same failure path below as an
    // unreadable GIF.
    p->gif.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    gifmem::MemoryInput input{p->gif.data(), p->gif.size(), 0};
    int error = 0;
    GifFileType *gif = p->gif.empty() ? nullptr : gifmem::openInMemory(&input, &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
        std::fprintf(stderr, "%s: cannot read it; the benchmark goes on without %s\n", path.c_str(), c.name);
        if (gif != nullptr) DGifCloseFile(gif, &error);
        return false;
    }
    p->name = c.name;
    p->description = c.description;
    p->width = gif->SWidth;
    p->height = gif->SHeight;
    p->frames = gif->ImageCount;
    // Sums the frames' own rectangles, as they may be smaller than the screen.
    for (int i = 0; i < gif->ImageCount; ++i)
        p->framePixels += uint64_t(gif->SavedImages[i].ImageDesc.Width) * uint64_t(gif->SavedImages[i].ImageDesc.Height);
    DGifCloseFile(gif, &error);
    return true;
}

} // namespace

std::vector<Picture> makeTestPictures(PictureScale scale) {
    const bool full = scale == PictureScale::Full;
    auto rows = [&](int h) { return full ? h : checkRows(h); };
    std::vector<Picture> out;
    Random rng(SEED);

    const int photoW = 4000, photoH = rows(3000);
    // Made once and encoded twice, so the two pictures differ only in their row order.
    const Pixels photo = photoLike(photoW, photoH, PHOTO_NOISE, rng);
    out.push_back(onePicture("photo256", "photo-like, 256 colours", photoW, photoH, colourCube(), photo, false));
    out.push_back(onePicture("photo256_interlaced", "the same, interlaced", photoW, photoH, colourCube(), photo, true));

    const int artW = 4000, artH = rows(3000);
    out.push_back(onePicture("lineart_1bit", "1-bit line art", artW, artH, greyLevels(2), lineArt(artW, artH, rng), false));

    const int bandsW = 2000, bandsH = rows(2000);
    out.push_back(onePicture("bands_16", "16 colours", bandsW, bandsH, greyLevels(16), sixteenBands(bandsW, bandsH, rng),
                             false));

    const int noteW = 1080, noteH = rows(2160);
    out.push_back(onePicture("note_16", "16 colours, few roots", noteW, noteH, greyLevels(16),
                             fewRoots16(noteW, noteH, rng), false));

    const int flatW = 3000, flatH = rows(3000);
    out.push_back(onePicture("flat_areas", "large flat areas, 256 colours", flatW, flatH, colourCube(),
                             flatAreas(flatW, flatH, rng), false));

    {
        // The reduced scale cuts both height and frame count. The name below stays the same at
        // either scale.
        const int w = 640, h = full ? 480 : 64, frames = full ? 50 : 4;
        Picture p;
        p.name = "animation_50";
        p.description = full ? "50 frames, local colour tables" : "4 frames, local colour tables";
        p.width = w;
        p.height = h;
        p.frames = frames;
        p.framePixels = uint64_t(w) * uint64_t(h) * uint64_t(frames);
        Encoder e(w, h, colourCube());
        for (int t = 0; t < frames; ++t) {
            // Each frame moves the gradients 12 pixels further, to 588 for the fiftieth, and draws
            // fresh noise. The encoder has used the pixels by the end of the pass, so they can be
            // rebuilt each time.
            const Pixels px = photoLike(w, h, ANIMATION_NOISE, rng, ANIMATION_SHIFT * t);
            FrameToWrite f;
            f.width = w;
            f.height = h;
            f.localPalette = colourCube(t + 1);
            f.pixels = &px;
            f.graphicControl = true;
            e.frame(f);
        }
        p.gif = e.finish();
        out.push_back(std::move(p));
    }

    const int wideW = 7000, wideH = rows(2000);
    out.push_back(onePicture("wide_7000", "photo-like, wider than the work area", wideW, wideH, colourCube(),
                             photoLike(wideW, wideH, PHOTO_NOISE, rng), false));

    // Corpus files come last and draw no random numbers, so a missing one shortens the list but
    // leaves the other pictures unchanged. They keep their full size at either scale.
    for (const CorpusPicture &c : CORPUS_PICTURES) {
        Picture p;
        if (corpusPicture(c, &p)) out.push_back(std::move(p));
    }
    return out;
}

Picture makeManyFramePicture(int frames) {
    constexpr int SIDE = 32;
    // A stream of its own, so this picture does not depend on the others having been made.
    Random rng(SEED + 1);
    Picture p;
    p.name = "many_frames";
    p.description = std::to_string(frames) + " frames of 32x32";
    p.width = SIDE;
    p.height = SIDE;
    p.frames = frames;
    p.framePixels = uint64_t(SIDE) * SIDE * uint64_t(frames);
    Encoder e(SIDE, SIDE, greyLevels(16));
    Pixels px(SIDE * SIDE);
    for (int t = 0; t < frames; ++t) {
        // i / SIDE is the row, so a row mixes three neighbouring levels that advance by one each
        // frame. Row 20 of frame 5 gives 25 to 27, which wrap to levels 9 to 11.
        for (int i = 0; i < SIDE * SIDE; ++i) px[size_t(i)] = uint8_t((i / SIDE + t + rng.below(3)) % 16);
        FrameToWrite f;
        f.width = SIDE;
        f.height = SIDE;
        f.pixels = &px;
        f.graphicControl = true;
        e.frame(f);
    }
    p.gif = e.finish();
    return p;
}

} // namespace bench
