// The calling thread's affinity mask, which threads it starts inherit.
#include "usable_cpus.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace qxtool {
namespace {

#ifdef __linux__
// Masks as large as the kernel's may be: it refuses one smaller than its own.
constexpr int MAX_MASK_CPUS = 1 << 16;

unsigned maskCpus() {
    for (int cpus = CPU_SETSIZE; cpus <= MAX_MASK_CPUS; cpus *= 2) {
        cpu_set_t *mask = CPU_ALLOC(cpus);
        if (mask == nullptr) return 0;
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        const bool got = sched_getaffinity(0, bytes, mask) == 0;
        const int count = got ? CPU_COUNT_S(bytes, mask) : 0;
        CPU_FREE(mask);
        if (got) return unsigned(count);
        if (errno != EINVAL) return 0;
    }
    return 0;
}
#else
unsigned maskCpus() { return 0; }
#endif

} // namespace

unsigned usableCpus() {
    const unsigned masked = maskCpus();
    return std::max(1u, masked > 0 ? masked : std::thread::hardware_concurrency());
}

} // namespace qxtool
