// What an Animation holds that grows with the picture, within
// Options::maxMemory and the process's address space, each part reserved
// before it is allocated and refused in words when it does not fit.
#ifndef QXANIM_MEMORY_BUDGET_H
#define QXANIM_MEMORY_BUDGET_H

#include <array>
#include <cstdint>
#include <string>

namespace qxanim::detail {

enum class Held {
    screen,  // the canvas, its copy for a disposal to previous, the frames' indexes in flight
    indexed, // the screen as indexes
    stored,  // one frame as stored
    rows,    // an interlaced frame held to hand out its rows in order
    count
};

class MemoryBudget {
public:
    explicit MemoryBudget(int64_t limit) : limit_(limit) {}
    int64_t limit() const { return limit_; }
    // What is free beside everything held but `what`.
    int64_t freeFor(Held what) const;
    // Reserves `bytes` for `what` in place of what it held; false with
    // `why` when that goes beyond the limit, `what` then holding nothing.
    // `purpose` names it in the words: "the coalesced screen of 3 x 4 pixels".
    bool reserve(Held what, int64_t bytes, const std::string &purpose, std::string &why);

private:
    int64_t limit_;
    std::array<int64_t, size_t(Held::count)> held_{};
};

// Bytes in words: "512 MiB", "3.5 KiB", "12 bytes".
std::string bytesText(int64_t bytes);

} // namespace qxanim::detail

#endif
