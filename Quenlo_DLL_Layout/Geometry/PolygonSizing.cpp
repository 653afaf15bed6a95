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

// The moved edges of every ring, and the pieces that fill their corners,
// on the side of each ring that grows: outside for `grow`, else inside
// (material is on the left of every ring).
void AddEdgeBand(const Ring &ring, const SizeOptions &options, bool grow, double reach, std::vector<Ring> &band)
{
    const size_t n = ring.size();
    if (n < 3)
        return;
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
    for (size_t i = 0; i < n; ++i) {
        const Point &a = ring[i], &b = ring[(i + 1) % n];
        band.push_back({a, b, Rounded(b.x + offset[i].x, b.y + offset[i].y), Rounded(a.x + offset[i].x, a.y + offset[i].y)});
    }
    for (size_t i = 0; i < n; ++i) {
        // The corner at ring[i], from edge `in` to edge `out`.
        const size_t in = (i + n - 1) % n, out = i;
        const Vec &e1 = direction[in], &e2 = direction[out];
        const double cross = e1.x * e2.y - e1.y * e2.x;
        // Only where the moved edges part (a left turn grows apart outside,
        // a right turn inside), and not where the ring runs on almost
        // straight or turns almost straight back (within about half a
        // degree): there the moved edges join as they are, as KLayout joins
        // them.
        if (grow ? cross < kStraight : cross > -kStraight)
            continue;
        const Point &v = ring[i];
        const Vec q1{v.x + offset[in].x, v.y + offset[in].y}, q2{v.x + offset[out].x, v.y + offset[out].y};
        // Where the moved edges meet: q1 + l1 e1 = q2 - l2 e2.
        const Vec gap{q2.x - q1.x, q2.y - q1.y};
        const double l1 = (gap.x * e2.y - gap.y * e2.x) / cross, l2 = -(gap.x * e1.y - gap.y * e1.x) / cross;
        const double l1max = reach * std::hypot(offset[in].x, offset[in].y);
        const double l2max = reach * std::hypot(offset[out].x, offset[out].y);
        Ring piece{v, Rounded(q1.x, q1.y)};
        if ((l1 < -kTiny) != (l2 < -kTiny)) {
            // The moved edges meet behind one of them: joined directly.
        } else if (l1 < l1max + kTiny && l2 < l2max + kTiny) {
            piece.push_back(Rounded(q1.x + l1 * e1.x, q1.y + l1 * e1.y));
        } else {
            const double run1 = std::min(l1, l1max), run2 = std::min(l2, l2max);
            piece.push_back(Rounded(q1.x + run1 * e1.x, q1.y + run1 * e1.y));
            piece.push_back(Rounded(q2.x - run2 * e2.x, q2.y - run2 * e2.y));
        }
        piece.push_back(Rounded(q2.x, q2.y));
        band.push_back(std::move(piece));
    }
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
    std::vector<Ring> band;
    for (const std::vector<Ring> &polygon : polygons)
        for (const Ring &ring : polygon)
            AddEdgeBand(ring, options, grow, cornerReach, band);
    out = Combine(std::move(rings), std::move(band), grow ? Operation::Or : Operation::Not, options.merge);
    return true;
}

} // namespace geometry
