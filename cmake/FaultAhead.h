// Faults in the allocator's memory ahead of its use, on a thread of its own
// (see FaultAhead.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// Starts watching the allocator's range [begin, begin + bytes).
void StartFaultingAhead(uintptr_t begin, size_t bytes);

// Makes the thread leave off the segment it faults in, and returns once it
// has: memory given back next is not faulted in again. Segments taken after
// it are faulted in ahead once the allocator streams again.
void StopFaultingAhead();

// For tests: whether faults are taken ahead here (the range is watched and
// the kernel can), and the segments handed to the thread so far.
extern "C" bool QuenloFaultsAhead();
extern "C" unsigned long QuenloSegmentsFaultedAhead();
