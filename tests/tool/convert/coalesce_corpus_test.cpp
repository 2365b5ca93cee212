// What qxgif writes, checked against the outputs other decoders' suites
// ship in ../shared/corpus/expected/ that need transparency and disposal:
// --coalesce against Wuffs' NIA checksums and NIE canvases, pygif's RGBA
// frames, the frames peterdn's suite made its GIFs from with ImageMagick
// and image-rs' first frames; the raw frames with their tRNS against
// image-gif's CRC-32s of each frame rectangle in RGBA. Every difference is
// listed with its reason, and checked to be still there.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include "tool/support/png_read.h"
#include "support/expected_outputs.h"
#include "tool/support/tool_run.h"

namespace fs = std::filesystem;
using tooltest::ScratchDir;

namespace {

using expected_outputs::CORPUS;
using expected_outputs::EXPECTED;
using expected_outputs::textOf;

fs::path corpusGif(const std::string &name) {
    std::error_code ec;
    return fs::exists(CORPUS / "good" / name, ec) ? CORPUS / "good" / name : CORPUS / "bad" / name;
}

// A file as qxgif writes it: the frames in RGBA, and what info says.
struct Written {
    int status = -1;
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> frames; // RGBA, in order
    nlohmann::json info;                      // the file's entry of info --json
};

Written convert(const fs::path &gif, const ScratchDir &dir, bool coalesce) {
    Written w;
    const std::string out = dir / (gif.stem().string() + (coalesce ? "-coalesced" : "-raw"));
    std::vector<std::string> arguments = {"convert", "-o", out, gif.string()};
    if (coalesce) arguments.insert(arguments.begin() + 1, "--coalesce");
    w.status = tooltest::qxgif(arguments).status;
    const tooltest::RunResult info = tooltest::qxgif({"info", "--json", gif.string()});
    const nlohmann::json doc = nlohmann::json::parse(info.out, nullptr, false);
    if (!doc.is_discarded()) w.info = doc["files"][0];
    for (int k = 1;; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "-%03d.png", k);
        const tooltest::PngContents png = tooltest::readPng(out + "/" + gif.stem().string() + name);
        if (!png.ok) break;
        w.width = int(png.width);
        w.height = int(png.height);
        w.frames.push_back(tooltest::rgbaPixels(png));
    }
    return w;
}

// Differences from a suite, by file, with their reasons.
using Differences = std::map<std::string, std::string>;

void expectListedDifferencesRemain(const Differences &listed, const std::map<std::string, bool> &differs) {
    for (const auto &[file, reason] : listed) {
        const auto it = differs.find(file);
        ASSERT_NE(it, differs.end()) << file << " is listed but not compared";
        EXPECT_TRUE(it->second) << file << " now agrees; its listed difference (" << reason << ") is gone";
    }
}

// ---------------------------------------------------------------------------
// Wuffs' NIA: a 16-byte header ("nïA", version 1 "bn4": BGRA, not
// premultiplied, 4 bytes a pixel, then width and height); for each frame the
// cumulative time shown in flicks (705,600,000 a second), the frame as a
// NIE image (the same header with "nïE", then BGRA rows) and 4 zero bytes
// when width and height are both odd; then the number of times the
// animation plays (0: forever; 0 too for a still picture) and 0x80000000.

constexpr uint64_t FLICKS_PER_CENTISECOND = 7056000;

void putLE32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void putLE64(std::vector<uint8_t> &out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void putHeader(std::vector<uint8_t> &out, char kind, int width, int height) {
    out.insert(out.end(), {0x6E, 0xC3, 0xAF, uint8_t(kind), 0xFF, 'b', 'n', '4'});
    putLE32(out, uint32_t(width));
    putLE32(out, uint32_t(height));
}

// The GIF loop count as the number of plays: the file's count of repeats
// plus the first play, 0 for forever, 1 without the extension.
uint32_t plays(const nlohmann::json &loopCount) {
    if (loopCount.is_null()) return 1;
    const uint32_t repeats = loopCount.get<uint32_t>();
    return repeats == 0 ? 0 : repeats + 1;
}

uint32_t niaChecksum(const Written &w) {
    std::vector<uint8_t> nia;
    putHeader(nia, 'A', w.width, w.height);
    uint64_t shown = 0;
    for (size_t k = 0; k < w.frames.size(); ++k) {
        const nlohmann::json &control = w.info["frames"][k]["control"];
        shown += (control.is_null() ? 0 : control["delay"].get<uint64_t>()) * FLICKS_PER_CENTISECOND;
        putLE64(nia, shown);
        putHeader(nia, 'E', w.width, w.height);
        for (size_t p = 0; p < w.frames[k].size(); p += 4)
            nia.insert(nia.end(), {w.frames[k][p + 2], w.frames[k][p + 1], w.frames[k][p], w.frames[k][p + 3]});
        if (w.width & w.height & 1) putLE32(nia, 0);
    }
    putLE32(nia, w.frames.size() <= 1 ? 0 : plays(w.info["loopCount"]));
    putLE32(nia, 0x80000000u);
    return uint32_t(crc32(0, nia.data(), uInt(nia.size())));
}

const Differences NIA_DIFFERENCES = {
    {"blink-size-failure.gif",
     "Wuffs reports BAD: frame 1's data holds code 371 when 339 is the next table entry; Wuffs stops the frame "
     "there, the reader decodes it as a code not yet in the table and goes on, by design"},
};

TEST(CoalesceCorpus, WuffsNiaChecksums) {
    SKIP_WITHOUT_CORPUS();
    ScratchDir dir;
    std::istringstream lines(textOf(EXPECTED / "wuffs" / "nia-checksums-gif.tsv"));
    static const std::regex entry("(good|bad)/(\\S+)\\t(\\S+)\\t([0-9a-f]{8})\\t.*");
    std::map<std::string, bool> differs;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, entry)) continue;
        const std::string file = m[2].str();
        const Written w = convert(CORPUS / m[1].str() / file, dir, true);
        const uint32_t want = uint32_t(std::stoul(m[4].str(), nullptr, 16));
        const bool same = !w.frames.empty() && niaChecksum(w) == want;
        differs[file] = !same;
        if (NIA_DIFFERENCES.count(file) == 0) {
            EXPECT_TRUE(same) << file << " (Wuffs: " << m[3].str() << ")";
        }
    }
    EXPECT_GE(differs.size(), 18u);
    expectListedDifferencesRemain(NIA_DIFFERENCES, differs);
}

// ---------------------------------------------------------------------------
// pygif/*.conf: the frames shown, each the whole screen in RGBA. Images
// shown without a delay between them make one frame, so with fewer frames
// than images only the last is compared.

struct PygifConf {
    std::string input;
    std::vector<std::string> framePixels; // .rgba file of each frame, in order
};

PygifConf parseConf(const std::string &text) {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::istringstream in(text);
    std::string section;
    static const std::regex header("\\[(.+)\\]");
    static const std::regex keyValue("([a-z-]+) = ?(.*)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, header)) section = m[1].str();
        else if (std::regex_match(line, m, keyValue)) sections[section][m[1].str()] = m[2].str();
    }
    PygifConf c;
    c.input = sections["config"]["input"];
    std::istringstream frames(sections["config"]["frames"]);
    for (std::string name; std::getline(frames, name, ',');)
        if (!name.empty()) c.framePixels.push_back(sections[name]["pixels"]);
    return c;
}

const Differences PYGIF_DIFFERENCES = {
    {"no-data", "no image at all: the reader refuses the file at the start; pygif shows the empty screen"},
    {"image-zero-height",
     "the file ends inside the local colour table its descriptor announces, before any image data: the frame index "
     "refuses it; pygif shows the empty screen"},
    {"image-zero-width",
     "the file ends right after the minimum code size, before any sub-block: the frame index refuses it; pygif "
     "shows the empty screen"},
};

TEST(CoalesceCorpus, PygifFrames) {
    SKIP_WITHOUT_CORPUS();
    ScratchDir dir;
    std::map<std::string, bool> differs;
    for (const auto &e : fs::directory_iterator(EXPECTED / "pygif")) {
        if (e.path().extension() != ".conf") continue;
        const std::string stem = e.path().stem().string();
        const PygifConf conf = parseConf(textOf(e.path()));
        if (conf.framePixels.empty()) continue; // the suite expects a refusal: not a matter of composing
        const Written w = convert(corpusGif("pygif-" + conf.input), dir, true);
        bool same = w.frames.size() >= conf.framePixels.size();
        const bool everyImage = w.frames.size() == conf.framePixels.size();
        for (size_t k = 0; same && k < conf.framePixels.size(); ++k) {
            if (!everyImage && k + 1 < conf.framePixels.size()) continue;
            const std::vector<uint8_t> want = tooltest::readBytes((EXPECTED / "pygif" / conf.framePixels[k]).string());
            same = w.frames[everyImage ? k : w.frames.size() - 1] == want;
        }
        differs[stem] = !same;
        if (PYGIF_DIFFERENCES.count(stem) == 0) {
            EXPECT_TRUE(same) << stem;
        }
    }
    EXPECT_GE(differs.size(), 25u);
    expectListedDifferencesRemain(PYGIF_DIFFERENCES, differs);
}

// ---------------------------------------------------------------------------
// peterdn/NAME-K.png: frame K (from 0) of good/peterdn-NAME.gif, the frames
// its suite made the GIF from with ImageMagick, so the screen a viewer shows.
// They mark transparency by a colour key, so a transparent pixel keeps a
// colour under alpha 0: only what shows is compared.

std::vector<uint8_t> visible(std::vector<uint8_t> rgba) {
    for (size_t p = 0; p < rgba.size(); p += 4)
        if (rgba[p + 3] == 0) std::fill_n(rgba.begin() + long(p), 3, 0);
    return rgba;
}

TEST(CoalesceCorpus, ImageMagickSourceFrames) {
    SKIP_WITHOUT_CORPUS();
    ScratchDir dir;
    std::map<std::string, std::vector<fs::path>> expected; // by GIF name, in frame order
    static const std::regex frameName("(.+)-([0-9]+)\\.png");
    for (const auto &e : fs::directory_iterator(EXPECTED / "peterdn")) {
        std::smatch m;
        const std::string name = e.path().filename().string();
        if (!std::regex_match(name, m, frameName)) continue;
        auto &frames = expected["peterdn-" + m[1].str() + ".gif"];
        const size_t k = std::stoul(m[2].str());
        if (frames.size() <= k) frames.resize(k + 1);
        frames[k] = e.path();
    }
    ASSERT_FALSE(expected.empty());
    for (const auto &[gif, frames] : expected) {
        const Written w = convert(CORPUS / "good" / gif, dir, true);
        bool same = w.frames.size() == frames.size();
        for (size_t k = 0; same && k < frames.size(); ++k) {
            const tooltest::PngContents png = tooltest::readPng(frames[k].string());
            same = png.ok && int(png.width) == w.width && int(png.height) == w.height &&
                   visible(tooltest::rgbaPixels(png)) == visible(w.frames[k]);
        }
        EXPECT_TRUE(same) << gif;
    }
}

// image/NAME.png: the first frame of a file over its transparent screen,
// as image-rs shows it.
TEST(CoalesceCorpus, ImageRsFirstFrames) {
    SKIP_WITHOUT_CORPUS();
    ScratchDir dir;
    const std::pair<const char *, const char *> references[] = {
        {"anim-any-disposal.gif.png", "image-any-disposal.gif"},
        {"anim-interlaced.gif.png", "image-anim-interlaced.gif"},
        {"anim-mixed-disposal.gif.png", "image-mixed-disposal.gif"},
        {"simple-issue_1455_oversized.gif.png", "image-issue_1455_oversized.gif"},
    };
    for (const auto &[png, gif] : references) {
        const tooltest::PngContents want = tooltest::readPng((EXPECTED / "image" / png).string());
        ASSERT_TRUE(want.ok) << png;
        const Written w = convert(CORPUS / "good" / gif, dir, true);
        ASSERT_FALSE(w.frames.empty()) << gif;
        EXPECT_EQ(int(want.width), w.width) << gif;
        EXPECT_EQ(visible(tooltest::rgbaPixels(want)), visible(w.frames[0])) << gif;
    }
}

// wuffs/NAME.NNNNNN.nie: the screen after frame NNNNNN (from 0) of
// wuffs-NAME.gif, B, G, R, A after a 16-byte header.
TEST(CoalesceCorpus, WuffsCanvases) {
    SKIP_WITHOUT_CORPUS();
    ScratchDir dir;
    size_t compared = 0;
    for (const auto &e : fs::directory_iterator(EXPECTED / "wuffs")) {
        if (e.path().extension() != ".nie") continue;
        const fs::path stem = e.path().stem(); // animated-red-blue.000001
        const size_t frame = std::stoul(stem.extension().string().substr(1));
        const Written w = convert(corpusGif("wuffs-" + stem.stem().string() + ".gif"), dir, true);
        ASSERT_LT(frame, w.frames.size()) << e.path().filename();
        std::vector<uint8_t> nie;
        putHeader(nie, 'E', w.width, w.height);
        for (size_t p = 0; p < w.frames[frame].size(); p += 4) {
            const uint8_t *px = &w.frames[frame][p];
            nie.insert(nie.end(), {px[2], px[1], px[0], px[3]});
        }
        EXPECT_EQ(nie, tooltest::readBytes(e.path().string())) << e.path().filename();
        ++compared;
    }
    EXPECT_GT(compared, 0u);
}

// ---------------------------------------------------------------------------
// gifrs/results.txt: CRC-32 of every frame rectangle in RGBA, frame after
// frame, the transparent index with alpha 0: what the raw PNGs hold with
// their tRNS.
TEST(CoalesceCorpus, GifrsChecksumsOfTheRawFramesWithTransparency) {
    SKIP_WITHOUT_CORPUS();
    ScratchDir dir;
    std::istringstream lines(textOf(EXPECTED / "gifrs" / "results.txt"));
    static const std::regex entry("tests/samples/(.+\\.gif): ([0-9]+)");
    size_t compared = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, entry)) continue;
        const std::string name = m[1].str();
        fs::path gif = CORPUS / "good" / ("gifrs-" + name);
        if (!fs::exists(gif)) gif = CORPUS / "good" / ("wuffs-" + name); // kept under Wuffs' name
        if (!fs::exists(gif)) continue; // not kept in the corpus
        const Written w = convert(gif, dir, false);
        uLong crc = crc32(0, nullptr, 0);
        for (const std::vector<uint8_t> &frame : w.frames) crc = crc32(crc, frame.data(), uInt(frame.size()));
        EXPECT_EQ(uint32_t(crc), uint32_t(std::stoul(m[2].str()))) << name;
        ++compared;
    }
    EXPECT_GE(compared, 8u);
}

} // namespace
