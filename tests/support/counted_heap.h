// The heap of the program as operator new and delete see it: the bytes live
// now, and the most live since the peak was started.
#ifndef QXGIF_TEST_COUNTED_HEAP_H
#define QXGIF_TEST_COUNTED_HEAP_H

#include <cstdint>

int64_t liveHeapBytes();
void startHeapPeak();
int64_t heapPeak();

#endif
