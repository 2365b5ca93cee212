// The reader's frames against giflib's, frame by frame: position, size,
// interlace, palette and pixels. Where the two differ by design the
// comparison follows the reader's rule, and says so here, once, for the
// corpus tests and the differential fuzzer alike:
//
// - Pixel values beyond the frame's palette: the reader masks each value to
//   the palette (value & (entries - 1)), giflib keeps it. Such pixels are
//   compared masked. A frame without any colour table has the grey ramp the
//   reader makes, of the size the screen descriptor gives the global table.
// - A code above the table's next free entry, which no encoder writes: the
//   reader decodes it as the code not yet in the table (the previous string
//   and that string's first pixel), giflib ends the string with a byte of
//   its "no such code" marker and defines the entry from it, so the two
//   part from that code on. Such a frame's pixels are compared up to the
//   first pixel of that code's string, in the order the file stores them.
// - A minimum code size below 2, which the format does not allow: giflib
//   widens the codes after the first code that follows a clear, the reader
//   after the first code that defines an entry, so they read the second
//   code at different widths. Such a frame's pixels are compared up to that
//   code.
// - The row in which a frame compared in part parts from giflib: past the
//   parting code the reader reads codes that giflib reads otherwise, and it
//   delivers a row only once the data gives every pixel of it (or an end
//   code), so its data may end first (no bytes left at its widths, or too
//   many strings dropped) and leave that row with the host's fill. Given
//   the same file driven with another fill, the places of that row where
//   the two drives differ are not compared.
//
// Whole files are left to their callers: a file without any image, which the
// reader refuses at the start, and one whose extension begins with its
// terminator (Result::extensionMisread), where giflib's frames are not the
// file's.
#ifndef QXGIF_TEST_GIFLIB_COMPARISON_H
#define QXGIF_TEST_GIFLIB_COMPARISON_H

#include <set>
#include <string>
#include <vector>

#include "giflib/reference_decoder.h"
#include "host.h"

namespace reference {

struct Comparison {
    std::vector<std::string> mismatches; // "frame N: what", empty when the frames agree
    std::set<int> maskedFrames;          // frames (from 1) with pixels beyond the palette
    std::set<int> partlyComparedFrames;  // frames (from 1) compared only in part, as said above
};

// Compares the frames both hold; when giflib read the whole file, the frame
// counts must also agree. `refilled`, when given, is the same file driven
// with another host::DriveOptions::unwrittenByte than `ours`.
Comparison compareWithGiflib(const host::DriveResult &ours, const Result &theirs,
                             const host::DriveResult *refilled = nullptr);

} // namespace reference

#endif
