#pragma once

// The outline of a path in its cell's coordinates: the left side forwards
// and the right side back, joins mitred, ends by path type (flush; round and
// half-width ends both reach half the width past the end point; type 4 by
// its extensions). Shared by the geometric operations and the viewer, so
// that both see the same area.

#include "Layout.h"

#include <vector>

struct OutlinePoint {
    double x, y;
};

// Empty for a path without width, or of one point without extensions.
std::vector<OutlinePoint> PathOutline(const PathGeometry &path);
