// The fuzzer's seeds, in memory: fixtures made with the tests' GIF writer
// and every GIF of the corpus, each behind option bytes twice (the default
// choices, then choices varied by the seed's number, so that padding,
// selection and injected faults are reached from the start). The seed maker
// writes them out; the host-sequence test runs each of them.
#ifndef QXGIF_FUZZ_SEED_INPUTS_H
#define QXGIF_FUZZ_SEED_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

struct Seed {
    std::string name;           // "writer-NAME.K" or "FOLDER-FILE.K", K the choices' number
    std::vector<uint8_t> input; // option bytes, then the GIF
};

struct CorpusFile {
    std::string folder; // good or bad
    std::string path;
};

// The .gif files of the corpus's good/ and bad/ folders, each folder sorted;
// a folder that is missing adds none.
std::vector<CorpusFile> corpusGifs(const std::string &corpusDir);

// The writer's fixtures, then, when corpusDir is not empty, the corpus files
// (cut to the fuzzer's input length).
std::vector<Seed> seedInputs(const std::string &corpusDir);

} // namespace fuzz

#endif
