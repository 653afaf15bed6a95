#pragma once

// How a placed element's coordinates map into those of the element that
// places it.

#include <cstring>
#include "Layout.h"
#include "PaintArithmetic.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace painter {

// How a placed element's coordinates map into those of the element that
// places it, and composed down the hierarchy into the top level:
// x' = a x + b y + dx, y' = c x + d y + dy. A pure translation keeps its
// offset as 32-bit integers that add up with wrap-around, so that a layout
// of translations alone draws exactly as integer arithmetic places it.
struct Transform {
    bool translation = true; // a = d = 1, b = c = 0, offset (ox, oy)
    int32_t ox = 0;
    int32_t oy = 0;
    double a = 1, b = 0, c = 0, d = 1, dx = 0, dy = 0;

    static Transform Translation(int32_t x, int32_t y)
    {
        Transform t;
        t.ox = x;
        t.oy = y;
        t.dx = x;
        t.dy = y;
        return t;
    }

    // A reference's placement: magnify, mirror about the x axis when STRANS
    // bit 0x8000 is set, rotate counter-clockwise by `angle` degrees, then
    // move to (x, y).
    static Transform Placement(int16_t strans, double magnification, double angle, double x, double y)
    {
        const bool mirrored = (static_cast<uint16_t>(strans) & 0x8000) != 0;
        if (!mirrored && magnification == 1.0 && angle == 0.0 && IsInt32(x) && IsInt32(y))
            return Translation(static_cast<int32_t>(x), static_cast<int32_t>(y));
        double cosine = 0, sine = 0;
        const double quarterTurns = angle / 90.0;
        if (std::isfinite(quarterTurns) && quarterTurns == std::floor(quarterTurns)) {
            // Exact for right angles, so that axis-parallel shapes stay on the grid.
            static const double kCos[] = {1, 0, -1, 0}, kSin[] = {0, 1, 0, -1};
            const int q = std::fabs(quarterTurns) < 1e15
                ? static_cast<int>((static_cast<int64_t>(quarterTurns) % 4 + 4) % 4)
                : static_cast<int>(std::fmod(std::fmod(quarterTurns, 4.0) + 4.0, 4.0));
            cosine = kCos[q];
            sine = kSin[q];
        } else {
            const double radians = angle * 3.14159265358979323846 / 180.0;
            cosine = std::cos(radians);
            sine = std::sin(radians);
        }
        const double mirror = mirrored ? -1.0 : 1.0;
        Transform t;
        t.translation = false;
        t.a = magnification * cosine;
        t.b = -magnification * mirror * sine;
        t.c = magnification * sine;
        t.d = magnification * mirror * cosine;
        t.dx = x;
        t.dy = y;
        return t;
    }

    // `inner` first, then this.
    Transform After(const Transform &inner) const
    {
        if (translation && inner.translation)
            return Translation(Add32(ox, inner.ox), Add32(oy, inner.oy));
        Transform t;
        t.translation = false;
        t.a = a * inner.a + b * inner.c;
        t.b = a * inner.b + b * inner.d;
        t.c = c * inner.a + d * inner.c;
        t.d = c * inner.b + d * inner.d;
        t.dx = a * inner.dx + b * inner.dy + dx;
        t.dy = c * inner.dx + d * inner.dy + dy;
        return t;
    }

    void Apply(double x, double y, double &tx, double &ty) const
    {
        tx = a * x + b * y + dx;
        ty = c * x + d * y + dy;
    }

    // Axis-parallel rectangles stay axis-parallel.
    bool KeepsAxes() const { return (b == 0 && c == 0) || (a == 0 && d == 0); }

    // Tells orientations and sizes apart: placements of one element that
    // differ in it draw different outlines even from the same pixel.
    uint64_t LinearKey() const
    {
        uint64_t key = 0;
        for (double value : {a, b, c, d}) {
            uint64_t bits = 0;
            static_assert(sizeof bits == sizeof value, "64-bit doubles");
            std::memcpy(&bits, &value, sizeof bits);
            key = (key ^ bits) * 0x100000001b3ULL + 0x9e3779b97f4a7c15ULL;
        }
        return key;
    }

    static bool IsInt32(double value)
    {
        return value == std::floor(value) && value >= std::numeric_limits<int32_t>::min()
            && value <= std::numeric_limits<int32_t>::max();
    }
};

} // namespace painter
