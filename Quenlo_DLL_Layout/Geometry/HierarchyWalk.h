#pragma once

// What the geometric operations share on the layout model: layer/datatype
// pairs, the top cells, the walk through the hierarchy, and taking shapes
// out of a cell or putting merged ones in.

#include "Layout.h"
#include "Placement.h"
#include "PolygonEngine.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace geometry {

using Pair = std::pair<int, int>;

Pair PairOf(const Geometry &geometry);
bool IsReference(const Geometry &geometry);
std::set<Pair> PairsOf(const int16_t *pairs, size_t count);

// The library's cells that nothing places, but a context cell.
std::vector<Element *> TopElements(const Library &library);

// Calls `visit(element, placement)` for `element` and every element it
// places, at each of its placements, to all depths; a cell placed inside
// itself is followed no further.
template <typename Visit>
void Walk(const Element *element, const Placement &placement, std::vector<const Element *> &path, Visit &visit)
{
    if (std::find(path.begin(), path.end(), element) != path.end())
        return;
    path.push_back(element);
    visit(element, placement);
    for (const Geometry *geometry : element->geometries) {
        const Element *placed = PlacedElement(*geometry);
        if (!placed)
            continue;
        for (const Placement &at : PlacementsOf(*geometry))
            Walk(placed, placement.After(at), path, visit);
    }
    path.pop_back();
}

// The outlines of the shapes of `pairs` that `top` holds through its whole
// hierarchy, where they lie in `top`.
std::vector<Ring> FlatRingsOf(const Element &top, const std::set<Pair> &pairs);
// The outlines of the shapes of `pairs` that `element` itself holds.
std::vector<Ring> OwnRingsOf(const Element &element, const std::set<Pair> &pairs);

BoundaryGeometry *BoundaryOf(Ring ring, const Pair &pair);

// Takes the outline geometries of the pairs out of `element` (released).
void RemoveShapes(Element &element, const std::set<Pair> &pairs);

} // namespace geometry
