// The fuzz input: a few option bytes that choose how the host drives the
// reader (pad flag, a selection, an allocation to fail, a stream cut, a seek
// failure, a stream without prepare or finish, a host that lowers a row
// length) and which loop of the LZW decoder runs, then the GIF itself.
#ifndef QXGIF_FUZZ_INPUT_H
#define QXGIF_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host_sequence.h"

namespace fuzz {

// Option bytes in front of the GIF. Inputs shorter than this read the
// missing bytes as 0 (no option) and hold no GIF.
constexpr size_t OPTION_BYTES = 9;

// The host's choices and the checked host sequence, by their fuzz names.
using host::HostChoices;
using host::PIXEL_BUDGET;
using host::runHostSequence;
using host::SequenceReport;

struct FuzzInput {
    HostChoices choices; // its reader: the linked one, or portableShortCodesReader()
    // Also drive the GIF with each of the LZW decoder's loops of one-chunk
    // strings and compare them (compareShortCodeLoops).
    bool compareShortCodeLoops = false;
    const uint8_t *gif = nullptr;
    size_t gifSize = 0;
};

FuzzInput decodeFuzzInput(const uint8_t *data, size_t size);
// The input that decodes to these choices and this GIF (choices out of the
// encodable range are clamped; a reader other than portableShortCodesReader()
// is the linked one).
std::vector<uint8_t> encodeFuzzInput(const HostChoices &choices, const uint8_t *gif, size_t size,
                                     bool compareShortCodeLoops = false);

} // namespace fuzz

#endif
