// The benchmark's pictures, made at start-up from a fixed seed with giflib's
// encoder, so nothing large is kept in the repository.
#ifndef QXGIF_BENCH_TEST_PICTURES_H
#define QXGIF_BENCH_TEST_PICTURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Picture {
    std::string name;          // short name used in benchmark names
    std::string description;
    int width = 0, height = 0, frames = 0;
    std::vector<uint8_t> gif;  // the encoded file
    uint64_t framePixels = 0;  // every frame's width x height, summed
    uint64_t pixels() const { return framePixels; }
};

// The generated pictures, then the corpus' files named in test_pictures.cpp
// (where the corpus is found; each missing one is said on stderr and left
// out). Full size for timing; small (every width kept, few rows and frames) for
// the correctness check, so it also runs quickly under the sanitizers.
enum class PictureScale { Full, Check };

std::vector<Picture> makeTestPictures(PictureScale scale);

// A file of `frames` small frames, each after a graphic control extension,
// for the frame index measurement.
Picture makeManyFramePicture(int frames);

} // namespace bench

#endif
