/*
 * Turns the orientation stored in a reference or text into an affine map, and composes such maps
 * along the hierarchy. A map keeps its matrix next to its reflection, magnification and angle, so
 * points can be moved by the one and the stored fields written back from the other; both must be
 * updated together. PlacementsOf yields one map for a single reference and one per array position.
 */
#include "Placement.h"

namespace geometry {

namespace {

// cos and sin of a right angle exactly, of any other angle as the math
// library gives them.
void CosSin(double degrees, double *cosine, double *sine)
{
    const double turns = degrees / 90.0;
    // The math library's cosine of 90 degrees is a tiny number rather than 0, which would spoil
    // exact tests for axis-parallel maps.
    if (turns == std::floor(turns)) {
        static const double cosines[] = {1, 0, -1, 0};
        static const double sines[] = {0, 1, 0, -1};
        // The remainder of a negative number is negative, hence the added 4: -90 degrees gives -1,
        // then 3, so cosine 0 and sine -1.
        const int quarter = int(((long long)turns % 4 + 4) % 4);
        *cosine = cosines[quarter];
        *sine = sines[quarter];
        return;
    }
    const double radians = degrees * M_PI / 180.0;
    *cosine = std::cos(radians);
    *sine = std::sin(radians);
}

} // namespace

// Mirrors at the x axis first, then scales and turns, then moves to `origin`. Reflected at 90
// degrees, the map sends (x, y) to (y, x) before the move.
Placement Placement::Of(int16_t strans, double magnification, double angle, Point origin)
{
    Placement p;
    p.reflected = (uint16_t(strans) & 0x8000u) != 0;
    // A magnification of zero or less counts as 1, so that the shape does not collapse.
    p.magnification = magnification > 0 ? magnification : 1.0;
    p.angle = angle;
    double cosine = 1, sine = 0;
    CosSin(angle, &cosine, &sine);
    const double m = p.magnification;
    const double flip = p.reflected ? -1.0 : 1.0;
    p.a = m * cosine;
    p.b = -m * sine * flip;
    p.c = m * sine;
    p.d = m * cosine * flip;
    p.dx = origin.x;
    p.dy = origin.y;
    return p;
}

// The result applies `inner` first and this map second; swapping them gives a different map.
Placement Placement::After(const Placement &inner) const
{
    Placement p;
    p.a = a * inner.a + b * inner.c;
    p.b = a * inner.b + b * inner.d;
    p.c = c * inner.a + d * inner.c;
    p.d = c * inner.b + d * inner.d;
    p.dx = a * inner.dx + b * inner.dy + dx;
    p.dy = c * inner.dx + d * inner.dy + dy;
    p.reflected = reflected != inner.reflected;
    p.magnification = magnification * inner.magnification;
    // A reflection turns the inner angle the other way.
    p.angle = angle + (reflected ? -inner.angle : inner.angle);
    // fmod keeps the sign: a mirrored outer map at 0 with an inner angle of 90 gives -90, which
    // becomes 270.
    p.angle = std::fmod(p.angle, 360.0);
    if (p.angle < 0)
        p.angle += 360.0;
    return p;
}

// The shift is added after the map, so it is neither turned nor scaled.
Placement Placement::Shifted(double x, double y) const
{
    Placement p = *this;
    p.dx += x;
    p.dy += y;
    return p;
}

// Gives an empty list for a shape, a reference without points, or an array lacking columns, rows
// or one of its three points.
std::vector<Placement> PlacementsOf(const Geometry &reference)
{
    std::vector<Placement> placements;
    if (reference.kind == SREF && !reference.points.empty()) {
        const auto &s = static_cast<const SrefGeometry &>(reference);
        placements.push_back(Placement::Of(s.strans, s.magnification, s.angle, s.points[0]));
    } else if (reference.kind == AREF) {
        const auto &r = static_cast<const ArefGeometry &>(reference);
        if (r.columns < 1 || r.rows < 1 || r.points.size() < 3)
            return placements;
        const Placement base = Placement::Of(r.strans, r.magnification, r.angle, r.points[0]);
        // The second point lies `columns` steps from the first, the third `rows` steps: 300 units
        // over 3 columns make a pitch of 100. Widening to 64 bits keeps the difference from
        // overflowing, and the double keeps uneven pitches exact enough until points are mapped.
        const double colX = double(int64_t(r.points[1].x) - r.points[0].x) / r.columns;
        const double colY = double(int64_t(r.points[1].y) - r.points[0].y) / r.columns;
        const double rowX = double(int64_t(r.points[2].x) - r.points[0].x) / r.rows;
        const double rowY = double(int64_t(r.points[2].y) - r.points[0].y) / r.rows;
        placements.reserve(size_t(r.columns) * size_t(r.rows));
        for (int row = 0; row < r.rows; ++row)
            for (int column = 0; column < r.columns; ++column)
                placements.push_back(base.Shifted(column * colX + row * rowX, column * colY + row * rowY));
    }
    return placements;
}

} // namespace geometry
