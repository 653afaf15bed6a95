/*
 * Finds the box around a chain of points in one min/max pass, reading them as a flat run of x, y
 * values. The first point seeds the box, so count must be at least one.
 */
#include "DrawnExtent.h"

#include <algorithm>

namespace painter {

__attribute__((target_clones("avx2", "default"))) ChainBox BoxOfPoints(const Point *points, size_t count)
{
    const int32_t *values = &points[0].x;
    int32_t minX = values[0], maxX = values[0], minY = values[1], maxY = values[1];
    for (size_t k = 0; k < count; ++k) {
        minX = std::min(minX, values[2 * k]);
        maxX = std::max(maxX, values[2 * k]);
        minY = std::min(minY, values[2 * k + 1]);
        maxY = std::max(maxY, values[2 * k + 1]);
    }
    return ChainBox{minX, minY, maxX, maxY};
}

} // namespace painter
