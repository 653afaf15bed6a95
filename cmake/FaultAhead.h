// Faults in the allocator's memory ahead of its use, on a thread of its own
// (see FaultAhead.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// Starts watching the allocator's range [begin, begin + bytes).
void StartFaultingAhead(uintptr_t begin, size_t bytes);

// Memory was given back: segments may be taken again from the bottom.
void FaultAheadAfterRelease();

// For tests: whether faults are taken ahead here (the range is watched and
// the kernel can), and the segments handed to the thread so far.
extern "C" bool QuenloFaultsAhead();
extern "C" unsigned long QuenloSegmentsFaultedAhead();
