// Writes the fuzzer's seeds (seed_inputs.h) into a directory, one file each.
//
//   qxgif_fuzz_seeds OUTPUT_DIR [CORPUS_DIR]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "seed_inputs.h"

int main(int argc, char **argv) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [CORPUS_DIR]\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::create_directories(out, ec);
    const std::string corpus = argc > 2 ? argv[2] : "";
    if (!corpus.empty() && fuzz::corpusGifs(corpus).empty())
        std::fprintf(stderr, "no corpus GIFs under %s: seeds from the writer only\n", corpus.c_str());
    const std::vector<fuzz::Seed> seeds = fuzz::seedInputs(corpus);
    for (const fuzz::Seed &seed : seeds) {
        std::ofstream file(out / seed.name, std::ios::binary);
        file.write(reinterpret_cast<const char *>(seed.input.data()), std::streamsize(seed.input.size()));
        if (!file) return 1;
    }
    std::printf("%zu seed files in %s\n", seeds.size(), out.c_str());
    return 0;
}
