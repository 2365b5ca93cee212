// Every operator new and delete of the program counted, in a unit of its
// own so that no caller is compiled with them inline.
#include "counted_heap.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Both counts are in usable block sizes as malloc reports them, which can exceed the bytes asked
// for. They are constant-initialized, so allocations made by static initializers elsewhere are
// counted too.
std::atomic<int64_t> liveBytes{0}, peakBytes{0};

// A failed exchange reloads `peak`, so the loop ends once this total is stored or another thread
// has stored one at least as high.
void counted(void *p) {
    const int64_t now = liveBytes += int64_t(malloc_usable_size(p));
    int64_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

void *allocate(size_t n, size_t alignment) {
    // A request for zero bytes must still give a distinct non-null pointer.
    const size_t size = n == 0 ? 1 : n;
    // aligned_alloc gets a size rounded up to a multiple of the alignment: 100 bytes at 64 become
    // 163 / 64 * 64 = 128.
    void *p = alignment <= alignof(std::max_align_t) ? std::malloc(size)
                                                     : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (p != nullptr) counted(p);
    return p;
}

void release(void *p) {
    if (p == nullptr) return;
    // The size has to be read before the block is freed.
    liveBytes -= int64_t(malloc_usable_size(p));
    std::free(p);
}

} // namespace

void *operator new(size_t n) {
    void *p = allocate(n, 0);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void *operator new[](size_t n) { return operator new(n); }
void *operator new(size_t n, std::align_val_t a) {
    void *p = allocate(n, size_t(a));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void *operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void *operator new(size_t n, const std::nothrow_t &) noexcept { return allocate(n, 0); }
void *operator new[](size_t n, const std::nothrow_t &) noexcept { return allocate(n, 0); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
// The size passed in is ignored, since release() asks malloc, as counted() did.
void operator delete(void *p, size_t) noexcept { release(p); }
void operator delete[](void *p, size_t) noexcept { release(p); }
void operator delete(void *p, std::align_val_t) noexcept { release(p); }
void operator delete[](void *p, std::align_val_t) noexcept { release(p); }
void operator delete(void *p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void *p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { release(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { release(p); }

int64_t liveHeapBytes() { return liveBytes; }

// The peak restarts at the bytes now live, not at zero.
void startHeapPeak() { peakBytes = liveBytes.load(); }

int64_t heapPeak() { return peakBytes; }
