// The fuzzer's seeds: the writer's fixtures and the corpus files, each
// behind option bytes.
#include "seed_inputs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "fuzz_input.h"
#include "host.h"
#include "short_codes_check.h"
#include "gif_writer.h"
#include "tool/support/fixtures.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;
using gifw::Bytes;

// Seeds longer than the fuzzer's -max_len are cut there anyway; cutting
// them here keeps the seed directory small.
constexpr size_t MAX_SEED_BYTES = 65536 - OPTION_BYTES;
constexpr const char *CORPUS_FOLDERS[] = {"good", "bad"};
constexpr size_t LOOPING_CODES = 2000;

// Pixel i is (7i + i/13) mod modulo, so each value can index a table of modulo colours (1 to 256).
// The i/13 term shifts the run every 13 pixels: with modulo 4, pixel 13 is 92 mod 4 = 0, where 7i
// alone would give 3.
Bytes pattern(size_t count, int modulo) {
    Bytes pixels(count);
    for (size_t i = 0; i < count; ++i) pixels[i] = uint8_t((i * 7 + i / 13) % size_t(modulo));
    return pixels;
}

gifw::Frame frameOf(uint16_t width, uint16_t height, int colours) {
    gifw::Frame f;
    f.width = width;
    f.height = height;
    f.pixels = pattern(size_t(width) * height, colours);
    return f;
}

struct Fixture {
    std::string name;
    Bytes gif;
};

std::vector<Fixture> writerFixtures() {
    using gifw::GifBuilder;
    std::vector<Fixture> out;

    gifw::Frame bilevel = frameOf(9, 10, 2);
    bilevel.interlaced = true;
    out.push_back(
        {"bilevel-interlaced", GifBuilder().start(9, 10, gifw::testPalette(2)).frame(bilevel).trailer().build()});

    gifw::Frame local = frameOf(5, 3, 8);
    local.localTable = gifw::testPalette(8);
    out.push_back({"local-table-4bit", GifBuilder().start(5, 3, {}).frame(local).trailer().build()});

    GifBuilder animation;
    animation.start(16, 16, gifw::testPalette(256));
    animation.extension(0xFF, {Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, Bytes{1, 0, 0}});
    for (int k = 0; k < 3; ++k) {
        gifw::Frame f = frameOf(uint16_t(8 + 4 * k), uint16_t(6 + k), 256);
        f.left = uint16_t(k);
        f.top = uint16_t(2 * k);
        if (k == 1) f.localTable = gifw::testPalette(16);
        animation.graphicControl(10, k).comment("frame").frame(f);
    }
    out.push_back({"animation-3-frames", animation.trailer().build()});

    GifBuilder ramp;
    ramp.header().screen(6, 4, 0x02);
    out.push_back({"grey-ramp", ramp.frame(frameOf(6, 4, 8)).trailer().build()});

    gifw::Frame early = frameOf(40, 6, 256);
    early.pixels.resize(100);
    out.push_back({"early-end-code", GifBuilder().start(40, 6, gifw::testPalette(256)).frame(early).trailer().build()});

    gifw::Frame noEnd = frameOf(12, 5, 4);
    noEnd.lzw.endCode = false;
    noEnd.lzw.leadingClear = false;
    out.push_back({"no-clear-no-end", GifBuilder().start(12, 5, gifw::testPalette(4)).frame(noEnd).trailer().build()});

    gifw::Frame deferred = frameOf(200, 60, 256);
    deferred.lzw.clearWhenFull = false;
    out.push_back(
        {"deferred-clear", GifBuilder().start(200, 60, gifw::testPalette(256)).frame(deferred).trailer().build()});

    gifw::Frame wide = frameOf(5200, 2, 4);
    wide.blockSize = 100;
    out.push_back(
        {"wider-than-accumulator", GifBuilder().start(5200, 2, gifw::testPalette(4)).frame(wide).trailer().build()});

    for (int minCodeSize : {1, 11, 12}) {
        gifw::Frame f = frameOf(4, 4, 2);
        f.minCodeSize = minCodeSize;
        out.push_back({"min-code-size-" + std::to_string(minCodeSize),
                       GifBuilder().start(4, 4, gifw::testPalette(2)).frame(f).trailer().build()});
    }

    // Code size 1 whose data ends, at the reader's widths, a pixel short of
    // the row, which giflib completes at its own: the reader leaves the row
    // where the two part unwritten.
    const std::vector<uint32_t> shortRow = {2, 2, 2, 2, 0, 2, 2, 2};
    out.push_back({"min-code-size-1-short-row", GifBuilder()
                                                    .start(2, 1, gifw::testPalette(256))
                                                    .descriptor(0, 0, 2, 1, 0)
                                                    .imageData(1, gifw::packCodes(shortRow, 1))
                                                    .trailer()
                                                    .build()});

    GifBuilder empty;
    empty.start(3, 3, gifw::testPalette(4)).descriptor(0, 0, 0, 3, 0).imageData(2, {}).descriptor(0, 0, 3, 0, 0);
    out.push_back({"zero-width-and-height", empty.imageData(2, {}).trailer().build()});

    Bytes cut = GifBuilder().start(30, 30, gifw::testPalette(16)).frame(frameOf(30, 30, 16)).build();
    cut.resize(cut.size() * 2 / 3);
    out.push_back({"cut-in-data", cut});

    // A screen of no pixels, grown to its frame by --coalesce and --to; and
    // a screen of 128 million pixels for one pixel, held only within
    // --max-memory.
    out.push_back({"zero-screen-one-pixel", GifBuilder().start(0, 0, gifw::testPalette(2)).frame(frameOf(1, 1, 2)).trailer().build()});
    out.push_back({"wide-screen-one-pixel", GifBuilder().start(16000, 8000, gifw::testPalette(2)).frame(frameOf(1, 1, 2)).trailer().build()});

    // Entry 7 made its own prefix, then codes that walk that loop to the
    // decoder's bound: strings dropped whole, one after another.
    std::vector<uint32_t> looping = {4, 0, 7, 7};
    looping.insert(looping.end(), LOOPING_CODES, 7);
    looping.push_back(5);
    out.push_back({"looping-codes", GifBuilder()
                                        .start(20, 20, gifw::testPalette(4))
                                        .descriptor(0, 0, 20, 20, 0)
                                        .imageData(2, gifw::packCodes(looping, 2))
                                        .trailer()
                                        .build()});

    // Frame 3's sub-blocks made to run on over the frames after it, past
    // the end of the file: the tool's repair of the chain and its search
    // for a clean block after the codes.
    tooltest::EightFrames runOn = tooltest::eightFrames();
    if (tooltest::enlargeUntil(runOn.bytes, runOn.lastSizeByte[2], tooltest::runsPastTheEnd))
        out.push_back({"run-on-chain", runOn.bytes});
    return out;
}

// A few choices besides the defaults, varied by seed number.
std::vector<HostChoices> choicesFor(size_t seed) {
    std::vector<HostChoices> all(2);
    HostChoices &varied = all[1];
    varied.padFlag = 1;
    varied.viaHeaderWords = seed % 2 == 1;
    varied.selectFrame = int32_t(seed % 4) - 1; // -1, 0, 1, 2
    varied.selectDuringImage = uint32_t(seed % 3);
    varied.rowsBeforeSelect = uint32_t(seed % 5);
    if (seed % 3 == 0) varied.serviceFaults.failAllocation = int64_t(seed % 11) + 1;
    if (seed % 4 == 1) varied.streamFaults.cutAfter = int64_t(40 + seed * 17 % 400);
    if (seed % 5 == 2) varied.streamFaults.failSeekAfter = int64_t(seed % 3);
    if (seed % 2 == 0) varied.reader = portableShortCodesReader();
    return all;
}

// The gif behind each of its seed's choices.
void addSeeds(std::vector<Seed> &out, const std::string &name, size_t seed, const Bytes &gif) {
    const size_t size = std::min(gif.size(), MAX_SEED_BYTES);
    const std::vector<HostChoices> choices = choicesFor(seed);
    // The varied choices of odd seeds compare the LZW decoder's two loops too.
    for (size_t k = 0; k < choices.size(); ++k)
        out.push_back({name + "." + std::to_string(k),
                       encodeFuzzInput(choices[k], gif.data(), size, k != 0 && seed % 2 == 1)});
}

} // namespace

std::vector<CorpusFile> corpusGifs(const std::string &corpusDir) {
    std::vector<CorpusFile> out;
    for (const char *folder : CORPUS_FOLDERS) {
        const fs::path dir = fs::path(corpusDir) / folder;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        std::vector<fs::path> files;
        for (const auto &entry : fs::directory_iterator(dir, ec))
            if (entry.path().extension() == ".gif") files.push_back(entry.path());
        // Directory order is unspecified; sorting keeps each file's seed number, and so its
        // choices, the same from run to run over the same corpus.
        std::sort(files.begin(), files.end());
        for (const fs::path &file : files) out.push_back({folder, file.string()});
    }
    return out;
}

std::vector<Seed> seedInputs(const std::string &corpusDir) {
    std::vector<Seed> out;
    size_t seed = 0;
    for (const Fixture &f : writerFixtures()) addSeeds(out, "writer-" + f.name, seed++, f.gif);
    // An empty path would make the folder names relative, so good/ and bad/ of the working
    // directory would be read.
    if (corpusDir.empty()) return out;
    for (const CorpusFile &file : corpusGifs(corpusDir)) {
        const std::string name = file.folder + "-" + fs::path(file.path).filename().string();
        addSeeds(out, name, seed++, host::readFile(file.path));
    }
    return out;
}

} // namespace fuzz
