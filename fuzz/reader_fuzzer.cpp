// libFuzzer entry: option bytes, then a GIF, through the whole host
// sequence. A broken rule aborts, so libFuzzer keeps the input as a crasher.
#include <cstdio>
#include <cstdlib>

#include "fuzz_input.h"
#include "host_sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::FuzzInput in = fuzz::decodeFuzzInput(data, size);
    const fuzz::SequenceReport report = fuzz::runHostSequence(in.gif, in.gifSize, in.choices);
    if (!report.fault.empty()) {
        std::fprintf(stderr, "reader fault: %s\n", report.fault.c_str());
        std::abort();
    }
    return 0;
}
