// qxgif convert: the PNG frames hold what the reader delivered; --pad,
// --sheet and --jobs; refused files and failed writes.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "host.h"
#include "tool/support/fixtures.h"
#include "tool/support/png_read.h"
#include "tool/support/tool_run.h"

namespace fs = std::filesystem;
using tooltest::PngContents;
using tooltest::qxgif;
using tooltest::readPng;
using tooltest::ScratchDir;

namespace {

// Gives the full paths of the sample GIFs. The order in which a directory is iterated is
// unspecified, so the sort makes the command lines built from this list the same on every run.
std::vector<std::string> sampleFiles() {
    std::vector<std::string> files;
    for (const auto &entry : fs::directory_iterator(QXGIF_SAMPLES_DIR))
        if (entry.path().extension() == ".gif") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Numbers start at 1 and are padded to three digits: stem "depths" and number 2 give
// "depths-002.png". The name is formatted into 64 bytes, so a stem longer than 55 characters would
// lose its end.
std::string framePng(const std::string &dir, const std::string &stem, int number) {
    char name[64];
    std::snprintf(name, sizeof name, "%s-%03d.png", stem.c_str(), number);
    return (fs::path(dir) / name).string();
}

// The object palette as qxgif writes it: the entries beyond the frame's
// own, which the reader leaves unwritten, hold the checked services' fill
// there and zeros from qxgif's plain services.
std::vector<uint8_t> asQxgifWritesIt(std::vector<uint8_t> palette) {
    // Works back from the last whole RGB triple and stops at the first entry that is not entirely
    // fill, so fill-like bytes before a real colour are kept. With 12 bytes whose last two entries
    // are fill, end goes 12, 9, 6 and bytes 6 to 11 become zero. The end >= 3 test keeps the
    // iterators inside the vector and lets an empty palette through unchanged.
    size_t end = palette.size() - palette.size() % 3;
    while (end >= 3 && std::all_of(palette.begin() + std::ptrdiff_t(end - 3), palette.begin() + std::ptrdiff_t(end),
                                   [](uint8_t b) { return b == host::UNWRITTEN_PALETTE_BYTE; })) {
        std::fill_n(palette.begin() + std::ptrdiff_t(end - 3), 3, uint8_t(0));
        end -= 3;
    }
    return palette;
}

// The PNG holds the delivered frame: size, depth, the whole object palette
// and every pixel, each row where its row number put it.
void expectDelivered(const std::string &png, const host::DrivenFrame &frame) {
    // Names the PNG in every failure below. The ASSERT that follows leaves only this helper, so a
    // caller's loop still goes on to the remaining frames.
    SCOPED_TRACE(png);
    const PngContents c = readPng(png);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.colorType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(c.width, uint32_t(frame.width));
    EXPECT_EQ(c.height, uint32_t(frame.height));
    EXPECT_EQ(c.bitDepth, frame.bitsPerPixel);
    EXPECT_EQ(c.palette, asQxgifWritesIt(frame.palette));
    EXPECT_EQ(c.pixels, frame.pixels());
}

// Lists every entry whatever its extension, so a leftover temporary file or a stray output also
// shows up in the counts and name checks made from it.
std::vector<std::string> pngNames(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Each input is decoded twice, by the qxgif process and by host::drive inside the test, and the
// two results must agree. All outputs share one directory, so the inputs need distinct stems.
TEST(Convert, EveryFrameIsWhatTheReaderDelivered) {
    ScratchDir dir;
    const tooltest::Fixture fixture = tooltest::threeDepthsGif();
    tooltest::writeBytes(dir / "depths.gif", fixture.bytes);
    std::vector<std::string> files = sampleFiles();
    // Without this, an empty samples directory would go unnoticed and the test would pass on the
    // fixture alone.
    ASSERT_FALSE(files.empty());
    files.push_back(dir / "depths.gif");

    std::vector<std::string> arguments = {"convert", "--out", dir / "out"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const tooltest::RunResult r = qxgif(arguments);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, ""); // not a terminal: no progress line
    EXPECT_EQ(r.out, "");

    size_t expectedFiles = 0;
    for (const std::string &file : files) {
        const host::DriveResult driven = host::drive(host::readFile(file));
        ASSERT_TRUE(driven.opened) << file;
        ASSERT_FALSE(driven.frames.empty()) << file;
        for (const host::DrivenFrame &frame : driven.frames)
            expectDelivered(framePng(dir / "out", fs::path(file).stem().string(), frame.frameNumber), frame);
        // Summed over all inputs, so that the final count shows up any file beyond one PNG for
        // each delivered frame.
        expectedFiles += driven.frames.size();
    }
    EXPECT_EQ(pngNames(dir / "out").size(), expectedFiles); // and nothing else
}

// Compares with the data the fixture was built from instead of with host::drive, so an error that
// the reader makes in both places cannot hide here.
TEST(Convert, PixelsAndPalettesAreTheFilesOwn) {
    ScratchDir dir;
    const tooltest::Fixture fixture = tooltest::threeDepthsGif();
    const tooltest::RunResult r = tooltest::convertFixture(dir / "depths.gif", fixture.bytes);
    ASSERT_EQ(r.status, 0) << r.err;
    // Bits per pixel expected for each fixture frame, in frame order; a frame added to the fixture
    // needs an entry here, as the loop indexes this array by frame.
    const int depths[] = {1, 4, 8};
    for (size_t i = 0; i < fixture.frames.size(); ++i) {
        const tooltest::FixtureFrame &f = fixture.frames[i];
        const PngContents c = readPng(framePng(dir / "out", "depths", int(i) + 1));
        ASSERT_TRUE(c.ok) << i;
        EXPECT_EQ(c.width, f.frame.width) << i;
        EXPECT_EQ(c.height, f.frame.height) << i;
        EXPECT_EQ(c.bitDepth, depths[i]) << i;
        EXPECT_EQ(c.pixels, f.frame.pixels) << i;
        for (size_t e = 0; e < f.palette.size(); ++e) {
            // The PNG's table may be longer than the file's own, so only the file's entries are
            // compared. The last index read is 3 * size - 1, which this bound covers.
            ASSERT_GE(c.palette.size(), 3 * f.palette.size()) << i;
            EXPECT_EQ(c.palette[3 * e], f.palette[e].r) << i << " entry " << e;
            EXPECT_EQ(c.palette[3 * e + 1], f.palette[e].g) << i << " entry " << e;
            EXPECT_EQ(c.palette[3 * e + 2], f.palette[e].b) << i << " entry " << e;
        }
    }
}

TEST(Convert, PadGivesTwoColourFramesPaddedSizes) {
    ScratchDir dir;
    const tooltest::Fixture fixture = tooltest::threeDepthsGif();
    const tooltest::RunResult r = tooltest::convertFixture(dir / "depths.gif", fixture.bytes, {"--pad"});
    ASSERT_EQ(r.status, 0) << r.err;

    host::DriveOptions padded;
    // The reader must be driven with padding too, or it would deliver the first frame as 13 x 7
    // and the comparison with the padded PNG would fail.
    padded.padFlag = SRC_PAD_TO_BYTES;
    const host::DriveResult driven = host::drive(fixture.bytes, padded);
    ASSERT_EQ(driven.frames.size(), 3u);
    for (const host::DrivenFrame &frame : driven.frames)
        expectDelivered(framePng(dir / "out", "depths", frame.frameNumber), frame);

    // The 13 x 7 two-colour frame becomes 16 x 8; entry 0 is black, so the
    // pad pixels are index 1. The deeper frames keep their sizes.
    const PngContents c = readPng(framePng(dir / "out", "depths", 1));
    // These must stop the test on a mismatch, since the loops below take their bounds from the
    // PNG's size.
    ASSERT_EQ(c.width, 16u);
    ASSERT_EQ(c.height, 8u);
    const gifw::Bytes &source = fixture.frames[0].frame.pixels;
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.width; ++x) {
            // The source rows are 13 pixels apart and the PNG's 16: pixel (2, 1) is source[15] but
            // c.pixels[18]. The range test comes first, so the source is not read for pad pixels.
            const uint8_t expected = (x < 13 && y < 7) ? source[y * 13 + x] : 1;
            ASSERT_EQ(c.pixels[y * c.width + x], expected) << x << "," << y;
        }
    }
    // Neither 9 nor 3 is a multiple of 8, so padding wrongly applied to the deeper frames would
    // change these sizes.
    EXPECT_EQ(readPng(framePng(dir / "out", "depths", 2)).width, 9u);
    EXPECT_EQ(readPng(framePng(dir / "out", "depths", 3)).height, 3u);
}

// Checks the sheet in two passes: the first compares each frame's pixels and marks them as
// covered, the second requires grey at every pixel left unmarked.
TEST(Convert, SheetShowsEveryFrameWithItsOwnPalette) {
    ScratchDir dir;
    const tooltest::Fixture fixture = tooltest::threeDepthsGif();
    const tooltest::RunResult r = tooltest::convertFixture(dir / "depths.gif", fixture.bytes, {"--sheet"});
    ASSERT_EQ(r.status, 0) << r.err;
    const PngContents sheet = readPng(dir / "out/depths-sheet.png");
    ASSERT_TRUE(sheet.ok);
    EXPECT_EQ(sheet.colorType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(sheet.bitDepth, 8);

    // A near-square grid (2 x 2 for 3 frames) of cells as large as the
    // largest frame (13 x 7), 4 pixels apart and from the edges.
    constexpr uint32_t GAP = 4, CELL_W = 13, CELL_H = 7, COLUMNS = 2;
    // One gap follows each cell and one more precedes the first: 2 * 17 + 4 = 38 wide and 2 * 11 +
    // 4 = 26 high.
    ASSERT_EQ(sheet.width, COLUMNS * (CELL_W + GAP) + GAP);
    ASSERT_EQ(sheet.height, 2 * (CELL_H + GAP) + GAP);
    std::vector<bool> covered(size_t(sheet.width) * sheet.height, false);
    for (size_t k = 0; k < fixture.frames.size(); ++k) {
        const tooltest::FixtureFrame &f = fixture.frames[k];
        // Cells fill row by row: k = 1 starts at (21, 4) and k = 2, the first of the second row,
        // at (4, 15). A frame smaller than its cell sits in the cell's top left corner.
        const uint32_t x0 = GAP + uint32_t(k % COLUMNS) * (CELL_W + GAP);
        const uint32_t y0 = GAP + uint32_t(k / COLUMNS) * (CELL_H + GAP);
        for (uint32_t y = 0; y < f.frame.height; ++y) {
            for (uint32_t x = 0; x < f.frame.width; ++x) {
                // The colour is looked up in this frame's own palette; the same index may be
                // another colour in the next frame.
                const gifw::Rgb &want = f.palette[f.frame.pixels[y * f.frame.width + x]];
                const size_t at = size_t(y0 + y) * sheet.width + (x0 + x);
                covered[at] = true;
                ASSERT_EQ(sheet.pixels[3 * at], want.r) << "frame " << k + 1 << " at " << x << "," << y;
                ASSERT_EQ(sheet.pixels[3 * at + 1], want.g) << "frame " << k + 1 << " at " << x << "," << y;
                ASSERT_EQ(sheet.pixels[3 * at + 2], want.b) << "frame " << k + 1 << " at " << x << "," << y;
            }
        }
    }
    // Everywhere else: the sheet's grey.
    for (size_t at = 0; at < covered.size(); ++at) {
        // What remains is the gaps, the border, the part of a cell beyond a smaller frame, and the
        // whole fourth cell, which has no frame.
        if (covered[at]) continue;
        ASSERT_EQ(sheet.pixels[3 * at], 0x80) << at;
        ASSERT_EQ(sheet.pixels[3 * at + 1], 0x80) << at;
        ASSERT_EQ(sheet.pixels[3 * at + 2], 0x80) << at;
    }
}

// The run with one job is the reference for the run with eight. The maps are keyed by file name,
// so a missing, extra or renamed output fails as well as a changed byte.
TEST(Convert, ParallelJobsWriteTheSameFiles) {
    ScratchDir dir;
    tooltest::writeBytes(dir / "depths.gif", tooltest::threeDepthsGif().bytes);
    std::vector<std::string> files = sampleFiles();
    files.push_back(dir / "depths.gif");
    std::map<std::string, std::vector<uint8_t>> outputs[2];
    const char *jobs[] = {"1", "8"};
    for (int i = 0; i < 2; ++i) {
        const std::string out = dir / ("out" + std::to_string(i));
        std::vector<std::string> arguments = {"convert", "--sheet", "--jobs", jobs[i], "--out", out};
        arguments.insert(arguments.end(), files.begin(), files.end());
        const tooltest::RunResult r = qxgif(arguments);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string &name : pngNames(out)) outputs[i][name] = tooltest::readBytes(out + "/" + name);
    }
    // Two empty maps would compare equal, so the outputs must be shown to exist first.
    EXPECT_FALSE(outputs[0].empty());
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

TEST(Convert, RefusedFilesAreNamedAndTheOthersStillConvert) {
    ScratchDir dir;
    const gifw::Bytes good = tooltest::threeDepthsGif().bytes;
    tooltest::writeBytes(dir / "first.gif", good);
    tooltest::writeBytes(dir / "last.gif", good);
    tooltest::writeBytes(dir / "text.gif", {'h', 'e', 'l', 'l', 'o', '\n'});
    // The signature and the screen's width only; the rest of the screen descriptor is absent.
    tooltest::writeBytes(dir / "short.gif", {'G', 'I', 'F', '8', '9', 'a', 4, 0});
    // A screen and its table, then the trailer: a GIF without a frame.
    tooltest::writeBytes(dir / "empty.gif", gifw::GifBuilder().start(4, 4, gifw::testPalette(4)).trailer().build());
    // A screen announcing 256 colours, then ten bytes of them.
    gifw::Bytes cut = gifw::GifBuilder().header().screen(4, 4, 0x80 | 7).build();
    // 0x80 announces a table and the low bits 7 give 2^(7+1) = 256 entries, 768 bytes. Ten bytes
    // hold three entries and a single byte of the fourth.
    cut.resize(cut.size() + 10, 0x11);
    tooltest::writeBytes(dir / "cut.gif", cut);
    fs::create_directories(dir / "folder.gif");

    struct Case {
        const char *file;
        const char *message; // empty: converts
    };
    // In command line order, with a good file at each end, so "last" shows that conversion goes on
    // after every kind of refusal. missing.gif is deliberately never created.
    const Case cases[] = {
        {"first.gif", ""},
        {"text.gif", "not a GIF picture"},
        {"short.gif", "not a GIF picture"},
        {"empty.gif", "no frame found"},
        {"cut.gif", "colour table cut short"},
        {"missing.gif", "No such file or directory"},
        {"folder.gif", "Is a directory"},
        {"last.gif", ""},
    };
    std::vector<std::string> arguments = {"convert", "--jobs", "1", "--out", dir / "out"};
    std::vector<std::string> expectedLines;
    for (const Case &c : cases) {
        arguments.push_back(dir / c.file);
        // Gathered in argument order, which the comparison of errLines() below also requires.
        if (*c.message != '\0') expectedLines.push_back("qxgif: " + (dir / c.file) + ": " + c.message);
    }
    const tooltest::RunResult r = qxgif(arguments);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errLines(), expectedLines);
    for (const char *stem : {"first", "last"})
        for (int frame = 1; frame <= 3; ++frame) EXPECT_TRUE(readPng(framePng(dir / "out", stem, frame)).ok) << stem;
    // Two good files of three frames each; the refused ones must leave nothing behind.
    EXPECT_EQ(pngNames(dir / "out").size(), 6u);
}

TEST(Convert, UnwritableOutputIsNamedAndTheOthersStillConvert) {
    ScratchDir dir;
    const gifw::Bytes good = tooltest::threeDepthsGif().bytes;
    tooltest::writeBytes(dir / "blocked.gif", good);
    // A non-empty directory where the second frame's PNG would go.
    fs::create_directories(dir / "out/blocked-002.png/keep");
    tooltest::writeBytes(dir / "free.gif", good);
    const tooltest::RunResult r =
        qxgif({"convert", "--jobs", "1", "--out", dir / "out", dir / "blocked.gif", dir / "free.gif"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    // Exactly one line for the whole run: the blocked file is reported once and free.gif not at
    // all.
    EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: " + (dir / "blocked.gif") + ": cannot write " +
                                                     (dir / "out/blocked-002.png") + ": Is a directory"});
    EXPECT_TRUE(readPng(dir / "out/blocked-001.png").ok); // written before the failure, kept
    for (int frame = 1; frame <= 3; ++frame) EXPECT_TRUE(readPng(framePng(dir / "out", "free", frame)).ok);
    for (const std::string &name : pngNames(dir / "out")) EXPECT_EQ(name.find(".part"), std::string::npos) << name;

    // An output directory that cannot be made: every file is refused.
    tooltest::writeBytes(dir / "plain", {1});
    // The output path names an existing regular file, so no directory can be made there although
    // the input itself is good.
    const tooltest::RunResult file = qxgif({"convert", "--out", dir / "plain", dir / "free.gif"});
    EXPECT_EQ(file.status, 1);
    ASSERT_EQ(file.errLines().size(), 1u);
    // rfind with position 0 matches only at the start of the line, which leaves the system's
    // reason after the path unchecked.
    EXPECT_EQ(file.errLines()[0].rfind("qxgif: cannot write " + (dir / "plain"), 0), 0u) << file.err;
}

TEST(Convert, FilesWithOneStemDoNotOverwriteEachOther) {
    ScratchDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    const tooltest::Fixture fixture = tooltest::threeDepthsGif();
    tooltest::writeBytes(dir / "a/same.gif", fixture.bytes);
    // Different content from a/same.gif, so an overwritten output would not match the first file's
    // frame below.
    tooltest::writeBytes(dir / "b/same.gif", tooltest::readBytes(QXGIF_SAMPLES_DIR "/two_colour.gif"));
    const tooltest::RunResult r = qxgif({"convert", "--out", dir / "out", dir / "a/same.gif", dir / "b/same.gif"});
    EXPECT_EQ(r.status, 1);
    // Both inputs map to same-001.png and so on; the one named first on the command line keeps the
    // names, and the later one is refused by its full path.
    EXPECT_EQ(r.errLines(), std::vector<std::string>{"qxgif: " + (dir / "b/same.gif") + ": same output names as " +
                                                     (dir / "a/same.gif") + "; not converted"});
    const host::DriveResult first = host::drive(fixture.bytes);
    expectDelivered(dir / "out/same-001.png", first.frames[0]);
}
