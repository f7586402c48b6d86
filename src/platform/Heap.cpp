#include "platform/Heap.h"

#include <malloc.h>

void KeepFreedHeap()
{
    constexpr int kRetained = 64 << 20;
    constexpr int kLargestFromHeap = 32 << 20;
    mallopt(M_TRIM_THRESHOLD, kRetained);
    mallopt(M_MMAP_THRESHOLD, kLargestFromHeap);
}
