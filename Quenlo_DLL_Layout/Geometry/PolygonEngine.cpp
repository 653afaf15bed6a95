#include "PolygonEngine.h"

#include <boost/polygon/polygon.hpp>

#include <algorithm>
#include <cstdint>

namespace bp = boost::polygon;
using namespace boost::polygon::operators;

namespace geometry {

namespace {

using P90 = bp::polygon_90_data<int>;
using PAny = bp::polygon_data<int>;
using Set90 = bp::polygon_90_set_data<int>;
using SetAny = bp::polygon_set_data<int>;
using BPoint = bp::point_data<int>;

std::vector<BPoint> ToBoost(const Ring &ring)
{
    std::vector<BPoint> points;
    points.reserve(ring.size());
    for (const Point &p : ring)
        points.emplace_back(p.x, p.y);
    return points;
}

template <typename Polygon> Ring FromBoost(const Polygon &polygon)
{
    Ring ring;
    ring.reserve(polygon.size());
    for (auto it = polygon.begin(); it != polygon.end(); ++it)
        ring.push_back(Point{(*it).x(), (*it).y()});
    return ring;
}

// Whether two edges of the ring that are not neighbours meet: checked
// pairwise for small rings; a large ring is taken as crossing itself (it is
// then merged reversed as well, which costs time, never a lobe).
bool MayCrossItself(const Ring &ring)
{
    const size_t n = ring.size();
    if (n > 256)
        return true;
    const auto orient = [](const Point &a, const Point &b, const Point &c) {
        const long double v = (long double)(int64_t(b.x) - a.x) * (int64_t(c.y) - a.y)
                            - (long double)(int64_t(b.y) - a.y) * (int64_t(c.x) - a.x);
        return v > 0 ? 1 : (v < 0 ? -1 : 0);
    };
    const auto onSegment = [](const Point &a, const Point &b, const Point &p) {
        return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y
            && p.y <= std::max(a.y, b.y);
    };
    for (size_t i = 0; i < n; ++i) {
        const Point &a = ring[i], &b = ring[(i + 1) % n];
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue; // neighbours through the closing edge
            const Point &c = ring[j], &d = ring[(j + 1) % n];
            const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
            if (o1 != o2 && o3 != o4)
                return true;
            if ((o1 == 0 && onSegment(a, b, c)) || (o2 == 0 && onSegment(a, b, d)) || (o3 == 0 && onSegment(c, d, a))
                || (o4 == 0 && onSegment(c, d, b)))
                return true;
        }
    }
    return false;
}

// Union of `rings` (oriented counter-clockwise) in the set type, as rings.
template <typename Set, typename Polygon> std::vector<Ring> Union(const std::vector<Ring> &rings)
{
    Set set;
    for (const Ring &ring : rings) {
        Polygon polygon;
        const std::vector<BPoint> points = ToBoost(ring);
        polygon.set(points.begin(), points.end());
        set.insert(polygon);
    }
    std::vector<Polygon> merged;
    set.get(merged);
    std::vector<Ring> out;
    out.reserve(merged.size());
    for (const Polygon &polygon : merged)
        out.push_back(FromBoost(polygon));
    return out;
}

std::vector<Ring> UnionOf(const std::vector<Ring> &rings, bool manhattan)
{
    return manhattan ? Union<Set90, P90>(rings) : Union<SetAny, PAny>(rings);
}

// A ring that crosses itself as simple rings: its lobes of either winding.
// The engine takes a whole polygon by its net winding, so the lobes that run
// the other way would count as holes; its edges one by one keep each
// lobe's own winding, taken once as it is and once reversed.
std::vector<Ring> Lobes(const Ring &ring)
{
    const std::vector<BPoint> points = ToBoost(ring);
    std::vector<Ring> lobes;
    for (bool reversed : {false, true}) {
        SetAny set;
        set.insert_vertex_sequence(points.begin(), points.end(), bp::COUNTERCLOCKWISE, reversed);
        std::vector<PAny> pieces;
        set.get(pieces);
        for (const PAny &piece : pieces)
            lobes.push_back(FromBoost(piece));
    }
    return lobes;
}

// The part of `ring` inside [x0, x1) x [y0, y1) (the rectangle's edges as
// given), as rings.
std::vector<Ring> Clip(const Ring &ring, bool manhattan, int x0, int y0, int x1, int y1)
{
    const std::vector<BPoint> points = ToBoost(ring);
    std::vector<Ring> out;
    const auto take = [&out](const auto &pieces) {
        for (const auto &piece : pieces)
            out.push_back(FromBoost(piece));
    };
    if (manhattan) {
        P90 polygon;
        polygon.set(points.begin(), points.end());
        Set90 a, b;
        a.insert(polygon);
        b.insert(bp::rectangle_data<int>(x0, y0, x1, y1));
        Set90 cut = a;
        cut &= b;
        std::vector<P90> pieces;
        cut.get(pieces);
        take(pieces);
    } else {
        PAny polygon;
        polygon.set(points.begin(), points.end());
        SetAny a, b;
        a.insert(polygon);
        b.insert(bp::rectangle_data<int>(x0, y0, x1, y1));
        SetAny cut = a & b;
        std::vector<PAny> pieces;
        cut.get(pieces);
        take(pieces);
    }
    return out;
}

// Cuts `ring` into pieces of at most `maxPoints` points, by slabs across
// the axis in which its points spread, at quantiles of their coordinates.
void Split(Ring ring, bool manhattan, size_t maxPoints, int depth, std::vector<Ring> &out)
{
    Tidy(ring);
    if (ring.size() <= maxPoints || depth > 24 || ring.size() < 4) {
        // Counter-clockwise, as the engine's input; the engine gives them
        // the other way round.
        if (DoubleArea(ring) < 0)
            std::reverse(ring.begin(), ring.end());
        if (ring.size() >= 3)
            out.push_back(std::move(ring));
        return;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool vertical = (depth + attempt) % 2 == 0;
        std::vector<int> values;
        values.reserve(ring.size());
        for (const Point &p : ring)
            values.push_back(vertical ? p.x : p.y);
        std::sort(values.begin(), values.end());
        const int low = values.front(), high = values.back();
        const size_t pieces = std::min<size_t>(64, (ring.size() + maxPoints / 2 - 1) / (maxPoints / 2));
        std::vector<int> cuts{low};
        for (size_t k = 1; k < pieces; ++k) {
            const int at = values[ring.size() * k / pieces];
            if (at > cuts.back() && at < high)
                cuts.push_back(at);
        }
        cuts.push_back(high);
        if (cuts.size() < 3)
            continue; // all points on few lines across: try the other axis
        int minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
        for (const Point &p : ring) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        for (size_t k = 0; k + 1 < cuts.size(); ++k) {
            const std::vector<Ring> parts = vertical ? Clip(ring, manhattan, cuts[k], minY, cuts[k + 1], maxY)
                                                     : Clip(ring, manhattan, minX, cuts[k], maxX, cuts[k + 1]);
            for (const Ring &part : parts)
                Split(part, manhattan, maxPoints, depth + 1, out);
        }
        return;
    }
    out.push_back(std::move(ring));
}

} // namespace

bool IsManhattan(const Ring &ring)
{
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
        const Point &a = ring[i], &b = ring[(i + 1) % n];
        if (a.x != b.x && a.y != b.y)
            return false;
    }
    return true;
}

long double DoubleArea(const Ring &ring)
{
    long double area = 0;
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
        const Point &a = ring[i], &b = ring[(i + 1) % n];
        area += (long double)a.x * b.y - (long double)b.x * a.y;
    }
    return area;
}

void Tidy(Ring &ring)
{
    // Repeated points, the closing point among them.
    ring.erase(std::unique(ring.begin(), ring.end(), [](const Point &a, const Point &b) { return a.x == b.x && a.y == b.y; }),
               ring.end());
    while (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y)
        ring.pop_back();
    // Points between their neighbours on one straight line; a point where
    // the ring turns back (a spike, or the end of a cut line) stays.
    bool removed = true;
    while (removed && ring.size() >= 3) {
        removed = false;
        Ring kept;
        kept.reserve(ring.size());
        const size_t n = ring.size();
        for (size_t i = 0; i < n; ++i) {
            const Point &a = kept.empty() ? ring[(i + n - 1) % n] : kept.back();
            const Point &b = ring[i];
            const Point &c = ring[(i + 1) % n];
            const long double cross = (long double)(int64_t(b.x) - a.x) * (int64_t(c.y) - b.y)
                                    - (long double)(int64_t(b.y) - a.y) * (int64_t(c.x) - b.x);
            const long double dot = (long double)(int64_t(b.x) - a.x) * (int64_t(c.x) - b.x)
                                  + (long double)(int64_t(b.y) - a.y) * (int64_t(c.y) - b.y);
            if (cross == 0 && dot > 0) {
                removed = true;
                continue;
            }
            kept.push_back(b);
        }
        ring.swap(kept);
    }
}

std::vector<Ring> Merge(std::vector<Ring> rings, const MergeOptions &options)
{
    std::vector<Ring> oriented;
    oriented.reserve(rings.size());
    bool manhattan = true;
    for (Ring &ring : rings) {
        Tidy(ring);
        if (ring.size() < 3)
            continue;
        manhattan = manhattan && IsManhattan(ring);
        if (options.fillEveryLobe && MayCrossItself(ring)) {
            for (Ring &lobe : Lobes(ring))
                oriented.push_back(std::move(lobe));
            continue;
        }
        const long double area = DoubleArea(ring);
        if (area == 0)
            continue;
        if (area < 0)
            std::reverse(ring.begin(), ring.end());
        oriented.push_back(std::move(ring));
    }
    std::vector<Ring> merged = UnionOf(oriented, manhattan);
    std::vector<Ring> out;
    out.reserve(merged.size());
    const size_t maxPoints = std::max<size_t>(options.maxPoints, 4);
    for (Ring &ring : merged)
        Split(std::move(ring), manhattan, maxPoints, 0, out);
    return out;
}

} // namespace geometry
