// The LZW decoder's two loops of one-chunk strings against each other: the
// x86-64 assembly (where it is built) and its C++ twin, on the same GIF,
// through the whole reader. The tests run it over the corpus and the
// writer's fixtures; a fuzz input's option bit runs it too.
#ifndef QXGIF_FUZZ_SHORT_CODES_CHECK_H
#define QXGIF_FUZZ_SHORT_CODES_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "host.h"

namespace fuzz {

// The reader's exports, with every source's decoder set to the C++ twin
// (the decoder's portableShortCodes) right after startSrcGIF; the host ABI
// is the same.
host::ReaderEntryPoints portableShortCodesReader();

// Drives the GIF through the reader with each loop (host::drive, its
// default options) and says where the two differ: whether the file opened,
// the objects handed out, any frame's geometry, palette, row order or rows,
// the host checks, the stream's use. Empty when they agree.
std::string compareShortCodeLoops(const uint8_t *gif, size_t size);

} // namespace fuzz

#endif
