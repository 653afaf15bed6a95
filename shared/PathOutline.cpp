/*
 * Turns a path's centre line into the polygon it covers. Consecutive repeated points are dropped,
 * the ends are moved by their extensions, and each point is then offset to both sides by half the
 * width. The result is one ring whose first point is not repeated at the end.
 */
#include "PathOutline.h"

#include <cmath>

std::vector<OutlinePoint> PathOutline(const PathGeometry &path)
{
    using V = OutlinePoint;
    // Equal neighbours must go, because direction divides by the segment's length.
    std::vector<V> points;
    for (const Point &p : path.points)
        if (points.empty() || points.back().x != p.x || points.back().y != p.y)
            points.push_back(V{double(p.x), double(p.y)});
    const double half = std::abs(double(path.width)) / 2.0;
    if (half == 0 || points.empty())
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
    // A single point has no direction, so its extensions run along x.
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
    // Both directions were taken before either end moves, since with two points they share one
    // segment.
    points[0] = V{points[0].x - d0.x * begin, points[0].y - d0.y * begin};
    points[n - 1] = V{points[n - 1].x + dn.x * end, points[n - 1].y + dn.y * end};
    std::vector<V> left(n), right(n);
    for (size_t i = 0; i < n; ++i) {
        const V in = direction(i == 0 ? 0 : i - 1);
        const V out = direction(i + 1 == n ? n - 2 : i);
        // Left normals of the two segments, and the mitre between them.
        const V n1{-in.y, in.x}, n2{-out.y, out.x};
        // One plus the cosine of the turn. Going right then up with half 5, the normals are (0,1)
        // and (-1,0), so this is 1 and the offset (-5,5). A full reversal gives 0, and the first
        // normal alone is used.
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
