#pragma once
// The program's heap policy. Tracks of tens of thousands of fixes are read, freed and read
// again; by default glibc hands a freed track back to the kernel at once and the next one is
// faulted in page by page, which costs more than reading it. The program keeps up to 64 MB of
// freed heap for reuse and serves large buffers from the heap rather than from fresh mappings.
void KeepFreedHeap();
