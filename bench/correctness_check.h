// The benchmark's own correctness check: for every picture, the reader's
// pixels equal giflib's and Wuffs'.
#ifndef QXGIF_BENCH_CORRECTNESS_CHECK_H
#define QXGIF_BENCH_CORRECTNESS_CHECK_H

#include <vector>

#include "test_pictures.h"

namespace bench {

// Prints one line per picture; true when every picture matched.
bool readerMatchesGiflib(const std::vector<Picture> &pictures);

} // namespace bench

#endif
