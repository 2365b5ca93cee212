// What the fastest open decoder reaches on this machine, in giflib row-by-row
// units: the reader is to be at least as fast.
#include "speed_targets.h"

namespace bench {
namespace {

constexpr bool WIDE = sizeof(void *) == 8;

struct Target {
    const char *picture;
    double x86_64, x86_32;
};
constexpr Target TARGETS[] = {
    {"photo256", 4.0, 2.3},     {"photo256_interlaced", 4.1, 2.3}, {"animation_50", 4.6, 3.1},
    {"bands_16", 4.7, 2.3},     {"lineart_1bit", 14.3, 3.8},       {"wide_7000", 3.8, 2.3},
    {"flat_areas", 18.0, 4.5},
};

} // namespace

const char *buildWidth() { return WIDE ? "x86-64" : "32-bit"; }

double speedTarget(const std::string &picture) {
    for (const Target &t : TARGETS)
        if (picture == t.picture) return WIDE ? t.x86_64 : t.x86_32;
    return 0.0;
}

} // namespace bench
