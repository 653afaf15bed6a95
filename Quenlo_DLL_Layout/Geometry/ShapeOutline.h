#pragma once

// The area a geometry covers, as a ring of points in the coordinates of a
// placement: a boundary's points, a box's rectangle, a path's outline (its
// width, ends by path type and extensions, mitred joins). Texts and
// references cover nothing.

#include "Placement.h"
#include "PolygonEngine.h"

namespace geometry {

// False (and `ring` untouched) for geometries that cover nothing.
bool OutlineOf(const Geometry &geometry, const Placement &placement, Ring *ring);

// Whether the geometry is one of those with an outline: boundary, box, path.
bool HasOutline(const Geometry &geometry);

} // namespace geometry
