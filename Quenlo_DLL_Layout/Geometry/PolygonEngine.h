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

enum class Operation { And, Or, Xor, Not /* a without b */ };

// `a` op `b`, each operand merged first; output as Merge's.
std::vector<Ring> Combine(std::vector<Ring> a, std::vector<Ring> b, Operation op, const MergeOptions &options);

// The merge as polygons with their holes: each the outline first
// (counter-clockwise), then its holes (clockwise); `manhattan` tells which
// sets were used. Slanted crossings are rounded to the nearest point (as
// KLayout does), so a contour may touch or cross itself within a unit: for
// building on (sizing), not for output. False when the rings reach beyond
// 2^30 of the origin.
bool MergeWithHoles(std::vector<Ring> rings, bool fillEveryLobe, std::vector<std::vector<Ring>> &polygons,
                    bool &manhattan);

// The area that `contours` wind around positively (each edge counts by its
// direction: counter-clockwise +1), however they cross themselves and each
// other; output as Merge's. The points must be within range.
std::vector<Ring> MergeContours(const std::vector<Ring> &contours, const MergeOptions &options);

// Whether every point lies within 2^30 - |margin| of the origin, where the
// engine computes safely.
bool WithinEngineRange(const std::vector<Ring> &rings, int margin);

// Manhattan rings grown (> 0) or shrunk (< 0) by `dx` across vertical
// edges and `dy` across horizontal ones, corners kept square; output as
// Merge's. The rings must be within range (WithinEngineRange).
std::vector<Ring> Grown90(std::vector<Ring> rings, int dx, int dy, const MergeOptions &options);

bool IsManhattan(const Ring &ring);

// Twice the signed area (counter-clockwise positive).
long double DoubleArea(const Ring &ring);

// Removes repeated points, the closing point, and points on the straight
// line between their neighbours; with `removeSpikes` also points where the
// ring turns straight back (otherwise kept: the ends of a cut line).
void Tidy(Ring &ring, bool removeSpikes = false);

} // namespace geometry
