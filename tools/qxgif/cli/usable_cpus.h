// How many CPUs this process may run on: those of its affinity mask
// (taskset, cgroup cpusets), not all the machine has.
#ifndef QXGIF_TOOL_USABLE_CPUS_H
#define QXGIF_TOOL_USABLE_CPUS_H

namespace qxtool {

// At least 1; the machine's count where the system tells no mask.
unsigned usableCpus();

} // namespace qxtool

#endif
