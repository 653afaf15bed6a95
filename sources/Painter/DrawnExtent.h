#pragma once

// The box of everything an element draws, which shapes are drawn and how,
// and the boxes of long chains of points.

#include "Layout.h"
#include "PaintArithmetic.h"
#include "PlacedTransform.h"
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace painter {

// The box of everything an element draws, its placed elements included, in
// the element's own coordinates. `bounded` is false when the element places
// itself (directly or through others), or when a placement leaves the
// 32-bit coordinate range, where drawn coordinates wrap around.
struct Extent {
    int64_t minX = 0;
    int64_t minY = 0;
    int64_t maxX = 0;
    int64_t maxY = 0;
    bool empty = true;
    bool bounded = true;
    bool placesNothing = true; // the element itself places no element
    // Rectangles and lines its shapes draw, when worked out with the extent;
    // what a small placement of an element that places nothing counts (see
    // OutlineDrawer::Follow).
    static constexpr size_t kUnknownOutlines = SIZE_MAX;
    size_t outlines = kUnknownOutlines;
    // The element's compact shapes once made (see LeafShapes), kept here to
    // save a look-up at every placement.
    mutable const struct LeafShapes *leaf = nullptr;

    void Add(int64_t x, int64_t y)
    {
        if (empty) {
            minX = maxX = x;
            minY = maxY = y;
            empty = false;
            return;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }

    void AddPlaced(const Extent &placed, const Transform &t)
    {
        bounded = bounded && placed.bounded;
        if (placed.empty)
            return;
        if (t.translation) {
            const int64_t corners[2][2] = {{placed.minX + t.ox, placed.minY + t.oy},
                                           {placed.maxX + t.ox, placed.maxY + t.oy}};
            for (const auto &corner : corners) {
                if (!FitsInt32(corner[0]) || !FitsInt32(corner[1]))
                    bounded = false;
                Add(corner[0], corner[1]);
            }
            return;
        }
        double left = 0, right = 0, bottom = 0, top = 0;
        placed.Transformed(t, left, right, bottom, top);
        // Outward to whole units: the drawing truncates at the pixel, so a
        // box a fraction wider changes nothing of what it frames or culls.
        const double lowest = std::numeric_limits<int32_t>::min();
        const double highest = std::numeric_limits<int32_t>::max();
        if (!(left >= lowest && right <= highest && bottom >= lowest && top <= highest))
            bounded = false;
        auto pin = [](double value) { return static_cast<int64_t>(std::max(-1e15, std::min(1e15, value))); };
        Add(pin(std::floor(left)), pin(std::floor(bottom)));
        Add(pin(std::ceil(right)), pin(std::ceil(top)));
    }

    // The box of this box's corners mapped by `t`.
    void Transformed(const Transform &t, double &left, double &right, double &bottom, double &top) const
    {
        const double xs[2] = {static_cast<double>(minX), static_cast<double>(maxX)};
        const double ys[2] = {static_cast<double>(minY), static_cast<double>(maxY)};
        bool first = true;
        for (double x : xs)
            for (double y : ys) {
                double tx = 0, ty = 0;
                t.Apply(x, y, tx, ty);
                if (first) {
                    left = right = tx;
                    bottom = top = ty;
                    first = false;
                }
                left = std::min(left, tx);
                right = std::max(right, tx);
                bottom = std::min(bottom, ty);
                top = std::max(top, ty);
            }
    }

    static bool FitsInt32(int64_t value)
    {
        return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
    }
};

// A box the program made of a rectangle boundary stands for that boundary
// and is drawn as it was; boxes read from a file are not drawn.
inline bool IsBoundaryBox(const Geometry &geometry)
{
    return geometry.kind == BOX && static_cast<const BoxGeometry &>(geometry).madeFromBoundary;
}

inline bool IsDrawnShape(const Geometry &geometry)
{
    return (geometry.kind == BOUNDARY || geometry.kind == PATH || IsBoundaryBox(geometry))
        && geometry.points.size() >= 2;
}

// A rectangle as the file stores it: drawn as spanned by its first and third
// points; the other two are not looked at.
inline bool IsDrawnAsRectangle(const Geometry &geometry)
{
    return (geometry.kind == BOUNDARY || IsBoundaryBox(geometry)) && geometry.points.size() == 5;
}

// The box of the points a long chain maps, kept so that a paint can tell
// whether the chain can add a pixel without walking its points.
struct ChainBox {
    int32_t minX, minY, maxX, maxY;
};

constexpr size_t kLongChain = 16;

// The box of `count` points, at least one. Every point of every chain goes
// through here once per layout, so it is built for the vector units too.
ChainBox BoxOfPoints(const Point *points, size_t count);

} // namespace painter
