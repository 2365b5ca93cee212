// The default of -j: one thread per CPU the process may run on, as its
// affinity mask says (taskset, a cpuset), not per CPU of the machine.
// The mask is the calling thread's, which threads started later inherit:
// the test narrows its own thread's mask and parses a command line.
#include <sched.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.h"

namespace {

// The CPUs of `mask`, in rising order.
std::vector<int> cpusOf(const cpu_set_t &mask) {
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &mask)) cpus.push_back(c);
    return cpus;
}

} // namespace

TEST(DefaultJobs, OneThreadPerCpuOfTheAffinityMask) {
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    const std::vector<int> allowed = cpusOf(original);
    if (allowed.size() < 2) GTEST_SKIP() << "a mask of one CPU is narrowed no further";
    for (const size_t cpus : {size_t(1), size_t(2)}) {
        if (cpus >= allowed.size()) continue;
        SCOPED_TRACE(cpus);
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (size_t k = 0; k < cpus; ++k) CPU_SET(allowed[k], &narrow);
        ASSERT_EQ(sched_setaffinity(0, sizeof narrow, &narrow), 0);
        const qxtool::ParsedCommandLine parsed = qxtool::parseCommandLine({"convert", "-o", "out", "a.gif"});
        ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.line.jobs, cpus);
    }
    const qxtool::ParsedCommandLine whole = qxtool::parseCommandLine({"convert", "-o", "out", "a.gif"});
    EXPECT_EQ(whole.line.jobs, allowed.size());
    // Given, -j is taken as it is whatever the mask.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(allowed[0], &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const qxtool::ParsedCommandLine given = qxtool::parseCommandLine({"convert", "-j", "5", "-o", "out", "a.gif"});
    ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(given.line.jobs, 5u);
}
