// The speed the reader is to reach on every picture at each width the
// product runs at (the product is a 32-bit DLL; 64-bit hosts matter too):
// its pixel rate over Wuffs' on the same picture, Wuffs being the fastest
// open GIF decoder, taken in interleaved trials (trials.h).
#ifndef QXGIF_BENCH_SPEED_TARGETS_H
#define QXGIF_BENCH_SPEED_TARGETS_H

namespace bench {

// Every picture: at least as fast as Wuffs.
constexpr double TARGET_VERSUS_WUFFS = 1.0;
// The geometric mean over the pictures of a width.
constexpr double GEOMEAN_TARGET_VERSUS_WUFFS = 1.25;

// "x86-64" or "32-bit".
const char *buildWidth();

} // namespace bench

#endif
