// Codes that no decoder accepts, inside data that is otherwise whole: the
// reader decodes them to wrong pixels and says nothing; qxgif runs the LZW
// unit over the frame's data itself and names the first such code, its
// frame and its row, while the rows stay as the reader delivers them. The
// same words from `info` and `convert`.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expected_outputs.h"
#include "tool/support/fixtures.h"
#include "tool/support/peer_tools.h"
#include "tool/support/png_read.h"
#include "tool/support/tool_run.h"

namespace fs = std::filesystem;
using tooltest::qxgif;
using tooltest::readPng;
using tooltest::ScratchDir;
using Codes = std::vector<uint32_t>;

namespace {

constexpr int WIDTH = 8, HEIGHT = 6, MIN_CODE_SIZE = 2; // 4 colours: clear 4, end 5, first entry 6
constexpr uint32_t CLEAR = 4, END = 5, FIRST_ENTRY = 6;

// A root code for each pixel from `from` up to `to`.
void roots(Codes &codes, const gifw::Bytes &pixels, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) codes.push_back(pixels[i]);
}

gifw::Bytes oneFrame(const Codes &codes, bool interlaced) {
    gifw::GifBuilder b;
    b.start(WIDTH, HEIGHT, gifw::testPalette(4));
    b.descriptor(0, 0, WIDTH, HEIGHT, interlaced ? gifw::INTERLACE_FLAG : 0);
    return b.imageData(MIN_CODE_SIZE, gifw::packCodes(codes, MIN_CODE_SIZE)).trailer().build();
}

// The lines qxgif says about `path` and its status: the same from info and
// from convert, or the test fails.
struct Said {
    int status = -1;
    std::vector<std::string> lines; // without the "qxgif: FILE: " prefix
};

Said sayAbout(const std::string &path, const std::string &outDir) {
    const tooltest::RunResult info = qxgif({"info", path});
    const tooltest::RunResult converted = qxgif({"convert", "-o", outDir, path});
    EXPECT_TRUE(info.exited && converted.exited);
    EXPECT_EQ(info.status, converted.status) << path;
    EXPECT_EQ(info.errLines(), converted.errLines()) << path;
    Said said;
    said.status = converted.status;
    const std::string prefix = "qxgif: " + path + ": ";
    for (const std::string &line : converted.errLines())
        said.lines.push_back(line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : line);
    return said;
}

// The first row at which two conversions of one frame differ; the height
// when none does.
uint32_t firstDifferentRow(const tooltest::PngContents &a, const tooltest::PngContents &b) {
    const size_t rowBytes = a.pixels.size() / std::max<uint32_t>(a.height, 1);
    for (uint32_t y = 0; y < a.height; ++y)
        if (!std::equal(a.pixels.begin() + long(y * rowBytes), a.pixels.begin() + long((y + 1) * rowBytes),
                        b.pixels.begin() + long(y * rowBytes)))
            return y;
    return a.height;
}

const std::regex BEYOND_MESSAGE("frame ([0-9]+)'s image data is damaged: a code beyond the table in row ([0-9]+).*");

// A 97 x 61 picture of 16 colours like ImageMagick's plasma, by the tests'
// own writer: smooth bands that give long strings and a full table.
gifw::Bytes ownPlasma() {
    gifw::Frame f;
    f.width = 97;
    f.height = 61;
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 97; ++x) f.pixels.push_back(uint8_t(((x * x + 3 * x * y) / 37 + y / 3) % 16));
    gifw::GifBuilder b;
    b.start(97, 61, gifw::testPalette(16));
    return b.frame(f).trailer().build();
}

// Where the image data of a one-frame file without extensions lies: after
// the descriptor and the minimum code size, up to the block terminator.
size_t dataStart(const gifw::Bytes &gif) {
    size_t at = 13 + ((gif[10] & 0x80) ? 3 * (size_t(2) << (gif[10] & 7)) : 0);
    while (gif[at] == 0x21) { // extensions, if the maker wrote any
        at += 2;
        while (gif[at] != 0) at += size_t(gif[at]) + 1;
        ++at;
    }
    return at + 10 + ((gif[at + 9] & 0x80) ? 3 * (size_t(2) << (gif[at + 9] & 7)) : 0) + 1;
}

} // namespace

// Hand-made codes whose fault lies at a known pixel: the frame and row are
// named, the rows before it are the picture's.
TEST(DamagedCodes, FaultIsNamedWithItsFrameAndRow) {
    const gifw::Bytes pixels = tooltest::patternPixels(WIDTH, HEIGHT, 4, 0);
    // After a clear and 32 roots the next entry is 37 and codes are 6 bits:
    // 63 is beyond the table, at pixel 32, the start of row 4.
    Codes beyond{CLEAR};
    roots(beyond, pixels, 0, 32);
    beyond.push_back(63);
    roots(beyond, pixels, 32, 48);
    beyond.push_back(END);
    // A clear, then a code at an entry where a root is due.
    Codes rootDue{CLEAR};
    roots(rootDue, pixels, 0, 32);
    rootDue.insert(rootDue.end(), {CLEAR, FIRST_ENTRY + 1, CLEAR});
    roots(rootDue, pixels, 32, 48);
    rootDue.push_back(END);
    // The end code after two rows, and the rest of the picture after it.
    Codes endThenData{CLEAR};
    roots(endThenData, pixels, 0, 16);
    endThenData.insert(endThenData.end(), {END, CLEAR});
    roots(endThenData, pixels, 16, 48);
    endThenData.push_back(END);
    struct Case {
        const char *name;
        Codes codes;
        bool interlaced;
        size_t wholeRows; // rows, in storage order, made of the picture's first pixels
        std::string message;
    };
    const Case cases[] = {
        {"beyond", beyond, false, 4, "frame 1's image data is damaged: a code beyond the table in row 4"},
        {"root due", rootDue, false, 4, "frame 1's image data is damaged: a code beyond the table in row 4"},
        // Storage rows 0, 4, 2, 1 are whole; the fifth stored is row 3, of pass 4.
        {"interlaced", beyond, true, 4, "frame 1's image data is damaged: a code beyond the table in row 3 (pass 4)"},
        {"end then data", endThenData, false, 2,
         "frame 1's image data is damaged: an end code in row 2, with data after it; rows from 3 on are missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        tooltest::writeBytes(dir / "bad.gif", oneFrame(c.codes, c.interlaced));
        const Said said = sayAbout(dir / "bad.gif", dir / "out");
        EXPECT_EQ(said.status, 1);
        EXPECT_EQ(said.lines, std::vector<std::string>{c.message});
        const tooltest::PngContents png = readPng(dir / "out/bad-001.png");
        ASSERT_TRUE(png.ok);
        const std::vector<int> order = c.interlaced ? gifw::interlacedRowOrder(HEIGHT) : std::vector<int>{0, 1, 2, 3, 4, 5};
        for (size_t k = 0; k < c.wholeRows; ++k) {
            const size_t y = size_t(order[k]);
            EXPECT_TRUE(std::equal(pixels.begin() + long(k * WIDTH), pixels.begin() + long((k + 1) * WIDTH),
                                   png.pixels.begin() + long(y * WIDTH)))
                << "row " << y;
        }
    }
}

// Data that is only cut short holds no bad code, wherever the cut falls:
// the last code, of which the file holds only some bits, is not judged.
// A cut at each of 120 bytes in a row meets codes of every width ending at
// every bit, and the start of the data its first codes.
TEST(DamagedCodes, CutAnywhereInTheDataIsNeverDamage) {
    const gifw::Bytes whole = ownPlasma();
    const size_t start = dataStart(whole), middle = (start + whole.size()) / 2;
    static const std::regex cut("frame 1 is cut short: (rows from [0-9]+ on are|row [0-9]+ is) missing");
    ScratchDir dir;
    std::vector<size_t> cuts;
    for (size_t n = start + 1; n < start + 20; ++n) cuts.push_back(n);
    for (size_t n = middle; n < middle + 120; ++n) cuts.push_back(n);
    for (size_t n : cuts) {
        tooltest::writeBytes(dir / "cut.gif", gifw::Bytes(whole.begin(), whole.begin() + long(n)));
        const tooltest::RunResult r = qxgif({"info", dir / "cut.gif"});
        const std::vector<std::string> lines = r.errLines();
        ASSERT_EQ(lines.size(), 1u) << "cut at " << n << ": " << r.err;
        const std::string said = lines[0].substr(("qxgif: " + (dir / "cut.gif") + ": ").size());
        EXPECT_TRUE(std::regex_match(said, cut)) << "cut at " << n << ": " << said;
    }
}

// Three changed bytes in the middle of a plasma's data, as a user met them:
// named, with the first row at or after the first wrong one.
TEST(DamagedCodes, ThreeChangedBytesInAPlasmaAreNamed) {
    ScratchDir dir;
    const bool magick = tooltest::installed(tooltest::IMAGEMAGICK) &&
                        tooltest::magick({"-seed", "1", "-size", "97x61", "plasma:", "-colors", "16", dir / "x.gif"});
    if (!magick) {
        std::printf("ImageMagick is not installed: the plasma is the tests' own\n");
        tooltest::writeBytes(dir / "x.gif", ownPlasma());
    }
    const gifw::Bytes whole = tooltest::readBytes(dir / "x.gif");
    gifw::Bytes damaged = whole;
    const size_t at = (dataStart(whole) + whole.size()) / 2;
    for (size_t k = 0; k < 3; ++k) damaged[at + k] = 0xFF; // all-ones codes: above any next entry of their width
    tooltest::writeBytes(dir / "damaged.gif", damaged);
    ASSERT_EQ(qxgif({"convert", "-o", dir / "whole", dir / "x.gif"}).status, 0);
    const Said said = sayAbout(dir / "damaged.gif", dir / "out");
    EXPECT_EQ(said.status, 1);
    ASSERT_EQ(said.lines.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(said.lines[0], m, BEYOND_MESSAGE)) << said.lines[0];
    EXPECT_EQ(m[1].str(), "1");
    const uint32_t named = uint32_t(std::stoul(m[2].str()));
    const uint32_t firstWrong = firstDifferentRow(readPng(dir / "whole/x-001.png"), readPng(dir / "out/damaged-001.png"));
    EXPECT_LE(firstWrong, named);
    EXPECT_LT(named, 61u);
    if (tooltest::havePillow()) {
        const std::vector<tooltest::PillowReading> pillow = tooltest::pillowRead({dir / "damaged.gif"});
        ASSERT_EQ(pillow.size(), 1u);
        EXPECT_NE(pillow[0].error.find("broken data stream"), std::string::npos) << pillow[0].error;
    }
}

// Changed bytes anywhere in an ImageMagick plasma's data: a code beyond the
// table is named where Pillow finds the data stream broken, and only there.
TEST(DamagedCodes, NamedWherePillowFindsTheStreamBroken) {
    SKIP_WITHOUT(tooltest::installed(tooltest::IMAGEMAGICK), "ImageMagick");
    SKIP_WITHOUT(tooltest::havePillow(), "Pillow for /usr/bin/python3");
    ScratchDir dir;
    ASSERT_TRUE(tooltest::magick({"-seed", "1", "-size", "97x61", "plasma:", "-colors", "16", dir / "x.gif"}));
    const gifw::Bytes whole = tooltest::readBytes(dir / "x.gif");
    ASSERT_EQ(qxgif({"convert", "-o", dir / "whole", dir / "x.gif"}).status, 0);
    const size_t start = dataStart(whole), span = whole.size() - 4 - start;
    std::vector<std::string> paths;
    uint32_t seed = 17;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < 40; ++i) {
        gifw::Bytes damaged = whole;
        const size_t at = start + next() % span;
        for (size_t k = 0; k < 3; ++k) damaged[at + k] = uint8_t(next());
        paths.push_back(dir / ("m" + std::to_string(i) + ".gif"));
        tooltest::writeBytes(paths.back(), damaged);
    }
    const std::vector<tooltest::PillowReading> pillow = tooltest::pillowRead(paths);
    ASSERT_EQ(pillow.size(), paths.size());
    int named = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i] + "; Pillow: " + pillow[i].error);
        const std::string out = dir / ("out" + std::to_string(i));
        const Said said = sayAbout(paths[i], out);
        std::smatch m;
        bool beyond = false;
        for (const std::string &line : said.lines) {
            if (!std::regex_match(line, m, BEYOND_MESSAGE)) continue;
            beyond = true;
            const uint32_t row = uint32_t(std::stoul(m[2].str()));
            EXPECT_LE(firstDifferentRow(readPng(dir / "whole/x-001.png"), readPng(out + "/m" + std::to_string(i) + "-001.png")),
                      row);
        }
        named += beyond ? 1 : 0;
        EXPECT_EQ(beyond, pillow[i].error.find("broken data stream") != std::string::npos);
        if (beyond) {
            EXPECT_EQ(said.status, 1);
        }
    }
    EXPECT_GT(named, 10); // the mutations do reach the codes
}

// The corpus' bad files whose notes name a code beyond the table (or a
// first code after a clear that is no root): each is named, in the frame
// the note gives, and no other file is.
TEST(DamagedCodes, CorpusFilesWithBadCodesAreNamed) {
    SKIP_WITHOUT_CORPUS();
    // The bad code comes after the frame's last pixel, where no decoder reads.
    const std::set<std::string> afterTheLastPixel = {"wuffs-art-pixel-data-too-much-bad-lzw.gif"};
    std::map<std::string, std::set<int>> noted; // file: frames, from 1
    std::istringstream manifest(expected_outputs::textOf(expected_outputs::CORPUS / "MANIFEST.tsv"));
    static const std::regex fault("frame ([0-9]+) LZW: (code [0-9]+ > next [0-9]+|first code after clear is [0-9]+ \\(not a literal\\))");
    for (std::string line; std::getline(manifest, line);) {
        if (line.compare(0, 4, "bad/") != 0) continue;
        const std::string file = line.substr(4, line.find('\t') - 4);
        for (std::sregex_iterator i(line.begin(), line.end(), fault), end; i != end; ++i)
            if (!afterTheLastPixel.count(file)) noted[file].insert(std::stoi((*i)[1].str()) + 1);
    }
    ASSERT_GE(noted.size(), 8u);
    std::map<std::string, std::set<int>> named;
    for (const auto &e : fs::directory_iterator(expected_outputs::CORPUS / "bad")) {
        const tooltest::RunResult r = qxgif({"info", e.path().string()});
        EXPECT_TRUE(r.exited) << e.path();
        for (const std::string &line : r.errLines()) {
            std::smatch m;
            const std::string said = line.substr(std::min(line.size(), ("qxgif: " + e.path().string() + ": ").size()));
            if (std::regex_match(said, m, BEYOND_MESSAGE)) named[e.path().filename().string()].insert(std::stoi(m[1].str()));
        }
    }
    for (const auto &[file, frames] : noted) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(named.count(file));
        // The notes list a file's first faults; every one of them is named.
        for (int frame : frames) EXPECT_TRUE(named[file].count(frame)) << "frame " << frame;
    }
    for (const auto &[file, frames] : named) EXPECT_TRUE(noted.count(file)) << file << " is named but not noted";
}
