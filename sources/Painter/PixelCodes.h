#pragma once

// Pixel codes: where in a box of at most 8 x 8 pixels each point of a
// chain falls, computed for many points at a time (AVX2 and AVX-512 paths
// where the processor has them), and where consecutive codes change or
// jump.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace painter {

// A start as an offset from `base`, within [0, 65,536].
inline int32_t StartOffset(int32_t start, int32_t base)
{
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(int64_t(start) - base, 0), 0x10000));
}

// Whether the pixels of codes `a` and `b` are neither the same nor
// neighbours: a line between neighbours draws only its two ends.
inline bool Jumps(int a, int b)
{
    const int columns = (a & 7) - (b & 7), rows = (a >> 3) - (b >> 3);
    return columns > 1 || columns < -1 || rows > 1 || rows < -1;
}

// The pixel of each point of a layout's own coordinates in a box of at
// most 8 x 8 (see PixelCodesNear), on the vector units where the
// processor has them; any points.
uint64_t PixelCodes(const int32_t *values, size_t count, int acrossOffset, int downOffset, const int32_t *across,
                    const int32_t *down, uint8_t *codes);
// The pixel of each point in a box of at most 8 x 8 (column + 8 row, the
// column how many of the seven `across` starts its coordinate at
// `acrossOffset` reaches, the row likewise), for points within 65,534
// units of (xBase, yBase) on both axes; the codes met, as bits. On the
// vector units where the processor has them.
uint64_t PixelCodesNear(const int32_t *values, size_t count, int acrossOffset, int downOffset, int32_t xBase,
                        int32_t yBase, const int32_t *across, const int32_t *down, uint8_t *codes);
// The same for points kept as 16-bit offsets, with starts as offsets.
uint64_t PixelCodes16(const uint16_t *values, size_t count, int acrossOffset, int downOffset, const int32_t *across,
                      const int32_t *down, uint8_t *codes);
// Bit k of changes[k / 64] set where codes[k] differs from codes[k - 1]
// (bit 0 clear); for `pairs`, only at odd k, comparing each code with the
// one before it in its pair.
void CodeChangesOf(const uint8_t *codes, size_t count, bool pairs, uint64_t *changes);
// CodeChangesOf, but set only where the pixel is neither that of the code
// before nor a neighbour of it.
void CodeJumpsOf(const uint8_t *codes, size_t count, uint64_t *jumps);

} // namespace painter
