// convert --to webp and --to apng, read back by readers of their own
// (Pillow for both, ffmpeg for APNG): every frame, as it shows, equals the
// coalesced PNG of that frame; none is merged; each keeps its delay, as
// played or, with --raw-delays, as stored; the animation plays as often as
// the GIF does.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apng_file.h"
#include "atomic_files.h"
#include "support/expected_outputs.h"
#include "tool/support/fixtures.h"
#include "tool/support/peer_tools.h"
#include "tool/support/png_read.h"
#include "tool/support/tool_run.h"

namespace fs = std::filesystem;
using tooltest::qxgif;
using tooltest::ScratchDir;

namespace {

constexpr const char *PYTHON = "/usr/bin/python3";
constexpr const char *FFMPEG = "/usr/bin/ffmpeg";
const fs::path READER = fs::path(__FILE__).parent_path() / "animation_frames.py";

struct Format {
    const char *name;      // for --to
    const char *extension; // of the file written
};
const Format WEBP = {"webp", ".webp"}, APNG = {"apng", ".png"};
const Format FORMATS[] = {WEBP, APNG};

std::string stemOf(const std::string &gif) { return fs::path(gif).stem().string(); }

// The animation as Pillow shows it.
struct Decoded {
    bool ok = false;
    nlohmann::json info; // format, width, height, loop, durations
    std::vector<std::vector<uint8_t>> frames; // RGBA
};

Decoded decodeWithPillow(const std::string &file, const ScratchDir &dir) {
    Decoded d;
    const fs::path out = dir.path() / "decoded";
    fs::remove_all(out);
    fs::create_directories(out);
    const tooltest::RunResult r = tooltest::run(PYTHON, {READER.string(), file, out.string()});
    if (r.status != 0) {
        ADD_FAILURE() << "Pillow cannot read " << file << ": " << r.err;
        return d;
    }
    d.info = nlohmann::json::parse(r.out);
    for (size_t k = 1; k <= d.info["durations"].size(); ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "%03zu.rgba", k);
        d.frames.push_back(tooltest::readBytes((out / name).string()));
    }
    d.ok = true;
    return d;
}

// The screens qxgif --coalesce writes, in RGBA.
std::vector<std::vector<uint8_t>> coalescedFrames(const std::string &gif, const ScratchDir &dir, int status = 0) {
    const fs::path out = dir.path() / "coalesced";
    fs::remove_all(out);
    const tooltest::RunResult r = qxgif({"convert", "--coalesce", "-o", out.string(), gif});
    EXPECT_EQ(r.status, status) << r.err;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t k = 1;; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "-%03zu.png", k);
        const fs::path png = out / (stemOf(gif) + name);
        if (!fs::exists(png)) break;
        frames.push_back(tooltest::rgbaPixels(tooltest::readPng(png.string())));
    }
    return frames;
}

// Converts `gif` to `format` with `options`; the file written, or empty.
std::string convertTo(const Format &format, const std::string &gif, const ScratchDir &dir,
                      const std::vector<std::string> &options = {}, int status = 0) {
    const std::string out = dir / "animated";
    std::vector<std::string> arguments = {"convert", "--to", format.name, "-o", out};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(gif);
    const tooltest::RunResult r = qxgif(arguments);
    EXPECT_EQ(r.status, status) << r.err;
    if (status == 0) {
        EXPECT_EQ(r.err, "");
    }
    return (fs::path(out) / (stemOf(gif) + format.extension)).string();
}

// The delays of the GIF's frames in milliseconds, from info --json.
std::vector<int> delaysMs(const std::string &gif, const char *key) {
    const tooltest::RunResult r = qxgif({"info", "--json", gif});
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    std::vector<int> delays;
    for (const nlohmann::json &f : doc["files"][0]["frames"]) {
        if (std::string(key) == "playedDelayMs") delays.push_back(f[key]);
        else delays.push_back(f["delayCs"].is_null() ? 0 : f["delayCs"].get<int>() * 10);
    }
    return delays;
}

// The first pixel where two RGBA frames differ, for the failure message.
std::string firstDifference(const std::vector<uint8_t> &got, const std::vector<uint8_t> &want, int width) {
    if (got.size() != want.size()) return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i]) continue;
        const size_t pixel = i / 4;
        return "pixel (" + std::to_string(pixel % size_t(width)) + ", " + std::to_string(pixel / size_t(width)) + ")";
    }
    return "";
}

// Every frame of the animation written for `gif` shows what --coalesce
// writes, for as long as the GIF's delay says (`key`: as played or stored).
void expectSameAnimation(const Format &format, const std::string &gif, const ScratchDir &dir,
                         const std::vector<std::string> &options = {}, const char *key = "playedDelayMs") {
    SCOPED_TRACE(std::string(format.name) + " of " + gif);
    const std::vector<std::vector<uint8_t>> want = coalescedFrames(gif, dir);
    ASSERT_FALSE(want.empty());
    const Decoded got = decodeWithPillow(convertTo(format, gif, dir, options), dir);
    ASSERT_TRUE(got.ok);
    ASSERT_EQ(got.frames.size(), want.size());
    const int width = got.info["width"];
    for (size_t k = 0; k < want.size(); ++k)
        EXPECT_EQ(firstDifference(got.frames[k], want[k], width), "") << "frame " << k + 1;
    std::vector<int> durations;
    for (const nlohmann::json &d : got.info["durations"]) durations.push_back(int(d.get<double>()));
    EXPECT_EQ(durations, delaysMs(gif, key));
}

// Three frames that show the same screen, 0, 5 and 7 hundredths each.
gifw::Bytes identicalFramesGif() {
    gifw::GifBuilder b;
    b.start(6, 4, gifw::testPalette(4));
    tooltest::addLoopCount(b, 0);
    for (const int delay : {0, 5, 7}) {
        tooltest::addControl(b, {true, 1, delay, -1, false});
        gifw::Frame frame;
        frame.width = 6;
        frame.height = 4;
        frame.pixels = tooltest::patternPixels(6, 4, 4, 0);
        b.frame(frame);
    }
    return b.trailer().build();
}

// Delays beyond a byte: 65535 hundredths is WebP's 655350 ms, which its
// 24 bits of milliseconds hold, and APNG's 65535/100 s.
const int LONG_DELAYS[] = {65535, 256, 1};

gifw::Bytes longDelaysGif() {
    gifw::GifBuilder b;
    b.start(4, 4, gifw::testPalette(4));
    for (size_t k = 0; k < std::size(LONG_DELAYS); ++k) {
        tooltest::addControl(b, {true, 1, LONG_DELAYS[k], -1, false});
        gifw::Frame frame;
        frame.width = frame.height = 4;
        frame.pixels = tooltest::patternPixels(4, 4, 4, int(k));
        b.frame(frame);
    }
    return b.trailer().build();
}

// An 8 x 8 square of colour 1 moving over a 48 x 32 screen left transparent,
// each frame disposed of to the background: once a frame is shown, the
// next shows only its own square.
gifw::Bytes movingSpriteGif() {
    gifw::GifBuilder b;
    b.start(48, 32, gifw::testPalette(4));
    for (int k = 0; k < 4; ++k) {
        tooltest::addControl(b, {true, 2, 5, -1, false});
        gifw::Frame f;
        f.left = uint16_t(k * 12);
        f.top = uint16_t(k * 6);
        f.width = f.height = 8;
        f.pixels.assign(64, 1);
        b.frame(f);
    }
    return b.trailer().build();
}

// A 40 x 30 picture, then a 4 x 4 cursor drawn over it at places far
// apart, each disposed of to the previous screen: the picture shows again
// around the next cursor.
gifw::Bytes cursorGif() {
    gifw::GifBuilder b;
    b.start(40, 30, gifw::testPalette(16));
    tooltest::addControl(b, {true, 1, 5, -1, false});
    gifw::Frame picture;
    picture.width = 40;
    picture.height = 30;
    picture.pixels = tooltest::patternPixels(40, 30, 15, 0);
    b.frame(picture);
    for (int k = 0; k < 4; ++k) {
        tooltest::addControl(b, {true, 3, 5, -1, false});
        gifw::Frame cursor;
        cursor.left = uint16_t(k % 2 == 0 ? 2 : 30);
        cursor.top = uint16_t(k < 2 ? 3 : 22);
        cursor.width = cursor.height = 4;
        cursor.pixels.assign(16, 15);
        b.frame(cursor);
    }
    return b.trailer().build();
}

// Noise, then a pattern of period 8 that only a scattered few pixels of
// the noise already showed: drawn over, those few would only break up the
// pattern's runs.
gifw::Bytes restlessGif() {
    gifw::GifBuilder b;
    b.start(64, 48, gifw::testPalette(16));
    gifw::Frame noise, pattern;
    noise.width = pattern.width = 64;
    noise.height = pattern.height = 48;
    uint32_t seed = 12345;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            seed = seed * 1103515245u + 12345u;
            const uint8_t p = uint8_t((x + y % 4 * 3) % 8);
            pattern.pixels.push_back(p);
            noise.pixels.push_back((seed >> 16) % 16 == 0 ? p : uint8_t(8 + (seed >> 20) % 8));
        }
    }
    b.frame(noise).frame(pattern);
    return b.trailer().build();
}

// A 256-entry ramp of colours, and a smooth field over it, moved by
// `shift`: photo-like pictures, which lossy WebP codes in far fewer bytes
// than lossless.
std::vector<gifw::Rgb> rampPalette() {
    std::vector<gifw::Rgb> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2 + 64)};
    return ramp;
}

gifw::Bytes smoothPixels(int width, int height, int shift) {
    gifw::Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(uint8_t(128 + 100 * std::sin((x + shift) / 9.0) * std::cos((y + shift) / 7.0)));
    return pixels;
}

// Three frames whose screens have 200, then 328 colours: 128 more over a
// corner, from a local table; the third frame changes a row.
gifw::Bytes manyColoursGif() {
    gifw::GifBuilder b;
    b.start(20, 20, gifw::testPalette(200));
    gifw::Frame first;
    first.width = first.height = 20;
    for (int p = 0; p < 400; ++p) first.pixels.push_back(uint8_t(p % 200));
    b.frame(first);
    gifw::Frame corner;
    corner.left = corner.top = 4;
    corner.width = corner.height = 12;
    corner.localTable = gifw::testPalette(128);
    for (gifw::Rgb &c : corner.localTable) c.r = uint8_t(c.r ^ 0x55), c.g = uint8_t(c.g ^ 0xAA);
    for (int p = 0; p < 144; ++p) corner.pixels.push_back(uint8_t(p % 128));
    b.frame(corner);
    gifw::Frame row;
    row.top = 19;
    row.width = 20;
    row.pixels = tooltest::patternPixels(20, 1, 200, 3);
    b.frame(row);
    return b.trailer().build();
}

// Fixtures that hold each disposal method, transparency, frames off the
// screen and at odd offsets (which WebP cannot place), an interlaced frame,
// frames that change nothing, long delays, frames best disposed of to the
// background and to the previous screen, frames that change nearly every
// pixel, and more colours than one palette holds.
std::vector<std::string> fixtureFiles(const ScratchDir &dir) {
    tooltest::writeBytes(dir / "disposal.gif", tooltest::disposalAnimationGif().bytes);
    tooltest::writeBytes(dir / "depths.gif", tooltest::threeDepthsGif().bytes);
    tooltest::writeBytes(dir / "same.gif", identicalFramesGif());
    tooltest::writeBytes(dir / "long.gif", longDelaysGif());
    tooltest::writeBytes(dir / "sprite.gif", movingSpriteGif());
    tooltest::writeBytes(dir / "cursor.gif", cursorGif());
    tooltest::writeBytes(dir / "restless.gif", restlessGif());
    tooltest::writeBytes(dir / "colours.gif", manyColoursGif());
    return {dir / "disposal.gif", dir / "depths.gif", dir / "same.gif", dir / "long.gif",
            dir / "sprite.gif", dir / "cursor.gif", dir / "restless.gif", dir / "colours.gif"};
}

constexpr const char *WEBPMUX = "/usr/bin/webpmux";
constexpr const char *WEBPINFO = "/usr/bin/webpinfo";

// What libwebp's demuxer reads, through `webpmux -info`: the features line
// ("animation transparency") and each frame's duration in ms.
struct WebpInfo {
    std::string features;
    std::vector<int> durations;
};

WebpInfo webpmuxInfo(const std::string &webp) {
    WebpInfo info;
    const tooltest::RunResult r = tooltest::run(WEBPMUX, {"-info", webp});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> columns;
    for (std::string line; std::getline(lines, line);) {
        const std::string featuresLabel = "Features present: ";
        if (line.rfind(featuresLabel, 0) == 0) info.features = line.substr(featuresLabel.size());
        std::istringstream words(line);
        std::vector<std::string> fields{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        if (!fields.empty() && fields[0] == "No.:") columns = fields;
        const auto duration = std::find(columns.begin(), columns.end(), "duration");
        if (duration == columns.end() || fields.size() != columns.size() || fields[0] == "No.:") continue;
        info.durations.push_back(std::stoi(fields[size_t(duration - columns.begin())]));
    }
    return info;
}

// What each frame of an APNG says in its fcTL: its rectangle, how it is
// disposed of and blended.
struct ApngFrame {
    uint32_t width, height, left, top;
    int dispose, blend; // APNG_DISPOSE_OP_*, APNG_BLEND_OP_*
};

struct ApngLayout {
    int colourType = -1;
    size_t paletteEntries = 0;
    std::vector<ApngFrame> frames;
};

uint32_t be32(const std::vector<uint8_t> &d, size_t at) {
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

ApngLayout apngLayout(const std::string &apng) {
    ApngLayout layout;
    for (const tooltest::PngChunk &c : tooltest::pngChunks(tooltest::readBytes(apng))) {
        if (c.type == "IHDR") layout.colourType = c.data[9];
        if (c.type == "PLTE") layout.paletteEntries = c.data.size() / 3;
        if (c.type == "fcTL")
            layout.frames.push_back({be32(c.data, 4), be32(c.data, 8), be32(c.data, 12), be32(c.data, 16), c.data[24], c.data[25]});
    }
    return layout;
}

// Each ANMF frame of a WebP as webpmux lists it: size, disposal ("none",
// "background") and blending ("yes", "no").
struct WebpFrame {
    int width, height;
    std::string dispose, blend, compression; // compression: "lossy" or "lossless"
};

std::vector<WebpFrame> webpFrames(const std::string &webp) {
    std::vector<WebpFrame> frames;
    const tooltest::RunResult r = tooltest::run(WEBPMUX, {"-info", webp});
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        // No.: width height alpha x_offset y_offset duration dispose blend image_size compression
        if (f.size() == 11 && f[0] != "No.:") frames.push_back({std::stoi(f[1]), std::stoi(f[2]), f[7], f[8], f[10]});
    }
    return frames;
}

} // namespace

TEST(AnimatedOutput, EveryFrameShowsTheCoalescedScreenForItsPlayedDelay) {
    ScratchDir dir;
    for (const Format &format : FORMATS)
        for (const std::string &gif : fixtureFiles(dir)) expectSameAnimation(format, gif, dir);
}

TEST(AnimatedOutput, RawDelaysAreTheStoredOnes) {
    ScratchDir dir;
    for (const Format &format : FORMATS)
        for (const std::string &gif : fixtureFiles(dir)) expectSameAnimation(format, gif, dir, {"--raw-delays"}, "delayCs");
}

// Real animations: disposal to the background and to the previous screen,
// offsets, interlacing, local tables, many frames.
TEST(AnimatedOutput, CorpusAnimationsShowTheirCoalescedScreens) {
    SKIP_WITHOUT_CORPUS();
    ScratchDir dir;
    const char *const files[] = {"image-any-disposal.gif", "image-mixed-disposal.gif",
                                 "blink-animated-gif-with-offsets.gif", "image-anim-interlaced.gif",
                                 "blink-count-down-color-test.gif", "pygif-dispose-restore-previous.gif"};
    for (const Format &format : FORMATS) {
        for (const char *name : files) {
            const fs::path gif = expected_outputs::CORPUS / "good" / name;
            ASSERT_TRUE(fs::exists(gif)) << gif;
            expectSameAnimation(format, gif.string(), dir);
        }
    }
}

// A GIF without the looping extension plays once; 0 is forever; N repeats
// are N + 1 plays. WebP counts plays in 16 bits, so 65536 is written as
// 65535 there.
TEST(AnimatedOutput, PlaysAsOftenAsTheGif) {
    struct Case {
        int loops; // -1: no looping extension
        int webpPlays, apngPlays;
    };
    const Case cases[] = {{-1, 1, 1}, {0, 0, 0}, {1, 2, 2}, {4, 5, 5}, {65535, 65535, 65536}};
    for (const Case &c : cases) {
        SCOPED_TRACE("loops " + std::to_string(c.loops));
        ScratchDir dir;
        gifw::GifBuilder b;
        b.start(2, 2, gifw::testPalette(2));
        if (c.loops >= 0) tooltest::addLoopCount(b, c.loops);
        for (int seed = 0; seed < 2; ++seed) {
            gifw::Frame frame;
            frame.width = frame.height = 2;
            frame.pixels = tooltest::patternPixels(2, 2, 2, seed);
            b.frame(frame);
        }
        tooltest::writeBytes(dir / "loop.gif", b.trailer().build());
        for (const Format &format : FORMATS) {
            const Decoded d = decodeWithPillow(convertTo(format, dir / "loop.gif", dir), dir);
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.frames.size(), 2u);
            EXPECT_EQ(d.info["loop"], format.name == WEBP.name ? c.webpPlays : c.apngPlays) << format.name;
        }
    }
}

// libwebp's own reading of the durations, both as played and as stored.
TEST(AnimatedOutput, WebpKeepsDelaysBeyondAByte) {
    SKIP_WITHOUT(tooltest::installed(WEBPMUX), WEBPMUX);
    ScratchDir dir;
    tooltest::writeBytes(dir / "long.gif", longDelaysGif());
    const std::pair<std::vector<std::string>, std::vector<int>> runs[] = {{{}, {655350, 2560, 100}},
                                                                          {{"--raw-delays"}, {655350, 2560, 10}}};
    for (const auto &[options, durations] : runs) {
        SCOPED_TRACE(options.empty() ? "played" : "raw");
        EXPECT_EQ(webpmuxInfo(convertTo(WEBP, dir / "long.gif", dir, options)).durations, durations);
    }
}

// The alpha flag promises alpha data in some frame: set for an animation
// with transparency, not for an opaque one, and webpinfo finds no fault.
TEST(AnimatedOutput, WebpAlphaFlagOnlyWhenAFrameHasAlpha) {
    SKIP_WITHOUT(tooltest::installed(WEBPMUX) && tooltest::installed(WEBPINFO), "webpmux and webpinfo");
    ScratchDir dir;
    // Frames that change every pixel: opaque throughout.
    tooltest::writeBytes(dir / "opaque.gif", longDelaysGif());
    // Frames that leave part of the screen uncovered, so transparent.
    tooltest::writeBytes(dir / "uncovered.gif", tooltest::threeDepthsGif().bytes);
    const std::pair<const char *, const char *> cases[] = {{"opaque.gif", "animation"},
                                                           {"uncovered.gif", "animation transparency"}};
    for (const auto &[gif, features] : cases) {
        for (const std::vector<std::string> &options : {std::vector<std::string>{}, {"--quality", "80"}}) {
            SCOPED_TRACE(std::string(gif) + (options.empty() ? "" : " lossy"));
            const std::string webp = convertTo(WEBP, dir / gif, dir, options);
            EXPECT_EQ(webpmuxInfo(webp).features, features);
            const tooltest::RunResult r = tooltest::run(WEBPINFO, {"-diag", "-quiet", webp});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out + r.err, "");
        }
    }
}

// --quality: lossy frames near the coalesced screens of a photo-like
// animation, with offsets, a disposal and transparency (lossy WebP halves
// the colour resolution, so single-pixel patterns would be far off at any
// quality); lossless ones, the screens exactly, where lossless WebP is
// smaller, as for flat areas.
TEST(AnimatedOutput, QualityGivesLossyWebpWhereThatIsSmaller) {
    SKIP_WITHOUT(tooltest::installed(WEBPMUX), WEBPMUX);
    for (const bool photo : {true, false}) {
        SCOPED_TRACE(photo ? "photo-like" : "flat areas");
        ScratchDir dir;
        gifw::GifBuilder b;
        b.start(48, 32, photo ? rampPalette() : gifw::testPalette(16));
        for (int seed = 0; seed < 3; ++seed) {
            tooltest::addControl(b, {true, seed == 1 ? 2 : 1, 4, seed == 2 ? 0 : -1, false});
            gifw::Frame frame;
            frame.left = uint16_t(seed * 6);
            frame.top = uint16_t(seed * 3);
            frame.width = 32;
            frame.height = 24;
            if (photo) frame.pixels = smoothPixels(32, 24, seed * 5);
            for (int y = 0; !photo && y < frame.height; ++y)
                for (int x = 0; x < frame.width; ++x) frame.pixels.push_back(uint8_t((x / 8 + y / 8 + seed) % 16));
            b.frame(frame);
        }
        tooltest::writeBytes(dir / "anim.gif", b.trailer().build());
        const std::vector<std::vector<uint8_t>> want = coalescedFrames(dir / "anim.gif", dir);
        const std::string webp = convertTo(WEBP, dir / "anim.gif", dir, {"--quality", "90"});
        for (const WebpFrame &f : webpFrames(webp)) EXPECT_EQ(f.compression, photo ? "lossy" : "lossless");
        const Decoded got = decodeWithPillow(webp, dir);
        ASSERT_TRUE(got.ok);
        ASSERT_EQ(got.frames.size(), want.size());
        // Alpha is kept exactly (WebP codes it losslessly); colour is compared
        // where it shows, as lossy WebP need not keep it under alpha 0.
        for (size_t k = 0; k < want.size(); ++k) {
            ASSERT_EQ(got.frames[k].size(), want[k].size());
            if (!photo) {
                EXPECT_EQ(firstDifference(got.frames[k], want[k], got.info["width"]), "") << "frame " << k + 1;
                continue;
            }
            double error = 0;
            size_t shown = 0;
            for (size_t i = 0; i < want[k].size(); i += 4) {
                ASSERT_EQ(got.frames[k][i + 3], want[k][i + 3]) << "frame " << k + 1 << " pixel " << i / 4;
                if (want[k][i + 3] == 0) continue;
                for (size_t c = 0; c < 3; ++c) error += std::abs(int(got.frames[k][i + c]) - int(want[k][i + c]));
                shown += 3;
            }
            ASSERT_GT(shown, 0u);
            EXPECT_LT(error / double(shown), 8.0) << "frame " << k + 1;
        }
    }
}

// ffmpeg, a second reader of APNG, sees the same frames.
TEST(AnimatedOutput, FfmpegReadsTheApngFrames) {
    ScratchDir dir;
    for (const std::string &gif : fixtureFiles(dir)) {
        SCOPED_TRACE(gif);
        const std::vector<std::vector<uint8_t>> want = coalescedFrames(gif, dir);
        const std::string apng = convertTo(APNG, gif, dir);
        const std::string raw = dir / "frames.rgba";
        const tooltest::RunResult r = tooltest::run(FFMPEG, {"-v", "error", "-y", "-i", apng, "-f", "rawvideo",
                                                             "-pix_fmt", "rgba", "-vsync", "passthrough", raw});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<uint8_t> all;
        for (const std::vector<uint8_t> &frame : want) all.insert(all.end(), frame.begin(), frame.end());
        EXPECT_TRUE(tooltest::readBytes(raw) == all);
    }
}

// --sheet beside an animated output: the sheet of the coalesced frames.
TEST(AnimatedOutput, SheetIsThatOfTheCoalescedFrames) {
    ScratchDir dir;
    const tooltest::RunResult coalesced =
        tooltest::convertFixture(dir / "disposal.gif", tooltest::disposalAnimationGif().bytes,
                                 {"--coalesce", "--sheet"}, dir / "c");
    ASSERT_EQ(coalesced.status, 0) << coalesced.err;
    const tooltest::PngContents want = tooltest::readPng(dir / "c/disposal-sheet.png");
    ASSERT_TRUE(want.ok);
    for (const Format &format : FORMATS) {
        SCOPED_TRACE(format.name);
        const std::string out = dir / (std::string("to-") + format.name);
        const tooltest::RunResult r = qxgif({"convert", "--to", format.name, "--sheet", "-o", out, dir / "disposal.gif"});
        ASSERT_EQ(r.status, 0) << r.err;
        const tooltest::PngContents got = tooltest::readPng(out + "/disposal-sheet.png");
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_TRUE(got.pixels == want.pixels);
        EXPECT_TRUE(fs::exists(fs::path(out) / (std::string("disposal") + format.extension)));
    }
}

// A file cut inside a frame: the frames up to it are written, the cut one
// with what it has, as --coalesce shows them, and the status is 1.
TEST(AnimatedOutput, CutFileKeepsTheFramesItHas) {
    ScratchDir dir;
    const gifw::Bytes whole = tooltest::threeDepthsGif().bytes;
    // The trailer, the terminator and the last bytes of frame 3's data go.
    tooltest::writeBytes(dir / "cut.gif", gifw::Bytes(whole.begin(), whole.end() - 8));
    const std::vector<std::vector<uint8_t>> want = coalescedFrames(dir / "cut.gif", dir, 1);
    ASSERT_EQ(want.size(), 3u);
    for (const Format &format : FORMATS) {
        SCOPED_TRACE(format.name);
        const Decoded got = decodeWithPillow(convertTo(format, dir / "cut.gif", dir, {}, 1), dir);
        ASSERT_TRUE(got.ok);
        ASSERT_EQ(got.frames.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k)
            EXPECT_EQ(firstDifference(got.frames[k], want[k], got.info["width"]), "") << "frame " << k + 1;
    }
}

// Fewer frames than the header expected: the frame count is written over
// with the frames there are, so readers do not look for the others.
TEST(AnimatedOutput, ApngFrameCountIsTheFramesWritten) {
    ScratchDir dir;
    qxtool::AtomicFiles parts;
    qxtool::ApngEncoder apng(parts);
    qxtool::AnimationHeader header;
    header.width = 3;
    header.height = 2;
    header.plays = 2;
    header.frameCount = 5;
    ASSERT_TRUE(apng.begin(dir / "short.png", header));
    const std::vector<uint8_t> red = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255,
                                      255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    const std::vector<uint8_t> blue = {0, 0, 255, 255};
    qxtool::AnimationFrame first;
    first.area = {0, 0, 3, 2};
    first.row = [&](int32_t y, uint8_t *rgba) { std::copy_n(&red[size_t(y) * 12], 12, rgba); };
    first.delayCs = 7;
    qxtool::AnimationFrame second;
    second.area = {2, 1, 1, 1};
    second.row = [&](int32_t, uint8_t *rgba) { std::copy(blue.begin(), blue.end(), rgba); };
    second.blendedRow = second.row;
    second.delayCs = 9;
    ASSERT_TRUE(apng.addFrame(first));
    ASSERT_TRUE(apng.addFrame(second));
    ASSERT_TRUE(apng.finish()) << apng.error();
    const Decoded got = decodeWithPillow(dir / "short.png", dir);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.info["loop"], 2);
    EXPECT_EQ(got.info["durations"], nlohmann::json({70.0, 90.0}));
    ASSERT_EQ(got.frames.size(), 2u);
    EXPECT_EQ(got.frames[0], red);
    std::vector<uint8_t> shown = red;
    std::copy(blue.begin(), blue.end(), shown.begin() + 5 * 4);
    EXPECT_EQ(got.frames[1], shown);
}

TEST(AnimatedOutput, WebpScreenLimitIsSaidAndApngHasNone) {
    ScratchDir dir;
    gifw::GifBuilder b;
    b.start(16384, 1, gifw::testPalette(2));
    gifw::Frame frame;
    frame.width = 16384;
    frame.pixels = tooltest::patternPixels(16384, 1, 2, 0);
    const tooltest::RunResult r =
        tooltest::convertFixture(dir / "wide.gif", b.frame(frame).trailer().build(), {"--to", "webp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: " + (dir / "wide.gif") + ": cannot write " +
                                                     (dir / "out/wide.webp") + ": the logical screen of 16384 x 1 " +
                                                     "pixels is larger than WebP's 16383 x 16383"});
    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
    expectSameAnimation(APNG, dir / "wide.gif", dir);
}

// The animated file's copies of the screen count within --max-memory, and
// a screen WebP cannot hold is refused as such, both before anything is
// held: the 41-byte file of one 1 x 1 frame on a 16000 x 8000 screen held
// 1.79 GB for WebP and 1.01 GB for APNG under the default 512M. Counted:
// the screen, the screen as shown, a frame's indexes (9 bytes a pixel),
// for WebP libwebp's picture, its work and the smallest of its encodings
// so far (40 more), for APNG what a frame's
// rectangle showed before it, for its disposal to the previous screen (4
// more), and the rectangle's filtered rows and their compressed form where
// libdeflate takes them whole (8 more and 2 a row; the 16000 x 8000
// screen's rows stream through zlib instead).
TEST(AnimatedOutput, ScreenCopiesAreCountedWithinMaxMemory) {
    ScratchDir dir;
    struct Case {
        const char *format;
        uint16_t width, height;
        const char *memory; // --max-memory; none when empty
        std::string why;    // after "FILE: "
    };
    const std::string refusal = ", more than --max-memory 512M; not converted (a larger --max-memory lets it through)";
    const Case cases[] = {
        {"apng", 16000, 8000, "", "the coalesced screen of 16000 x 8000 pixels needs 1625000K" + refusal},
        {"webp", 16000, 8000, "", "the coalesced screen of 16000 x 8000 pixels needs 6125000K" + refusal},
        {"webp", 16384, 16384, "", "cannot write OUT.webp: the logical screen of 16384 x 16384 pixels is larger than WebP's 16383 x 16383"},
        {"apng", 4096, 2000, "168004K", ""}, // just enough
        {"apng", 4096, 2000, "168003K", "the coalesced screen of 4096 x 2000 pixels needs 165M, more than --max-memory 168003K; "
                                        "not converted (a larger --max-memory lets it through)"},
        {"webp", 4096, 2000, "391999K", "the coalesced screen of 4096 x 2000 pixels needs 392000K, more than --max-memory 391999K; "
                                        "not converted (a larger --max-memory lets it through)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
        gifw::GifBuilder b;
        b.start(c.width, c.height, gifw::testPalette(2));
        gifw::Frame frame;
        frame.pixels = {1};
        const std::string file = dir / "wide.gif", out = dir / ("out-" + std::string(c.format) + std::to_string(c.width) + c.memory);
        tooltest::writeBytes(file, b.frame(frame).trailer().build());
        std::vector<std::string> arguments = {"convert", "--to", c.format, "-o", out, file};
        if (*c.memory) arguments.insert(arguments.begin() + 1, {"--max-memory", c.memory});
        const tooltest::RunResult r = qxgif(arguments);
        std::string why = c.why;
        const size_t at = why.find("OUT");
        if (at != std::string::npos) why.replace(at, 3, out + "/wide");
        EXPECT_EQ(r.status, why.empty() ? 0 : 1) << r.err;
        EXPECT_EQ(r.errLines(), why.empty() ? std::vector<std::string>{} : std::vector<std::string>{"qxgif: " + file + ": " + why});
        EXPECT_EQ(fs::exists(out + "/wide" + (std::string(c.format) == "webp" ? ".webp" : ".png")), why.empty());
    }
}

TEST(AnimatedOutput, OptionsThatDoNotGoTogetherAreUsageErrors) {
    struct Case {
        std::vector<std::string> options;
        const char *error;
    };
    const Case cases[] = {
        {{"--to", "gif"}, "option --to takes webp or apng, not 'gif'"},
        {{"--quality", "50"}, "option --quality goes with --to webp"},
        {{"--to", "apng", "--quality", "50"}, "option --quality goes with --to webp"},
        {{"--to", "webp", "--quality", "101"}, "option --quality needs a number from 0 to 100, not '101'"},
        {{"--raw-delays"}, "option --raw-delays goes with --to webp or --to apng"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> arguments = {"convert", "-o", "out"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("a.gif");
        const tooltest::RunResult r = qxgif(arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errLines(), (std::vector<std::string>{std::string("qxgif: ") + c.error,
                                                          "Try 'qxgif convert --help'."}));
    }
}

// An APNG whose frames keep to one palette is indexed, with the entries
// its screens use (and the transparent pixel, entry 0); one whose frames
// pass 256 colours is RGBA throughout, the frames before written again.
// Either way every frame shows the coalesced screen (the fixtures' test
// above, and ffmpeg's).
TEST(AnimatedOutput, ApngIsIndexedWhereItsFramesFitOnePalette) {
    ScratchDir dir;
    for (const std::string &gif : fixtureFiles(dir)) {
        SCOPED_TRACE(gif);
        std::set<uint32_t> colours = {0};
        for (const std::vector<uint8_t> &frame : coalescedFrames(gif, dir)) {
            for (size_t i = 0; i < frame.size(); i += 4) {
                uint32_t c;
                std::memcpy(&c, &frame[i], 4);
                colours.insert(c);
            }
        }
        const ApngLayout layout = apngLayout(convertTo(APNG, gif, dir));
        const bool fits = colours.size() <= 256;
        EXPECT_EQ(fits, gif != dir / "colours.gif");
        EXPECT_EQ(layout.colourType, fits ? 3 : 6);
        EXPECT_EQ(layout.paletteEntries, fits ? colours.size() : 0u);
    }
}

// Each frame's disposal leaves the next frame the smallest rectangle: a
// sprite over the transparent screen clears itself (APNG and WebP), a
// cursor over a picture gives the picture back (APNG; WebP has no such
// disposal, and clearing would cost it the picture).
TEST(AnimatedOutput, DisposalsLeaveTheNextFrameTheSmallestRectangle) {
    SKIP_WITHOUT(tooltest::installed(WEBPMUX), WEBPMUX);
    ScratchDir dir;
    tooltest::writeBytes(dir / "sprite.gif", movingSpriteGif());
    tooltest::writeBytes(dir / "cursor.gif", cursorGif());
    const ApngLayout sprite = apngLayout(convertTo(APNG, dir / "sprite.gif", dir));
    ASSERT_EQ(sprite.frames.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE("sprite frame " + std::to_string(k + 1));
        EXPECT_EQ(sprite.frames[k].dispose, k < 3 ? 1 : 0);
        if (k == 0) continue;
        EXPECT_EQ(sprite.frames[k].width, 8u);
        EXPECT_EQ(sprite.frames[k].height, 8u);
    }
    const std::vector<WebpFrame> webpSprite = webpFrames(convertTo(WEBP, dir / "sprite.gif", dir));
    ASSERT_EQ(webpSprite.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE("sprite WebP frame " + std::to_string(k + 1));
        EXPECT_EQ(webpSprite[k].dispose, k < 3 ? "background" : "none");
        if (k > 0) {
            EXPECT_EQ(webpSprite[k].width * webpSprite[k].height, 64);
        }
    }
    const ApngLayout cursor = apngLayout(convertTo(APNG, dir / "cursor.gif", dir));
    ASSERT_EQ(cursor.frames.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE("cursor frame " + std::to_string(k + 1));
        EXPECT_EQ(cursor.frames[k].dispose, k == 0 || k == 4 ? 0 : 2);
        if (k > 0) {
            EXPECT_EQ(cursor.frames[k].width * cursor.frames[k].height, 16u);
        }
    }
    for (const WebpFrame &f : webpFrames(convertTo(WEBP, dir / "cursor.gif", dir))) EXPECT_EQ(f.dispose, "none");
}

// A frame that changes nearly every pixel replaces what shows, in APNG and
// lossless WebP alike: drawn over, its few unchanged pixels would only
// break up the picture.
TEST(AnimatedOutput, FramesChangingNearlyEveryPixelReplaceWhatShows) {
    SKIP_WITHOUT(tooltest::installed(WEBPMUX), WEBPMUX);
    ScratchDir dir;
    tooltest::writeBytes(dir / "restless.gif", restlessGif());
    const ApngLayout apng = apngLayout(convertTo(APNG, dir / "restless.gif", dir));
    const std::vector<WebpFrame> webp = webpFrames(convertTo(WEBP, dir / "restless.gif", dir));
    ASSERT_EQ(apng.frames.size(), 2u);
    ASSERT_EQ(webp.size(), 2u);
    EXPECT_EQ(apng.frames[1].blend, 0);
    EXPECT_EQ(webp[1].blend, "no");
}

// Lossy, a frame is drawn over what shows with only whole blocks of 8 x 8
// unchanged pixels transparent (scattered transparent pixels cost VP8
// dearly); its other unchanged pixels are coded as they are. Frame 2 of a
// photo-like 128 x 96 animation moves the left half of the picture but
// for one pixel in 20, and leaves the right half but its top right pixel.
TEST(AnimatedOutput, LossyWebpDrawsOverWholeBlocksOfUnchangedPixels) {
    SKIP_WITHOUT(tooltest::installed(WEBPMUX), WEBPMUX);
    ScratchDir dir;
    constexpr int W = 128, H = 96;
    gifw::GifBuilder b;
    b.start(W, H, rampPalette());
    gifw::Frame first;
    first.width = W;
    first.height = H;
    first.pixels = smoothPixels(W, H, 0);
    b.frame(first);
    gifw::Frame second = first;
    const gifw::Bytes moved = smoothPixels(W, H, 3);
    const auto kept = [](int x, int y) { return (x * 7 + y * 13) % 20 == 0 || (x >= W / 2 && (x != W - 1 || y != 0)); };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (!kept(x, y)) second.pixels[size_t(y * W + x)] = moved[size_t(y * W + x)];
    b.frame(second);
    tooltest::writeBytes(dir / "blocks.gif", b.trailer().build());
    const std::string webp = convertTo(WEBP, dir / "blocks.gif", dir, {"--quality", "80"});
    const std::vector<WebpFrame> frames = webpFrames(webp);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].width, W);
    EXPECT_EQ(frames[1].height, H);
    EXPECT_EQ(frames[1].blend, "yes");
    EXPECT_EQ(frames[1].compression, "lossy");
    const std::string still = dir / "frame2.webp";
    const tooltest::RunResult got = tooltest::run(WEBPMUX, {"-get", "frame", "2", webp, "-o", still});
    ASSERT_EQ(got.status, 0) << got.err;
    const Decoded picture = decodeWithPillow(still, dir);
    ASSERT_TRUE(picture.ok);
    ASSERT_EQ(picture.frames.size(), 1u);
    ASSERT_EQ(picture.frames[0].size(), size_t(W * H * 4));
    // Transparent: the right half's blocks but the top right one, and
    // nothing of the left half.
    size_t wrong = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const bool through = x >= W / 2 && (x < W - 8 || y >= 8);
            wrong += picture.frames[0][size_t(y * W + x) * 4 + 3] != (through ? 0 : 255);
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// A WebP frame is the whole screen, replacing what shows, where that is
// smaller than its changed rectangle drawn over (as WebPAnimEncoder's key
// frames): giflib's flames, whose rectangles are most of the screen. The
// APNG's rectangles are the changed ones. The frames still show the
// coalesced screens.
TEST(AnimatedOutput, WebpFrameIsTheWholeScreenWhereThatIsSmaller) {
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT(tooltest::installed(WEBPMUX), WEBPMUX);
    ScratchDir dir;
    const std::string gif = (expected_outputs::CORPUS / "good" / "giflib-fire.gif").string();
    const ApngLayout apng = apngLayout(convertTo(APNG, gif, dir));
    const std::vector<WebpFrame> webp = webpFrames(convertTo(WEBP, gif, dir));
    ASSERT_EQ(webp.size(), apng.frames.size());
    size_t whole = 0;
    for (size_t k = 1; k < webp.size(); ++k) {
        const bool wider = webp[k].width == 30 && webp[k].height == 60 && apng.frames[k].width * apng.frames[k].height < 30 * 60;
        if (!wider) continue;
        ++whole;
        EXPECT_EQ(webp[k].blend, "no") << "frame " << k + 1;
    }
    EXPECT_GT(whole, 0u);
    expectSameAnimation(WEBP, gif, dir);
}
