#pragma once

// Where a placed cell's shapes land: the affine map of a structure
// reference (reflection about the x axis, then magnification, then rotation,
// then the offset), composed down the hierarchy. Right-angle rotations with
// magnification 1 map integer points exactly; other maps round to the
// nearest database unit.

#include "Layout.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace geometry {

struct Placement {
    // x' = a x + b y + dx, y' = c x + d y + dy
    double a = 1, b = 0, c = 0, d = 1;
    double dx = 0, dy = 0;
    // The parts as GDSII keeps them, for placing references and texts.
    bool reflected = false;
    double magnification = 1.0;
    double angle = 0.0; // degrees counter-clockwise

    static Placement Of(int16_t strans, double magnification, double angle, Point origin);

    // This map after `inner` (a point of the inner cell, mapped by inner
    // first, then by this).
    Placement After(const Placement &inner) const;
    // The same map shifted by (x, y) in this map's target coordinates.
    Placement Shifted(double x, double y) const;

    int64_t X(int64_t x, int64_t y) const { return std::llround(a * double(x) + b * double(y) + dx); }
    int64_t Y(int64_t x, int64_t y) const { return std::llround(c * double(x) + d * double(y) + dy); }
    bool IsIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && dx == 0 && dy == 0; }
};

// The placements of a structure or array reference (one for an SREF, every
// column and row of an AREF); none for other geometries or an array
// without columns or rows.
std::vector<Placement> PlacementsOf(const Geometry &reference);

} // namespace geometry
