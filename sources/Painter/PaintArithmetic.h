#pragma once

// Small sums and conversions the painter's units share: 32-bit coordinate
// sums that wrap, truncation into a safe int range, and buffers kept from
// paint to paint.

#include <cstdint>
#include <utility>
#include <vector>

namespace painter {

// Layout coordinates add up as 32-bit integers; a sum that leaves the range
// wraps instead of being undefined.
inline int32_t Add32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t Subtract32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The pixel a position falls in: rounded down, so that a picture panned by
// whole pixels moves exactly, left and above the widget too (rounded toward
// zero, positions in (-1, 0) would join pixel 0). Values far outside any
// widget are pinned to a range in which rectangle corners and extents can
// still be added as ints; beyond it a conversion would be undefined.
inline int FloorToInt(double value)
{
    constexpr double kLimit = 1 << 29;
    if (!(value > -kLimit))
        return -static_cast<int>(kLimit);
    if (!(value < kLimit))
        return static_cast<int>(kLimit);
    const int truncated = static_cast<int>(value);
    return truncated - (value < truncated ? 1 : 0);
}

// The last of the spare buffers kept in `pool` from paint to paint, or an
// empty one: fresh memory costs a page fault on every page.
template <typename Buffer>
Buffer TakeSpare(std::vector<Buffer> &pool)
{
    Buffer buffer;
    if (!pool.empty()) {
        buffer = std::move(pool.back());
        pool.pop_back();
    }
    return buffer;
}

} // namespace painter
