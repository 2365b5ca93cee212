// The reader against Wuffs and giflib in interleaved trials: in each trial
// every decoder takes its turn on the same picture, on one pinned core, so
// the machine's swings hit all of them alike and the ratio of one trial is
// taken between neighbours in time.
#ifndef QXGIF_BENCH_TRIALS_H
#define QXGIF_BENCH_TRIALS_H

#include <cstdint>
#include <string>
#include <vector>

#include "test_pictures.h"

namespace bench {

struct TrialResult {
    std::string picture;
    double readerRate = 0, wuffsRate = 0, giflibRate = 0; // pixels a second, medians over the trials
    double versusWuffs = 0;  // reader / Wuffs: the median of the trials' ratios
    double versusGiflib = 0; // reader / giflib row by row, likewise
    bool ok = false;         // every decoder delivered every pixel
};

// Pins the calling thread to the core it runs on; false when the system
// refuses. Returns the core in *cpu.
bool pinToOneCore(int *cpu);

// `trials` rounds per picture; in each, every decoder decodes the whole
// file as often as it takes to fill `slotSeconds` of CPU time.
std::vector<TrialResult> runTrials(const std::vector<Picture> &pictures, int trials, double slotSeconds);

// The LZW codes in every frame of a GIF file (clear and end codes
// included), for figures per code; 0 when the file cannot be walked.
uint64_t countCodes(const std::vector<uint8_t> &gif);

} // namespace bench

#endif
