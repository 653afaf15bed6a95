#include "HoleJoin.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace geometry {

namespace {

using Wide = __int128;

// The ring as a list of nodes, so that a hole goes in at any vertex in
// constant time.
struct Nodes {
    std::vector<Point> at;
    std::vector<uint32_t> next, prev;

    uint32_t Add(const Point &p)
    {
        at.push_back(p);
        next.push_back(uint32_t(at.size() - 1));
        prev.push_back(uint32_t(at.size() - 1));
        return uint32_t(at.size() - 1);
    }
    // A closed list of `ring`'s points; returns its first node.
    uint32_t AddRing(const Ring &ring)
    {
        const uint32_t first = uint32_t(at.size());
        for (size_t k = 0; k < ring.size(); ++k) {
            Add(ring[k]);
            const uint32_t node = first + uint32_t(k);
            next[node] = k + 1 < ring.size() ? node + 1 : first;
            prev[node] = k > 0 ? node - 1 : first + uint32_t(ring.size()) - 1;
        }
        return first;
    }
};

int Orient(const Point &a, const Point &b, const Point &c)
{
    const Wide v = Wide(int64_t(b.x) - a.x) * (int64_t(c.y) - a.y) - Wide(int64_t(b.y) - a.y) * (int64_t(c.x) - a.x);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Whether the direction from node `v` towards `target` starts into the
// filled side of the ring (on the left of a counter-clockwise ring).
bool LocallyInside(const Nodes &nodes, uint32_t v, const Point &target)
{
    const Point &u = nodes.at[nodes.prev[v]], &p = nodes.at[v], &w = nodes.at[nodes.next[v]];
    const bool afterIn = Orient(u, p, target) > 0, beforeIn = Orient(p, w, target) > 0;
    return Orient(u, p, w) > 0 ? afterIn && beforeIn : afterIn || beforeIn;
}

int Sign(int64_t v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Whether `p` lies inside or on the triangle of `m`, the crossing of the ray
// from `m` to the left with the edge `a`-`b`, and that edge's end `c` on
// the left. The crossing is rarely on the grid; its sides are taken by the
// lines through it: the ray, and the edge.
bool InTriangle(const Point &m, const Point &a, const Point &b, const Point &c, const Point &p)
{
    if (c.y == m.y) // the crossing is `c`: the triangle is the ray's run
        return p.y == m.y && p.x >= c.x && p.x <= m.x;
    const auto agrees = [](int side, int reference) { return side == 0 || side == reference; };
    const Point leftOfM{m.x - 1, m.y};
    return agrees(Sign(int64_t(p.y) - m.y), Sign(int64_t(c.y) - m.y)) && agrees(Orient(a, b, p), Orient(a, b, m))
        && agrees(Orient(c, m, p), Orient(c, m, leftOfM));
}

// The node of the ring from `start` that the hole's vertex `m` joins, or
// -1 when no clean choice is found.
int64_t Bridge(const Nodes &nodes, uint32_t start, const Point &m)
{
    // The nearest crossing of the ray from `m` to the left: x = num / den.
    bool found = false;
    Wide bestNum = 0, bestDen = 1;
    uint32_t edge = start;
    uint32_t v = start;
    do {
        const Point &a = nodes.at[v], &b = nodes.at[nodes.next[v]];
        if (a.y != b.y && std::min(a.y, b.y) <= m.y && m.y <= std::max(a.y, b.y)) {
            Wide num = Wide(a.x) * (int64_t(b.y) - a.y) + Wide(int64_t(m.y) - a.y) * (int64_t(b.x) - a.x);
            Wide den = int64_t(b.y) - a.y;
            if (den < 0)
                num = -num, den = -den;
            if (num <= Wide(m.x) * den && (!found || num * bestDen > bestNum * den)) {
                found = true;
                bestNum = num, bestDen = den, edge = v;
            }
        }
        v = nodes.next[v];
    } while (v != start);
    if (!found || bestNum == Wide(m.x) * bestDen)
        return -1; // no contour on the left, or the hole touches it
    const Point &a = nodes.at[edge], &b = nodes.at[nodes.next[edge]];
    const Point candidate = a.x < b.x ? a : b;
    // Of the vertices in the triangle of `m`, the crossing and the edge's
    // end on the left, the one nearest in angle to the ray is visible from
    // `m`; a cut to it crosses nothing.
    int64_t best = -1;
    int64_t bestRise = 0, bestRun = 1;
    v = start;
    do {
        const Point &p = nodes.at[v];
        if (p.x < m.x && p.x >= candidate.x && InTriangle(m, a, b, candidate, p) && LocallyInside(nodes, v, m)) {
            const int64_t rise = std::abs(int64_t(m.y) - p.y), run = int64_t(m.x) - p.x;
            const Wide lhs = Wide(rise) * bestRun, rhs = Wide(bestRise) * run;
            if (best < 0 || lhs < rhs || (lhs == rhs && p.x > nodes.at[best].x)) {
                best = v;
                bestRise = rise, bestRun = run;
            }
        }
        v = nodes.next[v];
    } while (v != start);
    return best;
}

} // namespace

bool JoinHoles(const Ring &outer, const std::vector<Ring> &holes, size_t budget, Ring &joined)
{
    size_t total = outer.size();
    for (const Ring &hole : holes)
        total += hole.size();
    if (holes.size() > budget / std::max<size_t>(total, 1))
        return false;
    Nodes nodes;
    nodes.at.reserve(total + 2 * holes.size());
    const uint32_t start = nodes.AddRing(outer);
    // Each hole by its leftmost vertex (then lowest), holes from left to
    // right: a ray to the left of one meets no hole not yet joined.
    std::vector<std::pair<size_t, size_t>> order; // hole, its leftmost vertex
    for (size_t h = 0; h < holes.size(); ++h) {
        const Ring &hole = holes[h];
        size_t left = 0;
        for (size_t k = 1; k < hole.size(); ++k)
            if (hole[k].x < hole[left].x || (hole[k].x == hole[left].x && hole[k].y < hole[left].y))
                left = k;
        order.emplace_back(h, left);
    }
    std::sort(order.begin(), order.end(), [&holes](const auto &a, const auto &b) {
        const Point &p = holes[a.first][a.second], &q = holes[b.first][b.second];
        return p.x != q.x ? p.x < q.x : p.y < q.y;
    });
    for (const auto &[h, left] : order) {
        const Ring &hole = holes[h];
        const int64_t to = Bridge(nodes, start, hole[left]);
        if (to < 0)
            return false;
        // to -> m -> around the hole -> m -> to -> on along the contour.
        const uint32_t first = nodes.AddRing(hole);
        const uint32_t m = first + uint32_t(left);
        const uint32_t mCopy = nodes.Add(hole[left]);
        const uint32_t toCopy = nodes.Add(nodes.at[to]);
        const uint32_t after = nodes.next[uint32_t(to)], beforeM = nodes.prev[m];
        nodes.next[uint32_t(to)] = m, nodes.prev[m] = uint32_t(to);
        nodes.next[beforeM] = mCopy, nodes.prev[mCopy] = beforeM;
        nodes.next[mCopy] = toCopy, nodes.prev[toCopy] = mCopy;
        nodes.next[toCopy] = after, nodes.prev[after] = toCopy;
    }
    joined.clear();
    joined.reserve(nodes.at.size());
    uint32_t v = start;
    do {
        joined.push_back(nodes.at[v]);
        v = nodes.next[v];
    } while (v != start);
    return true;
}

} // namespace geometry
