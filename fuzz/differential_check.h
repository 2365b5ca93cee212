// The differential check: a GIF that giflib decodes without error
// (DGifSlurp) must give the same frames through the reader, driven as a host
// drives it, but for the differences by design that the comparison lists.
#ifndef QXGIF_FUZZ_DIFFERENTIAL_CHECK_H
#define QXGIF_FUZZ_DIFFERENTIAL_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Frames declared with more pixels than this in all are not compared: each
// side would hold them whole. It holds every frame of the corpus's largest
// file (45 million pixels) and stays within what the host driver stores.
constexpr uint64_t DIFFERENTIAL_PIXEL_BUDGET = uint64_t(1) << 26;

struct DifferentialReport {
    bool compared = false; // giflib read the file and the budget held
    std::string fault;     // empty: the reader agreed with giflib
};

DifferentialReport checkAgainstGiflib(const uint8_t *gif, size_t size);

} // namespace fuzz

#endif
