#pragma once

// Where a layout's shapes land once its hierarchy is placed: the transform
// of a structure or array reference, the placements of a reference, a walk
// that follows them from the top-level elements, and the per-layer count and
// extent of what it places. Written independently of the viewer, so tests
// of any part that places elements can check against it. Needs only the
// layout model; no Qt, no layout library.

#include "Layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace placed {

// An affine map of the plane: x' = a x + b y + dx, y' = c x + d y + dy, in
// database units, kept in double so that magnifications and angles lose
// nothing on the way down a deep hierarchy.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, dx = 0, dy = 0;

    // The GDSII placement: magnify, mirror about the x axis when STRANS
    // bit 0x8000 is set, rotate counter-clockwise by `angle` degrees, then
    // move by (x, y). The absolute-magnification and absolute-angle bits are
    // not applied (no file of ours sets them).
    static Transform Placement(int16_t strans, double magnification, double angle, double x, double y)
    {
        double cosine = 0, sine = 0;
        const double quarterTurns = angle / 90.0;
        if (quarterTurns == std::floor(quarterTurns)) {
            // Exact for right angles, so axis-aligned shapes stay on the grid.
            static const double kCos[] = {1, 0, -1, 0}, kSin[] = {0, 1, 0, -1};
            const int q = static_cast<int>(std::fmod(std::fmod(quarterTurns, 4.0) + 4.0, 4.0));
            cosine = kCos[q];
            sine = kSin[q];
        } else {
            const double radians = angle * 3.14159265358979323846 / 180.0;
            cosine = std::cos(radians);
            sine = std::sin(radians);
        }
        const double mirror = (static_cast<uint16_t>(strans) & 0x8000) ? -1.0 : 1.0;
        Transform t;
        t.a = magnification * cosine;
        t.b = -magnification * mirror * sine;
        t.c = magnification * sine;
        t.d = magnification * mirror * cosine;
        t.dx = x;
        t.dy = y;
        return t;
    }

    // This transform applied after `inner`: the placement of an inner
    // reference's content seen from the outer element.
    Transform After(const Transform &inner) const
    {
        Transform t;
        t.a = a * inner.a + b * inner.c;
        t.b = a * inner.b + b * inner.d;
        t.c = c * inner.a + d * inner.c;
        t.d = c * inner.b + d * inner.d;
        t.dx = a * inner.dx + b * inner.dy + dx;
        t.dy = c * inner.dx + d * inner.dy + dy;
        return t;
    }

    void Apply(const Point &p, double &x, double &y) const
    {
        x = a * p.x + b * p.y + dx;
        y = c * p.x + d * p.y + dy;
    }
};

// Calls `place(transform)` once per placement of a reference, in the
// reference's own element: one for an SREF with a point; columns x rows for
// an AREF at origin + c * (column step) + r * (row step), where the column
// step is (second point - origin) / columns and the row step is (third
// point - origin) / rows. An AREF with columns or rows under 1, or with
// fewer than three points, and an SREF without a point place nothing.
template <class Place> void ForEachPlacement(const Geometry &reference, Place &&place)
{
    if (reference.kind == SREF) {
        const auto &single = static_cast<const SrefGeometry &>(reference);
        if (!single.points.empty())
            place(Transform::Placement(single.strans, single.magnification, single.angle, single.points[0].x,
                                       single.points[0].y));
        return;
    }
    if (reference.kind != AREF)
        return;
    const auto &array = static_cast<const ArefGeometry &>(reference);
    if (array.columns < 1 || array.rows < 1 || array.points.size() < 3)
        return;
    const Point &origin = array.points[0];
    const double columnX = (double(array.points[1].x) - origin.x) / array.columns;
    const double columnY = (double(array.points[1].y) - origin.y) / array.columns;
    const double rowX = (double(array.points[2].x) - origin.x) / array.rows;
    const double rowY = (double(array.points[2].y) - origin.y) / array.rows;
    for (int r = 0; r < array.rows; ++r)
        for (int c = 0; c < array.columns; ++c)
            place(Transform::Placement(array.strans, array.magnification, array.angle,
                                       origin.x + c * columnX + r * rowX, origin.y + c * columnY + r * rowY));
}

namespace detail {

template <class Visit>
bool WalkPlaced(const Element &element, const Transform &transform, std::vector<const Element *> &path,
                Visit &visit)
{
    if (std::find(path.begin(), path.end(), &element) != path.end())
        return false; // a cycle places without end; not entered again
    path.push_back(&element);
    bool acyclic = true;
    for (const Geometry *geometry : element.geometries) {
        if (geometry->kind != SREF && geometry->kind != AREF) {
            visit(*geometry, transform);
            continue;
        }
        const Element *placedElement = PlacedElement(*geometry);
        if (!placedElement)
            continue;
        ForEachPlacement(*geometry, [&](const Transform &placement) {
            acyclic = WalkPlaced(*placedElement, transform.After(placement), path, visit) && acyclic;
        });
    }
    path.pop_back();
    return acyclic;
}

} // namespace detail

// Calls `visit(geometry, transform)` for every geometry that is not a
// reference, once per place it lands on when `element` is placed by
// `transform`, depth first in file order. Answers false when the walk met a
// cycle (an element placing itself, directly or not), which it cuts.
template <class Visit> bool ForEachPlacedGeometry(const Element &element, const Transform &transform, Visit &&visit)
{
    std::vector<const Element *> path;
    return detail::WalkPlaced(element, transform, path, visit);
}

// What lands on one layer number.
struct LayerExtent {
    uint64_t shapes = 0;
    bool hasPoint = false; // false: no placed shape had a point, the box is unset
    double minX = std::numeric_limits<double>::max();
    double minY = std::numeric_limits<double>::max();
    double maxX = std::numeric_limits<double>::lowest();
    double maxY = std::numeric_limits<double>::lowest();

    void Add(double x, double y)
    {
        hasPoint = true;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
};

// Every shape (boundary, path, box, text) that the top-level elements of
// every library place, counted per layer number once per placement, with
// the box of its placed points: a boundary's and a box's points, a path's
// centre line (its width is not applied) and a text's anchor. Elements whose
// names are in `skipTopLevel` are not walked. `acyclic` (if given) tells
// whether the walk met no cycle.
inline std::map<int16_t, LayerExtent> PlacedShapesPerLayer(const Layout &layout,
                                                           const std::vector<std::string> &skipTopLevel = {},
                                                           bool *acyclic = nullptr)
{
    std::map<int16_t, LayerExtent> layers;
    bool noCycle = true;
    for (const Library *library : layout.libraries) {
        for (const Element *element : library->elements) {
            if (element->isReferenced
                || std::find(skipTopLevel.begin(), skipTopLevel.end(), element->name) != skipTopLevel.end())
                continue;
            noCycle = ForEachPlacedGeometry(*element, Transform(), [&](const Geometry &g, const Transform &t) {
                LayerExtent &extent = layers[g.layer];
                ++extent.shapes;
                double x = 0, y = 0;
                for (const Point &p : g.points) {
                    t.Apply(p, x, y);
                    extent.Add(x, y);
                }
            }) && noCycle;
        }
    }
    if (acyclic)
        *acyclic = noCycle;
    return layers;
}

} // namespace placed
