// The speed each picture should reach: the reader's pixel rate over giflib's
// row-by-row decode of the same picture in the same run, for the width this
// program is built for (the product is a 32-bit DLL; 64-bit hosts matter too).
#ifndef QXGIF_BENCH_SPEED_TARGETS_H
#define QXGIF_BENCH_SPEED_TARGETS_H

#include <string>

namespace bench {

// "x86-64" or "32-bit".
const char *buildWidth();

// The target ratio for this width; 0 when the picture has none.
double speedTarget(const std::string &picture);

} // namespace bench

#endif
