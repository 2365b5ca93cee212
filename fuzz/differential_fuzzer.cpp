// libFuzzer entry of the differential check: the input is a GIF; a frame that
// differs from giflib's aborts, so libFuzzer keeps the input as a crasher.
#include <cstdio>
#include <cstdlib>

#include "differential_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::DifferentialReport report = fuzz::checkAgainstGiflib(data, size);
    if (!report.fault.empty()) {
        std::fprintf(stderr, "reader differs from giflib: %s\n", report.fault.c_str());
        std::abort();
    }
    return 0;
}
