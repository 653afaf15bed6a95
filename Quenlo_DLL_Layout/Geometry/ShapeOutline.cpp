/*
 * Turns a geometry into the ring of points it covers, working in floating point and rounding back
 * to integer coordinates as the last step. OutlineOf picks the source of the points by kind, and
 * Mapped puts each through the placement's matrix and offset, with Clamped keeping the result in
 * int range. HasOutline answers from the kind alone, so a kind it accepts can still yield no ring.
 */
#include "ShapeOutline.h"

#include "PathOutline.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace geometry {

namespace {

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The limits stay one inside the
// int range at both ends.
int Clamped(long double v)
{
    const long double r = std::llround(v);
    return int(std::max<long double>(INT_MIN + 1.0L, std::min<long double>(INT_MAX - 1.0L, r)));
}

Point Mapped(const Placement &t, double x, double y)
{
    return Point{Clamped((long double)t.a * x + (long double)t.b * y + t.dx),
                 Clamped((long double)t.c * x + (long double)t.d * y + t.dy)};
}

using V = OutlinePoint;

} // namespace

bool HasOutline(const Geometry &geometry)
{
    return geometry.kind == BOUNDARY || geometry.kind == BOX || geometry.kind == PATH;
}

bool OutlineOf(const Geometry &geometry, const Placement &placement, Ring *ring)
{
    ring->clear();
    switch (geometry.kind) {
    case BOUNDARY:
        ring->reserve(geometry.points.size());
        // An identity placement copies the points as they are, skipping the rounding and clamping.
        for (const Point &p : geometry.points)
            ring->push_back(placement.IsIdentity() ? p : Mapped(placement, p.x, p.y));
        return ring->size() >= 3;
    case BOX: {
        if (geometry.points.empty())
            return false;
        // The extremes are taken before mapping, so a rotated placement turns the rectangle
        // itself. Points (0,0), (10,0), (10,5), (0,5), (0,0) give just four corners, without the
        // repeated last one.
        int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
        for (const Point &p : geometry.points) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        for (const V &v : {V{double(minX), double(minY)}, V{double(maxX), double(minY)}, V{double(maxX), double(maxY)},
                           V{double(minX), double(maxY)}})
            ring->push_back(Mapped(placement, v.x, v.y));
        return true;
    }
    case PATH: {
        const auto &path = static_cast<const PathGeometry &>(geometry);
        // The width is magnified with the placement, an absolute width
        // (negative in the file) too.
        const std::vector<V> outline = PathOutline(path);
        for (const V &v : outline)
            ring->push_back(Mapped(placement, v.x, v.y));
        return ring->size() >= 3;
    }
    default: return false;
    }
}

} // namespace geometry
