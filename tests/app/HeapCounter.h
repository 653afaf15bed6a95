#pragma once

#include <cstddef>

// Bytes in use on the heap of the process right now: what the program
// holds, without the blocks the allocator keeps for reuse.
size_t CountedHeapBytes();
