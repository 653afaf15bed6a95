#include "PolygonSizing.h"

#include <algorithm>
#include <cmath>

namespace geometry {

namespace {

// The sine of a turn below which a corner counts as straight on or straight
// back, and the slack of the comparisons, as KLayout takes them.
constexpr double kStraight = 1e-2;
constexpr double kTiny = 1e-5;

struct Vec {
    double x, y;
};

Point Rounded(double x, double y)
{
    return Point{int(std::llround(x)), int(std::llround(y))};
}

// The contour of `ring` with every edge moved (outward for `grow`, else
// inward; material is on the left of every ring), joined at each corner as
// KLayout joins them: where the moved edges part, they run on to meet, or
// are cut beyond the mode's reach; where they close in, or the ring runs on
// or turns back almost straight, the contour loops through the corner
// itself. The loops wind the other way, so the positively wound area of
// all contours is the sized shape.
Ring SizedContour(const Ring &ring, const SizeOptions &options, bool grow, double reach)
{
    const size_t n = ring.size();
    Ring contour;
    if (n < 3)
        return contour;
    const double dx = std::abs(double(options.dx)), dy = std::abs(double(options.dy));
    std::vector<Vec> direction(n), offset(n);
    for (size_t i = 0; i < n; ++i) {
        const Point &a = ring[i], &b = ring[(i + 1) % n];
        const double ex = double(b.x) - a.x, ey = double(b.y) - a.y, length = std::hypot(ex, ey);
        direction[i] = {ex / length, ey / length};
        // The right-hand normal points out of the material.
        Vec normal{direction[i].y, -direction[i].x};
        if (!grow)
            normal = {-normal.x, -normal.y};
        const double distance = std::hypot(dx * normal.x, dy * normal.y);
        offset[i] = {normal.x * distance, normal.y * distance};
    }
    contour.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        // The corner at ring[i], from edge `in` to edge `out`.
        const size_t in = (i + n - 1) % n, out = i;
        const Vec &e1 = direction[in], &e2 = direction[out];
        const double cross = e1.x * e2.y - e1.y * e2.x, dot = e1.x * e2.x + e1.y * e2.y;
        const Point &v = ring[i];
        const Vec q1{v.x + offset[in].x, v.y + offset[in].y}, q2{v.x + offset[out].x, v.y + offset[out].y};
        const double parting = grow ? cross : -cross;
        if (parting < kStraight) {
            if (parting > -kStraight && dot > 0) {
                contour.push_back(Rounded(q1.x, q1.y)); // straight on
            } else {
                contour.push_back(Rounded(q1.x, q1.y));
                contour.push_back(v);
                contour.push_back(Rounded(q2.x, q2.y));
            }
            continue;
        }
        // Where the moved edges meet: q1 + l1 e1 = q2 - l2 e2.
        const Vec gap{q2.x - q1.x, q2.y - q1.y};
        const double l1 = (gap.x * e2.y - gap.y * e2.x) / cross, l2 = -(gap.x * e1.y - gap.y * e1.x) / cross;
        const double l1max = reach * std::hypot(offset[in].x, offset[in].y);
        const double l2max = reach * std::hypot(offset[out].x, offset[out].y);
        if ((l1 < -kTiny) != (l2 < -kTiny)) {
            // The moved edges meet behind one of them: joined directly.
            contour.push_back(Rounded(q1.x, q1.y));
            contour.push_back(Rounded(q2.x, q2.y));
        } else if (l1 < l1max + kTiny && l2 < l2max + kTiny) {
            contour.push_back(Rounded(q1.x + l1 * e1.x, q1.y + l1 * e1.y));
        } else {
            const double run1 = std::min(l1, l1max), run2 = std::min(l2, l2max);
            contour.push_back(Rounded(q1.x + run1 * e1.x, q1.y + run1 * e1.y));
            contour.push_back(Rounded(q2.x - run2 * e2.x, q2.y - run2 * e2.y));
        }
    }
    return contour;
}

} // namespace

double CornerReachOf(int mode)
{
    // tan(limit / 2) for the limits 0, 45, 90, 135, about 168 and about 179
    // degrees.
    static const double reaches[] = {0, M_SQRT2 - 1, 1, M_SQRT2 + 1, 10, 100};
    return mode >= 0 && mode <= 5 ? reaches[mode] : 100;
}

bool Size(std::vector<Ring> rings, const SizeOptions &options, std::vector<Ring> &out, std::string &problem)
{
    out.clear();
    if ((options.dx > 0 && options.dy < 0) || (options.dx < 0 && options.dy > 0)) {
        problem = "the x and y distances must not differ in sign";
        return false;
    }
    const int reach = std::max(std::abs(options.dx), std::abs(options.dy));
    const double cornerReach = CornerReachOf(options.mode);
    // A corner reaches up to the distance x (1 + cornerReach) away.
    const int margin = int(std::min<double>(double(1 << 29), std::ceil(reach * (1 + cornerReach)) + 2));
    if (!WithinEngineRange(rings, margin)) {
        problem = "the shapes lie too near the ends of the coordinate range to be sized by this distance";
        return false;
    }
    if (reach == 0) {
        out = Merge(std::move(rings), options.merge);
        return true;
    }
    bool manhattan = true;
    for (const Ring &ring : rings)
        manhattan = manhattan && IsManhattan(ring);
    if (manhattan && cornerReach >= 1) {
        out = Grown90(std::move(rings), options.dx, options.dy, options.merge);
        return true;
    }
    std::vector<std::vector<Ring>> polygons;
    bool mergedManhattan = true;
    if (!MergeWithHoles(rings, options.merge.fillEveryLobe, polygons, mergedManhattan)) {
        problem = "the shapes lie too near the ends of the coordinate range to be sized by this distance";
        return false;
    }
    const bool grow = options.dx > 0 || options.dy > 0;
    std::vector<Ring> contours;
    for (const std::vector<Ring> &polygon : polygons)
        for (const Ring &ring : polygon) {
            Ring contour = SizedContour(ring, options, grow, cornerReach);
            if (contour.size() >= 3)
                contours.push_back(std::move(contour));
        }
    out = MergeContours(contours, options.merge);
    return true;
}

} // namespace geometry
