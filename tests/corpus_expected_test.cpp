// The expected outputs that other decoders' test suites ship with their
// files (../shared/corpus/expected/), checked against what the reader
// delivers, in every form that palette indexes per frame can be turned into:
// raw indexes, RGBA of frame rectangles and their CRC-32, frames painted over
// the screen in order. The reader neither composites nor applies
// transparency or disposal; where an expected output needs more than
// painting frames in order with their transparent index, it is listed with
// its reason and not compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host.h"
#include "support/expected_outputs.h"
#include "support/frame_rendering.h"
#include "support/gif_controls.h"

namespace {

namespace fs = std::filesystem;

using expected_outputs::CORPUS;
using expected_outputs::EXPECTED;
using expected_outputs::textOf;

std::vector<uint8_t> bytesOf(const fs::path &path) { return host::readFile(path.string()); }

std::vector<fs::path> filesIn(const fs::path &dir, const std::string &extension) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().extension() == extension) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// good/ or bad/, wherever the file is.
fs::path corpusGif(const std::string &name) {
    const fs::path good = CORPUS / "good" / name;
    std::error_code ec;
    return fs::exists(good, ec) ? good : CORPUS / "bad" / name;
}

struct Decoded {
    std::vector<uint8_t> bytes;
    host::DriveResult result;
    gifc::FileControls controls;
    int transparentOf(size_t frame) const {
        return frame < controls.images.size() ? controls.images[frame].transparent : gifc::NO_TRANSPARENCY;
    }
};

Decoded decode(const fs::path &gif) {
    Decoded d;
    d.bytes = bytesOf(gif);
    d.result = host::drive(d.bytes);
    d.controls = gifc::readControls(d.bytes);
    return d;
}

uint32_t readLE32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// ---------------------------------------------------------------------------
// What is not compared, and why. Every file under expected/ is either read by
// one of the tests below or matched here (ExpectedOutputsAreAllAccountedFor).

struct NotCompared {
    const char *pattern; // regular expression over the path below expected/
    const char *reason;
};
const NotCompared NOT_COMPARED[] = {
    {"wuffs/nia-checksums-gif\\.tsv",
     "CRC of Wuffs' NIA stream: canvases composited with disposal, framed with each frame's duration; the reader "
     "delivers neither"},
    {"pygif/.*\\.png", "PNG twins of the .rgba files, which are compared"},
    {"image/.*\\.png", "image-rs renders the first frame with transparency over a transparent screen, as PNG; the "
                       "same files are compared with giflib frame by frame"},
    {"peterdn/.*\\.png", "ImageMagick renderings with disposal; the same files are compared with giflib"},
    {"go/.*\\.png", "Go compares its decoder with these within a tolerance: not exact"},
    {"its/GIFTestSuite\\.md", "notes on what is wrong in each bad/its-* file, not an output"},
    {"pygif/README\\.md", "describes the .conf format"},
};

// ---------------------------------------------------------------------------
// wuffs/*.indexes: palette indexes of one frame, row by row; *.palette:
// 256 entries of B, G, R, A.

struct IndexesTarget {
    std::string gif;
    size_t frame = 0; // from 0
};

// muybridge-frame-NNN.indexes is frame NNN of wuffs-muybridge.gif; X.indexes
// is the single frame of wuffs-X.gif.
IndexesTarget indexesTarget(const std::string &stem) {
    static const std::regex frameName("(.*)-frame-([0-9]+)");
    std::smatch m;
    if (std::regex_match(stem, m, frameName)) return {"wuffs-" + m[1].str() + ".gif", size_t(std::stoul(m[2].str()))};
    return {"wuffs-" + stem + ".gif", 0};
}

void expectWuffsIndexes(const fs::path &path) {
    const IndexesTarget target = indexesTarget(path.stem().string());
    const Decoded d = decode(corpusGif(target.gif));
    ASSERT_LT(target.frame, d.result.frames.size());
    const host::DrivenFrame &f = d.result.frames[target.frame];
    EXPECT_EQ(render::frameIndexes(f), bytesOf(path));

    const fs::path palettePath = fs::path(path).replace_extension(".palette");
    if (!fs::exists(palettePath)) return;
    const std::vector<uint8_t> bgra = bytesOf(palettePath);
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) rgb.insert(rgb.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
    EXPECT_EQ(f.palette, rgb) << palettePath.filename();
}

TEST(CorpusExpectedOutputs, WuffsIndexesAreTheFramesPixels) {
    SKIP_WITHOUT_CORPUS();
    const std::vector<fs::path> files = filesIn(EXPECTED / "wuffs", ".indexes");
    ASSERT_FALSE(files.empty());
    for (const fs::path &path : files) {
        SCOPED_TRACE(path.filename().string());
        expectWuffsIndexes(path);
    }
}

// wuffs/*.NNNNNN.nie: the screen after frame NNNNNN, B, G, R, A, frames
// painted in order with their transparent index over a transparent screen.
void expectWuffsCanvas(const fs::path &path) {
    constexpr size_t NIE_HEADER_BYTES = 16;
    const fs::path stem = path.stem(); // animated-red-blue.000001
    const size_t frame = std::stoul(stem.extension().string().substr(1));
    const Decoded d = decode(corpusGif("wuffs-" + stem.stem().string() + ".gif"));
    const std::vector<uint8_t> nie = bytesOf(path);
    ASSERT_GE(nie.size(), NIE_HEADER_BYTES);
    ASSERT_LT(frame, d.result.frames.size());
    render::RgbaScreen screen(int(readLE32(nie, 8)), int(readLE32(nie, 12)));
    for (size_t k = 0; k <= frame; ++k) render::paintRgba(screen, d.result.frames[k], d.transparentOf(k));
    std::vector<uint8_t> bgra = screen.rgba;
    for (size_t i = 0; i < bgra.size(); i += render::RGBA_BYTES) std::swap(bgra[i], bgra[i + 2]);
    EXPECT_TRUE(std::equal(bgra.begin(), bgra.end(), nie.begin() + NIE_HEADER_BYTES, nie.end()));
}

TEST(CorpusExpectedOutputs, WuffsCanvasesArePaintedFrames) {
    SKIP_WITHOUT_CORPUS();
    const std::vector<fs::path> files = filesIn(EXPECTED / "wuffs", ".nie");
    ASSERT_FALSE(files.empty());
    for (const fs::path &path : files) {
        SCOPED_TRACE(path.filename().string());
        expectWuffsCanvas(path);
    }
}

// ---------------------------------------------------------------------------
// gifrs/results.txt: CRC-32 of every frame rectangle as RGBA, in order; the
// transparent index keeps its colour with alpha 0.

// Entries whose file the corpus keeps under another name, or not at all.
const std::map<std::string, std::string> GIFRS_RENAMED = {
    {"gifplayer-muybridge.gif", "wuffs-gifplayer-muybridge.gif"},
};
const std::map<std::string, std::string> GIFRS_NOT_IN_CORPUS = {
    {"anim-gr.gif", "not kept in the corpus"},
    {"beacon.gif", "not kept; its checksum is shared by beacon_icc and beacon_xmp, which are compared"},
    {"2x2.gif", "not kept in the corpus"},
};

TEST(CorpusExpectedOutputs, GifrsChecksumsOfFrameRgba) {
    SKIP_WITHOUT_CORPUS();
    std::istringstream lines(textOf(EXPECTED / "gifrs" / "results.txt"));
    static const std::regex entry("tests/samples/(.+\\.gif): ([0-9]+)");
    std::string line;
    int compared = 0;
    std::map<std::string, std::string> absent;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, entry)) continue;
        const std::string name = m[1].str();
        const auto renamed = GIFRS_RENAMED.find(name);
        const fs::path gif = CORPUS / "good" / (renamed != GIFRS_RENAMED.end() ? renamed->second : "gifrs-" + name);
        if (!fs::exists(gif)) {
            absent[name] = "";
            continue;
        }
        SCOPED_TRACE(name);
        const Decoded d = decode(gif);
        uint32_t crc = 0;
        for (size_t k = 0; k < d.result.frames.size(); ++k) {
            const std::vector<uint8_t> rgba = render::frameRgba(d.result.frames[k], d.transparentOf(k));
            crc = render::crc32(rgba.data(), rgba.size(), crc);
        }
        EXPECT_EQ(crc, uint32_t(std::stoul(m[2].str())));
        ++compared;
    }
    EXPECT_GT(compared, 0);
    for (const auto &[name, reason] : GIFRS_NOT_IN_CORPUS) {
        SCOPED_TRACE(name);
        EXPECT_EQ(absent.count(name), 1u) << "in the corpus now";
    }
    EXPECT_EQ(absent.size(), GIFRS_NOT_IN_CORPUS.size());
}

// ---------------------------------------------------------------------------
// giflib/X.rgb: the screen filled with the background index, every image
// painted over it in order without transparency, through the last image's
// palette. X.map: the global colour table, "index r g b" per line. X.dmp:
// the block structure as text; the screen and image geometry are compared.

std::vector<uint8_t> mapEntries(const std::string &text) {
    std::istringstream in(text);
    std::vector<uint8_t> rgb;
    int index = 0, r = 0, g = 0, b = 0;
    while (in >> index >> r >> g >> b) rgb.insert(rgb.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
    return rgb;
}

void expectGiflibOutputs(const fs::path &path) {
    const std::string stem = path.stem().string();
    const Decoded d = decode(CORPUS / "good" / ("giflib-" + stem + ".gif"));
    ASSERT_TRUE(d.result.opened);
    ASSERT_FALSE(d.result.frames.empty());
    const SrcInfo &info = d.result.info;

    const render::IndexScreen screen =
        render::paintIndexes(info.screenWidth, info.screenHeight, uint8_t(d.controls.background), d.result.frames);
    EXPECT_EQ(render::screenRgb(screen, d.result.frames.back().palette), bytesOf(path));

    ASSERT_FALSE(d.controls.images.empty() || d.controls.images[0].localTable);
    const std::vector<uint8_t> map = mapEntries(textOf(fs::path(path).replace_extension(".map")));
    const std::vector<uint8_t> &palette = d.result.frames[0].palette;
    EXPECT_TRUE(map.size() <= palette.size() && std::equal(map.begin(), map.end(), palette.begin()));

    const std::string dump = textOf(fs::path(path).replace_extension(".dmp"));
    static const std::regex screenLine("Screen Size - Width = ([0-9]+), Height = ([0-9]+)");
    static const std::regex imageLine(
        "Image Size - Left = ([0-9]+), Top = ([0-9]+), Width = ([0-9]+), Height = ([0-9]+)\\.\\s*Image is "
        "(Non )?Interlaced");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(dump, m, screenLine));
    EXPECT_EQ(info.screenWidth, std::stoi(m[1].str()));
    EXPECT_EQ(info.screenHeight, std::stoi(m[2].str()));
    size_t k = 0;
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), imageLine); it != std::sregex_iterator(); ++it, ++k) {
        SCOPED_TRACE(testing::Message() << "image " << k + 1);
        ASSERT_LT(k, d.result.frames.size());
        const host::DrivenFrame &f = d.result.frames[k];
        const std::smatch &im = *it;
        EXPECT_EQ(f.left, std::stoi(im[1].str()));
        EXPECT_EQ(f.top, std::stoi(im[2].str()));
        EXPECT_EQ(render::frameWidth(f), std::stoi(im[3].str()));
        EXPECT_EQ(render::frameHeight(f), std::stoi(im[4].str()));
        EXPECT_EQ(f.layout == 2, !im[5].matched);
    }
    EXPECT_EQ(k, d.result.frames.size());
}

TEST(CorpusExpectedOutputs, GiflibScreensMapsAndDumps) {
    SKIP_WITHOUT_CORPUS();
    const std::vector<fs::path> files = filesIn(EXPECTED / "giflib", ".rgb");
    ASSERT_FALSE(files.empty());
    for (const fs::path &path : files) {
        SCOPED_TRACE(path.filename().string());
        expectGiflibOutputs(path);
    }
}

// ---------------------------------------------------------------------------
// pygif/*.conf: screen size and the frames shown, each the whole screen as
// RGBA, from a transparent screen with the images painted in order with
// their transparent index. Images shown without a delay between them make
// one frame, so with fewer frames than images only the last is compared.

struct PygifConf {
    std::string input;
    int width = 0, height = 0;
    std::vector<std::string> framePixels; // .rgba file of each frame, in order
};

PygifConf parseConf(const std::string &text) {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::istringstream in(text);
    std::string line, section;
    static const std::regex header("\\[(.+)\\]");
    static const std::regex keyValue("([a-z-]+) = ?(.*)");
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, header))
            section = m[1].str();
        else if (std::regex_match(line, m, keyValue))
            sections[section][m[1].str()] = m[2].str();
    }
    PygifConf c;
    auto &config = sections["config"];
    c.input = config["input"];
    c.width = std::atoi(config["width"].c_str());
    c.height = std::atoi(config["height"].c_str());
    std::istringstream frames(config["frames"]);
    std::string name;
    while (std::getline(frames, name, ',')) {
        if (!name.empty()) c.framePixels.push_back(sections[name]["pixels"]);
    }
    return c;
}

// Where the reader parts from pygif, with what it does instead; `opens`
// says whether it opens the file, and is checked.
struct PygifException {
    bool opens;
    const char *reason;
};
// Files the suite expects a decoder to refuse (no frame listed).
const std::map<std::string, PygifException> PYGIF_EXPECTS_REFUSAL = {
    {"invalid-code", {true, "a code beyond the table: decoded as a code not yet in it"}},
    {"invalid-colors", {true, "pixel values beyond the palette: masked to it (decision 8)"}},
    {"max-size", {false, "a 65535 x 65535 screen without an image: no frame, refused at the start"}},
    {"overflow-codes", {true, "minimum code size 12: the frame's data is taken as ended (decision 1)"}},
    {"overflow-codes-max", {true, "minimum code size 255: the frame's data is taken as ended (decision 1)"}},
    {"plain-text",
     {true, "the suite leaves plain-text rendering open; the reader skips the extension and delivers the image"}},
    {"zero-size", {false, "a 0 x 0 screen without an image: no frame, refused at the start"}},
};
// Files whose frames do not come from painting the reader's images in order.
const std::map<std::string, PygifException> PYGIF_NOT_COMPARED = {
    {"dispose-restore-previous", {true, "needs disposal (restore previous)"}},
    {"no-data", {false, "no image at all: the reader refuses the file at the start; pygif shows the empty screen"}},
    {"image-zero-height",
     {false, "the file ends inside the local colour table its descriptor announces, before any "
             "image data: the frame index refuses it; pygif shows the empty screen"}},
    {"image-zero-width",
     {false, "the file ends right after the minimum code size, before any sub-block: the frame "
             "index refuses it; pygif shows the empty screen"}},
};

void expectPygifFrames(const fs::path &path) {
    const std::string stem = path.stem().string();
    const PygifConf conf = parseConf(textOf(path));
    const Decoded d = decode(corpusGif("pygif-" + conf.input));
    EXPECT_EQ(conf.framePixels.empty(), PYGIF_EXPECTS_REFUSAL.count(stem) == 1);
    const auto refusal = PYGIF_EXPECTS_REFUSAL.find(stem);
    const auto skipped = PYGIF_NOT_COMPARED.find(stem);
    if (refusal != PYGIF_EXPECTS_REFUSAL.end() || skipped != PYGIF_NOT_COMPARED.end()) {
        const PygifException &e = refusal != PYGIF_EXPECTS_REFUSAL.end() ? refusal->second : skipped->second;
        EXPECT_EQ(d.result.opened, e.opens) << e.reason;
        return;
    }
    ASSERT_TRUE(d.result.opened);
    EXPECT_EQ(d.result.info.screenWidth, conf.width);
    EXPECT_EQ(d.result.info.screenHeight, conf.height);
    const std::vector<host::DrivenFrame> &frames = d.result.frames;
    ASSERT_GE(frames.size(), conf.framePixels.size());
    const bool everyImage = frames.size() == conf.framePixels.size();
    render::RgbaScreen screen(conf.width, conf.height);
    for (size_t k = 0; k < frames.size(); ++k) {
        render::paintRgba(screen, frames[k], d.transparentOf(k));
        const bool last = k + 1 == frames.size();
        if (!everyImage && !last) continue;
        const std::string &pixels = conf.framePixels[everyImage ? k : conf.framePixels.size() - 1];
        EXPECT_EQ(screen.rgba, bytesOf(EXPECTED / "pygif" / pixels)) << "after image " << k + 1;
    }
}

TEST(CorpusExpectedOutputs, PygifScreensAndFrames) {
    SKIP_WITHOUT_CORPUS();
    const std::vector<fs::path> confs = filesIn(EXPECTED / "pygif", ".conf");
    ASSERT_FALSE(confs.empty());
    for (const fs::path &path : confs) {
        SCOPED_TRACE(path.filename().string());
        expectPygifFrames(path);
    }
}

// ---------------------------------------------------------------------------

TEST(CorpusExpectedOutputs, ExpectedOutputsAreAllAccountedFor) {
    SKIP_WITHOUT_CORPUS();
    static const std::regex compared(
        "wuffs/.*\\.(indexes|palette|nie)|gifrs/results\\.txt|giflib/.*\\.(rgb|map|dmp)|pygif/.*\\.(conf|rgba)");
    for (const auto &e : fs::recursive_directory_iterator(EXPECTED)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = e.path().lexically_relative(EXPECTED).generic_string();
        int matches = std::regex_match(rel, compared) ? 1 : 0;
        for (const NotCompared &n : NOT_COMPARED) matches += std::regex_match(rel, std::regex(n.pattern)) ? 1 : 0;
        EXPECT_EQ(matches, 1) << rel << ": compared by a test here, or listed with its reason";
    }
}

} // namespace
