// libFuzzer entry: option bytes, then a GIF, through the whole host
// sequence, and with an option bit the LZW decoder's two loops compared. A
// broken rule or a difference aborts, so libFuzzer keeps the input as a
// crasher.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "host_sequence.h"
#include "short_codes_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::FuzzInput in = fuzz::decodeFuzzInput(data, size);
    const fuzz::SequenceReport report = fuzz::runHostSequence(in.gif, in.gifSize, in.choices);
    if (!report.fault.empty()) {
        std::fprintf(stderr, "reader fault: %s\n", report.fault.c_str());
        std::abort();
    }
    if (in.compareShortCodeLoops) {
        const std::string difference = fuzz::compareShortCodeLoops(in.gif, in.gifSize);
        if (!difference.empty()) {
            std::fprintf(stderr, "the LZW decoder's two loops differ: %s\n", difference.c_str());
            std::abort();
        }
    }
    return 0;
}
