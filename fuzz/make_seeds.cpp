// Writes the fuzzer's seeds (seed_inputs.h) into a directory, one file each;
// with --gifs, only the GIFs of those with the default choices, without
// option bytes, for the differential target; with --tool, those GIFs behind
// the tool target's flags and frame lists (tool_input.h).
//
//   qxgif_fuzz_seeds [--gifs | --tool] OUTPUT_DIR [CORPUS_DIR]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_input.h"
#include "seed_inputs.h"
#include "tool_input.h"

namespace {

// Seeds with the default choices are named "….0".
bool hasDefaultChoices(const fuzz::Seed &seed) {
    return seed.name.size() > 2 && seed.name.compare(seed.name.size() - 2, 2, ".0") == 0;
}

// The tool target's choices each GIF is seeded with: plain frames, the
// last frame coalesced on two threads, a range coalesced, a sheet of a
// list, the info report of the last two, the animated files.
struct ToolChoice {
    uint8_t flags;
    const char *frames;
};
constexpr ToolChoice TOOL_CHOICES[] = {
    {0, ""},
    {fuzz::TOOL_COALESCE | fuzz::TOOL_THREADS, "-1"},
    {fuzz::TOOL_COALESCE | 2 * fuzz::TOOL_THREADS, "2-"},
    {fuzz::TOOL_SHEET | fuzz::TOOL_PAD | fuzz::TOOL_THREADS, "1,3"},
    {fuzz::TOOL_INFO_ONLY, "-2-"},
    {fuzz::TOOL_WEBP | fuzz::TOOL_SHEET, ""},
    {fuzz::TOOL_APNG | fuzz::TOOL_THREADS, "2-"},
};

} // namespace

int main(int argc, char **argv) {
    namespace fs = std::filesystem;
    const bool tool = argc > 1 && std::string(argv[1]) == "--tool";
    const bool gifsOnly = tool || (argc > 1 && std::string(argv[1]) == "--gifs");
    const int first = gifsOnly ? 2 : 1;
    if (argc < first + 1) {
        std::fprintf(stderr, "usage: %s [--gifs | --tool] OUTPUT_DIR [CORPUS_DIR]\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[first];
    std::error_code ec;
    fs::create_directories(out, ec);
    const std::string corpus = argc > first + 1 ? argv[first + 1] : "";
    if (!corpus.empty() && fuzz::corpusGifs(corpus).empty())
        std::fprintf(stderr, "no corpus GIFs under %s: seeds from the writer only\n", corpus.c_str());
    size_t written = 0;
    for (const fuzz::Seed &seed : fuzz::seedInputs(corpus)) {
        if (gifsOnly && !hasDefaultChoices(seed)) continue;
        const size_t skip = gifsOnly ? fuzz::OPTION_BYTES : 0;
        if (tool) {
            for (size_t k = 0; k < sizeof TOOL_CHOICES / sizeof TOOL_CHOICES[0]; ++k) {
                const std::vector<uint8_t> input = fuzz::encodeToolInput(
                    TOOL_CHOICES[k].flags, TOOL_CHOICES[k].frames, seed.input.data() + skip, seed.input.size() - skip);
                std::ofstream file(out / (seed.name + ".tool" + std::to_string(k)), std::ios::binary);
                file.write(reinterpret_cast<const char *>(input.data()), std::streamsize(input.size()));
                if (!file) return 1;
                ++written;
            }
            continue;
        }
        std::ofstream file(out / seed.name, std::ios::binary);
        file.write(reinterpret_cast<const char *>(seed.input.data() + skip), std::streamsize(seed.input.size() - skip));
        if (!file) return 1;
        ++written;
    }
    std::printf("%zu seed files in %s\n", written, out.c_str());
    return 0;
}
