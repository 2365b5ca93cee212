// The reservations and their words.
#include "memory_budget.h"

#include <cstddef>
#include <cstdio>

namespace qxanim::detail {
namespace {

// The most one vector can hold, and so the address space of a 32-bit
// process: more would wrap in size_t.
constexpr int64_t MAX_HELD_BYTES = int64_t(PTRDIFF_MAX);
constexpr int ADDRESS_BITS = int(sizeof(void *) * 8);

} // namespace

int64_t MemoryBudget::freeFor(Held what) const {
    int64_t others = 0;
    // The part's own share is left out because a new reservation replaces it: with a limit of 100,
    // screen at 60 and rows at 30, rows may take 40.
    for (size_t i = 0; i < held_.size(); ++i)
        if (i != size_t(what)) others += held_[i];
    return limit_ - others;
}

bool MemoryBudget::reserve(Held what, int64_t bytes, const std::string &purpose, std::string &why) {
    held_[size_t(what)] = 0;
    const int64_t free = freeFor(what);
    if (bytes > free) {
        why = purpose + " needs " + bytesText(bytes) + ", more than the " + bytesText(free) + " Options::maxMemory leaves it";
        return false;
    }
    // This can be true only where PTRDIFF_MAX is below the greatest int64_t, as in a 32-bit
    // process; in a 64-bit one the two are equal.
    if (bytes > MAX_HELD_BYTES) {
        why = purpose + " needs " + bytesText(bytes) + ", more than a " + std::to_string(ADDRESS_BITS) +
              "-bit process can hold";
        return false;
    }
    held_[size_t(what)] = bytes;
    return true;
}

std::string bytesText(int64_t bytes) {
    const char *const units[] = {"GiB", "MiB", "KiB"};
    const int shifts[] = {30, 20, 10};
    // The largest unit that fits wins: 1536 bytes pass over GiB and MiB and read "1.5 KiB", 2048
    // divide evenly and read "2 KiB", and anything below 1024 leaves the loop to be given in
    // bytes.
    for (int i = 0; i < 3; ++i) {
        const int64_t unit = int64_t(1) << shifts[i];
        if (bytes < unit) continue;
        if (bytes % unit == 0) return std::to_string(bytes / unit) + " " + units[i];
        char text[32];
        std::snprintf(text, sizeof text, "%.1f %s", double(bytes) / double(unit), units[i]);
        return text;
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

} // namespace qxanim::detail
