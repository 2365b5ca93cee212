// The LZW decoder's two loops of one-chunk strings, the x86-64 assembly and
// its C++ twin, through the whole reader on the same files: every corpus
// file, the fuzzer's writer fixtures and pictures made here must give the
// same objects, rows and row statuses both ways.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "host.h"
#include "seed_inputs.h"
#include "short_codes_check.h"
#include "gif_writer.h"

namespace {

namespace fs = std::filesystem;
using gifw::Bytes;

struct LoopsCase {
    std::string name;
    Bytes gif;
};

void PrintTo(const LoopsCase &c, std::ostream *os) { *os << c.name; }

// Pictures of short strings (the assembly's) beside longer ones, plain and
// interlaced, a frame or several with their own tables, rows wider than
// the decoder's limit.
Bytes picture(int colours, uint16_t width, uint16_t height, int frames, bool interlaced, uint32_t seed) {
    gifw::GifBuilder b;
    b.start(width, height, gifw::testPalette(colours));
    uint32_t x = seed;
    for (int f = 0; f < frames; ++f) {
        gifw::Frame frame;
        frame.width = width;
        frame.height = height;
        frame.interlaced = interlaced;
        if (f % 2 == 1) frame.localTable = gifw::testPalette(colours / 2 > 1 ? colours / 2 : 2);
        const uint32_t entries = uint32_t(frame.localTable.empty() ? colours : int(frame.localTable.size()));
        frame.pixels.resize(size_t(width) * height);
        for (size_t i = 0; i < frame.pixels.size(); ++i) {
            x = x * 1103515245u + 12345u;
            const size_t column = i % width;
            // Noise in a band, a smooth ramp beside it, then flat areas.
            uint32_t value = uint32_t(i / (width * 8));
            if (column < 2 * width / 3) value = uint32_t(column / 5 + i / width);
            if (column < width / 3) value = x >> 16;
            frame.pixels[i] = uint8_t(value % entries);
        }
        b.frame(frame);
    }
    return b.trailer().build();
}

std::vector<LoopsCase> cases() {
    std::vector<LoopsCase> out;
    for (const fuzz::CorpusFile &file : fuzz::corpusGifs(QXGIF_CORPUS_DIR))
        out.push_back({file.folder + "-" + fs::path(file.path).filename().string(), host::readFile(file.path)});
    for (const fuzz::Seed &seed : fuzz::seedInputs("")) {
        // Each fixture once: its seeds differ only in their option bytes.
        if (seed.name.size() < 2 || seed.name.compare(seed.name.size() - 2, 2, ".0") != 0) continue;
        const fuzz::FuzzInput in = fuzz::decodeFuzzInput(seed.input.data(), seed.input.size());
        out.push_back({seed.name, Bytes(in.gif, in.gif + in.gifSize)});
    }
    out.push_back({"made-256-colours", picture(256, 300, 200, 1, false, 1)});
    out.push_back({"made-16-colours-interlaced", picture(16, 257, 131, 1, true, 2)});
    out.push_back({"made-4-colours-frames", picture(4, 64, 48, 6, false, 3)});
    out.push_back({"made-2-colours", picture(2, 199, 77, 2, true, 4)});
    out.push_back({"made-wider-than-the-limit", picture(128, 6000, 12, 1, false, 5)});
    return out;
}

std::string testName(const ::testing::TestParamInfo<LoopsCase> &info) {
    std::string name = std::to_string(info.index) + "_";
    for (const char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class LzwLoops : public ::testing::TestWithParam<LoopsCase> {};

TEST_P(LzwLoops, AssemblyAndTwinGiveTheSameRowsAndStatuses) {
    const Bytes &gif = GetParam().gif;
    EXPECT_EQ(fuzz::compareShortCodeLoops(gif.data(), gif.size()), "");
}

INSTANTIATE_TEST_SUITE_P(Files, LzwLoops, ::testing::ValuesIn(cases()), testName);

} // namespace
