// The fuzz input: a few option bytes that choose how the host drives the
// reader (pad flag, a selection, an allocation to fail, a stream cut, a seek
// failure, a stream without prepare or finish, a host that lowers a row
// length), then the GIF itself.
#ifndef QXGIF_FUZZ_INPUT_H
#define QXGIF_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host.h"

namespace fuzz {

// Option bytes in front of the GIF. Inputs shorter than this read the
// missing bytes as 0 (no option) and hold no GIF.
constexpr size_t OPTION_BYTES = 8;

struct HostChoices {
    int32_t padFlag = 0;            // 0 to 3; only 1 asks for padding
    bool viaHeaderWords = false;    // getObject and shutDown through the source header, not the exports
    int32_t selectFrame = 0;        // frame for the header's selectFrame; 0: no selection
    uint32_t selectDuringImage = 0; // image object (from 0) whose rows the selection interrupts
    uint32_t rowsBeforeSelect = 0;  // rows of that image pulled before the selection
    bool lowerRowBytes = false;     // the host lowers the first image's row length before a row call
    host::ServiceFaults serviceFaults;
    host::StreamFaults streamFaults;
};

struct FuzzInput {
    HostChoices choices;
    const uint8_t *gif = nullptr;
    size_t gifSize = 0;
};

FuzzInput decodeFuzzInput(const uint8_t *data, size_t size);
// The input that decodes to these choices and this GIF (choices out of the
// encodable range are clamped).
std::vector<uint8_t> encodeFuzzInput(const HostChoices &choices, const uint8_t *gif, size_t size);

} // namespace fuzz

#endif
