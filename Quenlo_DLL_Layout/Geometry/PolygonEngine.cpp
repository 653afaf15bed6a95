#include "PolygonEngine.h"

#include "HoleJoin.h"

#include <boost/polygon/polygon.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace bp = boost::polygon;
using namespace boost::polygon::operators;

namespace geometry {

namespace {

// Boost.Polygon on 32-bit coordinates, which must lie within 2^30 of the
// origin (UnionOf takes care of wider sets).
using P90 = bp::polygon_90_data<int>;
using PAny = bp::polygon_data<int>;
using Set90 = bp::polygon_90_set_data<int>;
using SetAny = bp::polygon_set_data<int>;
using BPoint = bp::point_data<int>;

constexpr int kNarrowLimit = 1 << 30;

template <typename T = int> std::vector<bp::point_data<T>> ToBoost(const Ring &ring)
{
    std::vector<bp::point_data<T>> points;
    points.reserve(ring.size());
    for (const Point &p : ring)
        points.emplace_back(T(p.x), T(p.y));
    return points;
}

template <typename Polygon> Ring FromBoost(const Polygon &polygon)
{
    Ring ring;
    ring.reserve(polygon.size());
    for (auto it = polygon.begin(); it != polygon.end(); ++it)
        ring.push_back(Point{int((*it).x()), int((*it).y())});
    return ring;
}

bool IsNarrow(const std::vector<Ring> &rings)
{
    for (const Ring &ring : rings)
        for (const Point &p : ring)
            if (p.x <= -kNarrowLimit || p.x >= kNarrowLimit || p.y <= -kNarrowLimit || p.y >= kNarrowLimit)
                return false;
    return true;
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

// Vertex visits the joining of holes may take for one polygon; beyond, the
// engine joins them (rounding their vertices).
constexpr size_t kHoleJoinBudget = size_t(1) << 28;

// A polygon's rings, outline first: tidied, the outline counter-clockwise,
// the holes clockwise (material on the left of each).
void OrientRings(std::vector<Ring> &rings)
{
    for (size_t k = 0; k < rings.size(); ++k) {
        Tidy(rings[k]);
        if ((DoubleArea(rings[k]) < 0) == (k == 0))
            std::reverse(rings[k].begin(), rings[k].end());
    }
}

// The polygons of a general set, hole-free: holes joined to their contour
// by cut lines between existing vertices.
void TakeJoined(const SetAny &set, std::vector<Ring> &out)
{
    std::vector<bp::polygon_with_holes_data<int>> polygons;
    set.get(polygons);
    for (const auto &polygon : polygons) {
        std::vector<Ring> holes{FromBoost(polygon)};
        for (auto hole = polygon.begin_holes(); hole != polygon.end_holes(); ++hole)
            holes.push_back(FromBoost(*hole));
        OrientRings(holes);
        Ring outer = std::move(holes.front());
        holes.erase(holes.begin());
        Ring joined;
        if (holes.empty()) {
            out.push_back(std::move(outer));
        } else if (JoinHoles(outer, holes, kHoleJoinBudget, joined)) {
            out.push_back(std::move(joined));
        } else {
            SetAny alone;
            alone.insert(polygon);
            std::vector<PAny> pieces;
            alone.get(pieces);
            for (const PAny &piece : pieces)
                out.push_back(FromBoost(piece));
        }
    }
}

// Union of `rings` (oriented counter-clockwise), as rings.
template <typename Set, typename Polygon> Set SetOf(const std::vector<Ring> &rings)
{
    Set set;
    for (const Ring &ring : rings) {
        Polygon polygon;
        const std::vector<BPoint> points = ToBoost(ring);
        polygon.set(points.begin(), points.end());
        set.insert(polygon);
    }
    return set;
}

// `a` op `b`; a union of `a` alone when `b` is empty.
template <typename Set, typename Polygon>
Set Apply(const std::vector<Ring> &a, const std::vector<Ring> &b, Operation op)
{
    Set result = SetOf<Set, Polygon>(a);
    if (b.empty() && op != Operation::And)
        return result;
    const Set other = SetOf<Set, Polygon>(b);
    switch (op) {
    case Operation::And: result &= other; break;
    case Operation::Or: result |= other; break;
    case Operation::Xor: result ^= other; break;
    case Operation::Not: result -= other; break;
    }
    return result;
}

std::vector<Ring> NarrowOperate(const std::vector<Ring> &a, const std::vector<Ring> &b, Operation op, bool manhattan)
{
    std::vector<Ring> out;
    if (manhattan) {
        std::vector<P90> merged;
        Apply<Set90, P90>(a, b, op).get(merged);
        out.reserve(merged.size());
        for (const P90 &polygon : merged)
            out.push_back(FromBoost(polygon));
    } else {
        TakeJoined(Apply<SetAny, PAny>(a, b, op), out);
    }
    return out;
}

std::vector<Ring> NarrowUnion(const std::vector<Ring> &rings, bool manhattan)
{
    return NarrowOperate(rings, {}, Operation::Or, manhattan);
}

// `ring` cut to the rectangle [x0, x1] x [y0, y1] (Sutherland-Hodgman, one
// side at a time, crossings rounded to the grid): the part inside, with
// zero-width runs along the sides where the ring leaves and comes back,
// which the union that follows removes.
Ring ClipToBox(const Ring &ring, long long x0, long long y0, long long x1, long long y1)
{
    struct Q {
        long long x, y;
    };
    std::vector<Q> points;
    for (const Point &p : ring)
        points.push_back({p.x, p.y});
    for (int side = 0; side < 4 && !points.empty(); ++side) {
        const auto inside = [&](const Q &q) {
            switch (side) {
            case 0: return q.x >= x0;
            case 1: return q.x <= x1;
            case 2: return q.y >= y0;
            default: return q.y <= y1;
            }
        };
        const auto cross = [&](const Q &a, const Q &b) {
            const long double t = side < 2 ? (long double)((side == 0 ? x0 : x1) - a.x) / (b.x - a.x)
                                           : (long double)((side == 2 ? y0 : y1) - a.y) / (b.y - a.y);
            if (side < 2)
                return Q{side == 0 ? x0 : x1, (long long)std::llround(a.y + t * (b.y - a.y))};
            return Q{(long long)std::llround(a.x + t * (b.x - a.x)), side == 2 ? y0 : y1};
        };
        std::vector<Q> kept;
        for (size_t i = 0; i < points.size(); ++i) {
            const Q &a = points[i], &b = points[(i + 1) % points.size()];
            if (inside(a)) {
                kept.push_back(a);
                if (!inside(b))
                    kept.push_back(cross(a, b));
            } else if (inside(b)) {
                kept.push_back(cross(a, b));
            }
        }
        points.swap(kept);
    }
    Ring out;
    for (const Q &q : points)
        out.push_back(Point{int(q.x), int(q.y)});
    return out;
}

// The engine computes differences and areas of coordinates in their own
// type; beyond 2^30 from the origin they overflow. Such sets are combined
// in tiles of 2^29, each moved to the origin, and cut at the tiles' sides.
std::vector<Ring> OperateOf(const std::vector<Ring> &a, const std::vector<Ring> &b, Operation op, bool manhattan)
{
    if (IsNarrow(a) && IsNarrow(b))
        return NarrowOperate(a, b, op, manhattan);
    constexpr long long tile = 1LL << 29;
    long long minX = LLONG_MAX, minY = LLONG_MAX, maxX = LLONG_MIN, maxY = LLONG_MIN;
    for (const std::vector<Ring> *rings : {&a, &b})
        for (const Ring &ring : *rings)
            for (const Point &p : ring) {
                minX = std::min<long long>(minX, p.x), maxX = std::max<long long>(maxX, p.x);
                minY = std::min<long long>(minY, p.y), maxY = std::max<long long>(maxY, p.y);
            }
    std::vector<Ring> out;
    for (long long tx = minX; tx < maxX; tx += tile)
        for (long long ty = minY; ty < maxY; ty += tile) {
            const long long ex = std::min(tx + tile, maxX), ey = std::min(ty + tile, maxY);
            const auto local = [&](const std::vector<Ring> &rings) {
                std::vector<Ring> pieces;
                for (const Ring &ring : rings) {
                    Ring piece = ClipToBox(ring, tx, ty, ex, ey);
                    if (piece.size() < 3)
                        continue;
                    for (Point &p : piece)
                        p = Point{int(p.x - tx), int(p.y - ty)};
                    pieces.push_back(std::move(piece));
                }
                return pieces;
            };
            // Zero-width runs along the tile's sides, left by the clip,
            // must not stand as a shape of their own: each operand is
            // merged before the operation.
            std::vector<Ring> result;
            if (b.empty() && op == Operation::Or)
                result = NarrowUnion(local(a), manhattan);
            else
                result = NarrowOperate(NarrowUnion(local(a), manhattan), NarrowUnion(local(b), manhattan), op, manhattan);
            for (Ring &merged : result) {
                for (Point &p : merged)
                    p = Point{int(p.x + tx), int(p.y + ty)};
                out.push_back(std::move(merged));
            }
        }
    return out;
}

std::vector<Ring> UnionOf(const std::vector<Ring> &rings, bool manhattan)
{
    return OperateOf(rings, {}, Operation::Or, manhattan);
}

// A ring that crosses itself as simple rings: its lobes of either winding.
// The engine takes a whole polygon by its net winding, so the lobes that run
// the other way would count as holes; its edges one by one keep each
// lobe's own winding, taken once as it is and once reversed.
std::vector<Ring> LobesIn(const Ring &ring)
{
    const std::vector<BPoint> points = ToBoost(ring);
    std::vector<Ring> lobes;
    for (bool reversed : {false, true}) {
        SetAny set;
        set.insert_vertex_sequence(points.begin(), points.end(), bp::COUNTERCLOCKWISE, reversed);
        TakeJoined(set, lobes);
    }
    return lobes;
}

std::vector<Ring> Lobes(const Ring &ring)
{
    if (IsNarrow({ring}))
        return LobesIn(ring);
    // Too wide for the engine: its winding per lobe is not worked out; the
    // ring is taken whole (its lobes of the other winding may stay empty).
    return {ring};
}

// The part of the Manhattan `ring` inside [x0, x1) x [y0, y1), as rings.
std::vector<Ring> ClipManhattan(const Ring &ring, int x0, int y0, int x1, int y1)
{
    const std::vector<BPoint> points = ToBoost(ring);
    P90 polygon;
    polygon.set(points.begin(), points.end());
    Set90 a, b;
    a.insert(polygon);
    b.insert(bp::rectangle_data<int>(x0, y0, x1, y1));
    a &= b;
    std::vector<P90> pieces;
    a.get(pieces);
    std::vector<Ring> out;
    for (const P90 &piece : pieces)
        out.push_back(FromBoost(piece));
    return out;
}

// Slanted edges are cut by ClipToBox, which rounds a crossing the same way
// for the pieces on either side of a cut, so that they tile without slivers.
std::vector<Ring> Clip(const Ring &ring, bool manhattan, int x0, int y0, int x1, int y1)
{
    if (manhattan && IsNarrow({ring}))
        return ClipManhattan(ring, x0, y0, x1, y1);
    // A result of the tiled union lies within one tile: cut it there.
    long long minX = LLONG_MAX, minY = LLONG_MAX;
    for (const Point &p : ring)
        minX = std::min<long long>(minX, p.x), minY = std::min<long long>(minY, p.y);
    Ring local = ClipToBox(ring, x0, y0, x1, y1);
    for (Point &p : local)
        p = Point{int(p.x - minX), int(p.y - minY)};
    std::vector<Ring> out;
    if (local.size() >= 3 && IsNarrow({local}))
        for (Ring &piece : NarrowUnion({local}, manhattan)) {
            for (Point &p : piece)
                p = Point{int(p.x + minX), int(p.y + minY)};
            out.push_back(std::move(piece));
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

void Tidy(Ring &ring, bool removeSpikes)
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
            if (cross == 0 && (dot > 0 || removeSpikes)) {
                removed = true;
                continue;
            }
            kept.push_back(b);
        }
        ring.swap(kept);
    }
}

std::vector<Ring> Prepared(std::vector<Ring> rings, bool fillEveryLobe, bool &manhattan)
{
    std::vector<Ring> oriented;
    oriented.reserve(rings.size());
    manhattan = true;
    for (Ring &ring : rings) {
        // Spikes of the input cover nothing, and upset the engine.
        Tidy(ring, true);
        if (ring.size() < 3)
            continue;
        manhattan = manhattan && IsManhattan(ring);
        if (fillEveryLobe && MayCrossItself(ring)) {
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
    return oriented;
}

std::vector<Ring> Finished(std::vector<Ring> merged, bool manhattan, const MergeOptions &options)
{
    std::vector<Ring> out;
    out.reserve(merged.size());
    const size_t maxPoints = std::max<size_t>(options.maxPoints, 4);
    for (Ring &ring : merged)
        Split(std::move(ring), manhattan, maxPoints, 0, out);
    return out;
}

std::vector<Ring> Merge(std::vector<Ring> rings, const MergeOptions &options)
{
    bool manhattan = true;
    const std::vector<Ring> oriented = Prepared(std::move(rings), options.fillEveryLobe, manhattan);
    return Finished(UnionOf(oriented, manhattan), manhattan, options);
}

std::vector<Ring> Combine(std::vector<Ring> a, std::vector<Ring> b, Operation op, const MergeOptions &options)
{
    bool manhattanA = true, manhattanB = true;
    const std::vector<Ring> pa = Prepared(std::move(a), options.fillEveryLobe, manhattanA);
    const std::vector<Ring> pb = Prepared(std::move(b), options.fillEveryLobe, manhattanB);
    const bool manhattan = manhattanA && manhattanB;
    if (pb.empty()) // the engine takes an empty operand as "a alone"
        return op == Operation::And ? std::vector<Ring>() : Finished(UnionOf(pa, manhattan), manhattan, options);
    if (pa.empty())
        return op == Operation::Or || op == Operation::Xor ? Finished(UnionOf(pb, manhattan), manhattan, options)
                                                         : std::vector<Ring>();
    return Finished(OperateOf(pa, pb, op, manhattan), manhattan, options);
}

bool MergeWithHoles(std::vector<Ring> rings, bool fillEveryLobe, std::vector<std::vector<Ring>> &polygons, bool &manhattan)
{
    const std::vector<Ring> oriented = Prepared(std::move(rings), fillEveryLobe, manhattan);
    if (!IsNarrow(oriented))
        return false;
    const auto take = [&polygons](const auto &merged) {
        for (const auto &polygon : merged) {
            std::vector<Ring> rings{FromBoost(polygon)};
            for (auto hole = polygon.begin_holes(); hole != polygon.end_holes(); ++hole)
                rings.push_back(FromBoost(*hole));
            OrientRings(rings);
            polygons.push_back(std::move(rings));
        }
    };
    if (manhattan) {
        std::vector<bp::polygon_90_with_holes_data<int>> merged;
        SetOf<Set90, P90>(oriented).get(merged);
        take(merged);
        return true;
    }
    // The engine rounds crossings down to its grid. Worked on a grid finer
    // by 2^shift (64-bit, the largest coordinate kept under 2^32) and then
    // rounded to the nearest point, the crossings land where KLayout puts
    // them: sizing makes much of a spike a unit wider or narrower.
    long long largest = 1;
    for (const Ring &ring : oriented)
        for (const Point &p : ring)
            largest = std::max({largest, std::abs((long long)p.x), std::abs((long long)p.y)});
    int shift = 0;
    while (shift < 12 && (largest << (shift + 1)) < (1LL << 32))
        ++shift;
    const long long finer = 1LL << shift;
    bp::polygon_set_data<long long> fine;
    for (const Ring &ring : oriented) {
        std::vector<bp::point_data<long long>> points;
        points.reserve(ring.size());
        for (const Point &p : ring)
            points.emplace_back((long long)p.x * finer, (long long)p.y * finer);
        bp::polygon_data<long long> polygon;
        polygon.set(points.begin(), points.end());
        fine.insert(polygon);
    }
    std::vector<bp::polygon_with_holes_data<long long>> merged;
    fine.get(merged);
    const double scale = std::ldexp(1.0, -shift);
    const auto coarse = [scale](const auto &contour) {
        Ring ring;
        for (auto it = contour.begin(); it != contour.end(); ++it)
            ring.push_back(Point{int(std::llround((*it).x() * scale)), int(std::llround((*it).y() * scale))});
        return ring;
    };
    for (const auto &polygon : merged) {
        std::vector<Ring> rings{coarse(polygon)};
        for (auto hole = polygon.begin_holes(); hole != polygon.end_holes(); ++hole)
            rings.push_back(coarse(*hole));
        OrientRings(rings);
        polygons.push_back(std::move(rings));
    }
    return true;
}

std::vector<Ring> MergeContours(const std::vector<Ring> &contours, const MergeOptions &options)
{
    SetAny set;
    for (const Ring &contour : contours) {
        const std::vector<BPoint> points = ToBoost(contour);
        set.insert_vertex_sequence(points.begin(), points.end(), bp::COUNTERCLOCKWISE, false);
    }
    std::vector<Ring> merged;
    TakeJoined(set, merged);
    return Finished(std::move(merged), false, options);
}

bool WithinEngineRange(const std::vector<Ring> &rings, int margin)
{
    const long long limit = kNarrowLimit - (long long)std::abs((long long)margin);
    for (const Ring &ring : rings)
        for (const Point &p : ring)
            if (p.x <= -limit || p.x >= limit || p.y <= -limit || p.y >= limit)
                return false;
    return true;
}

std::vector<Ring> Grown90(std::vector<Ring> rings, int dx, int dy, const MergeOptions &options)
{
    bool manhattan = true;
    const std::vector<Ring> oriented = Prepared(std::move(rings), options.fillEveryLobe, manhattan);
    Set90 set = SetOf<Set90, P90>(oriented);
    const auto grow = [](int d) { return d > 0 ? d : 0; };
    const auto shrink = [](int d) { return d < 0 ? -d : 0; };
    if (dx > 0 || dy > 0)
        set.bloat(grow(dx), grow(dx), grow(dy), grow(dy));
    if (dx < 0 || dy < 0)
        set.shrink(shrink(dx), shrink(dx), shrink(dy), shrink(dy));
    std::vector<P90> merged;
    set.get(merged);
    std::vector<Ring> out;
    for (const P90 &polygon : merged)
        out.push_back(FromBoost(polygon));
    return Finished(std::move(out), true, options);
}

} // namespace geometry
