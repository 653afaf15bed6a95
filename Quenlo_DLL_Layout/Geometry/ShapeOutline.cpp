#include "ShapeOutline.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace geometry {

namespace {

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

struct V {
    double x, y;
};

// The outline of a path in its cell's coordinates, as doubles: the left
// side forwards and the right side back, joins mitred.
std::vector<V> PathOutline(const PathGeometry &path)
{
    std::vector<V> points;
    for (const Point &p : path.points)
        if (points.empty() || points.back().x != p.x || points.back().y != p.y)
            points.push_back(V{double(p.x), double(p.y)});
    const double half = std::abs(double(path.width)) / 2.0;
    if (half == 0)
        return {};
    double begin = 0, end = 0;
    switch (path.pathType) {
    case 1: // round ends: taken as square ends of half the width
    case 2: begin = end = half; break;
    case 4:
        begin = path.beginExtension;
        end = path.endExtension;
        break;
    default: break;
    }
    if (points.size() == 1) {
        if (begin == 0 && end == 0)
            return {};
        const V c = points[0];
        return {{c.x - begin, c.y - half}, {c.x + end, c.y - half}, {c.x + end, c.y + half}, {c.x - begin, c.y + half}};
    }
    const size_t n = points.size();
    const auto direction = [&](size_t i) {
        const double dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
        const double length = std::hypot(dx, dy);
        return V{dx / length, dy / length};
    };
    // The ends, moved along their segments by the extensions.
    const V d0 = direction(0), dn = direction(n - 2);
    points[0] = V{points[0].x - d0.x * begin, points[0].y - d0.y * begin};
    points[n - 1] = V{points[n - 1].x + dn.x * end, points[n - 1].y + dn.y * end};
    std::vector<V> left(n), right(n);
    for (size_t i = 0; i < n; ++i) {
        const V in = direction(i == 0 ? 0 : i - 1);
        const V out = direction(i + 1 == n ? n - 2 : i);
        // Left normals of the two segments, and the mitre between them.
        const V n1{-in.y, in.x}, n2{-out.y, out.x};
        const double cosine = 1.0 + n1.x * n2.x + n1.y * n2.y;
        V offset{n1.x * half, n1.y * half};
        if (cosine > 1e-9)
            offset = V{(n1.x + n2.x) * half / cosine, (n1.y + n2.y) * half / cosine};
        left[i] = V{points[i].x + offset.x, points[i].y + offset.y};
        right[i] = V{points[i].x - offset.x, points[i].y - offset.y};
    }
    std::vector<V> outline(left);
    outline.insert(outline.end(), right.rbegin(), right.rend());
    return outline;
}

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
        for (const Point &p : geometry.points)
            ring->push_back(placement.IsIdentity() ? p : Mapped(placement, p.x, p.y));
        return ring->size() >= 3;
    case BOX: {
        if (geometry.points.empty())
            return false;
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
