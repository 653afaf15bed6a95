#pragma once

// Joins the holes of a polygon to its outer contour by cut lines between
// existing vertices, so that no point moves: the engine's own joining of
// slanted polygons rounds a hole's vertex to the grid, which leaves slivers
// wider than a unit along the hole's edges. A cut runs from a hole's
// leftmost vertex to a vertex visible from it on its left (the choice of
// ear-clipping triangulators), holes taken from left to right.

#include "PolygonEngine.h"

namespace geometry {

// `outer` counter-clockwise, `holes` clockwise, all inside `outer` and
// apart from each other, coordinates within 2^30 of the origin. The joined
// ring goes to `joined`; false (and `joined` untouched) where a hole
// touches the contour, or the work would exceed `budget` vertex visits.
bool JoinHoles(const Ring &outer, const std::vector<Ring> &holes, size_t budget, Ring &joined);

} // namespace geometry
