#pragma once

// The merge of a set of polygons into non-overlapping, GDSII-valid ones, on
// Boost.Polygon: layers whose edges are all axis-parallel go through its
// Manhattan sets (exact, and the fast case of real layouts), any other
// through its general sets (intersection points rounded to the grid).
//
// Input rings run either way and may cross themselves: each is oriented by
// its signed area, and a ring that may cross itself is also merged reversed
// on its own, so that every lobe fills (the non-zero rule). Rings of fewer
// than three distinct points, or of no area, add nothing.
//
// Output rings: integer points, no closing point (the caller closes them),
// no repeated or collinear points, hole-free (a hole is joined to its outer
// contour by a cut line, as GDSII writers do), at most `maxPoints` points
// (larger results are cut into pieces that tile the same area). The same
// input gives the same output.

#include "Layout.h"

#include <cstddef>
#include <vector>

namespace geometry {

using Ring = std::vector<Point>;

struct MergeOptions {
    size_t maxPoints = 8000; // at least 4 (below 8 cuts get many)
    bool fillEveryLobe = true;
};

std::vector<Ring> Merge(std::vector<Ring> rings, const MergeOptions &options);

bool IsManhattan(const Ring &ring);

// Twice the signed area (counter-clockwise positive).
long double DoubleArea(const Ring &ring);

// Removes repeated points, the closing point, and points on the straight
// line between their neighbours; with `removeSpikes` also points where the
// ring turns straight back (otherwise kept: the ends of a cut line).
void Tidy(Ring &ring, bool removeSpikes = false);

} // namespace geometry
