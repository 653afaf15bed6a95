#pragma once

// How the filled drawing places cells on the widget, and the parts of a
// drawing it shares out between threads.

#include "FillCells.h"
#include "LayerMasks.h"
#include "PlacedTransform.h"

#include <cstddef>
#include <cstdint>

namespace painter {

// Layout (or a placed cell's) coordinates map to widget pixels by a
// Transform that never takes the translation shortcut (pixels are not
// whole). Where a point lands:
inline PixelPoint ToPixels(const Transform &m, double x, double y)
{
    double tx = 0, ty = 0;
    m.Apply(x, y, tx, ty);
    return PixelPoint{tx, ty};
}

struct PixelBox {
    double x0, y0, x1, y1;
    double Width() const { return x1 - x0; }
    double Height() const { return y1 - y0; }
};

inline PixelBox BoxOf(const FillCell &cell, const Transform &m)
{
    PixelBox box{0, 0, 0, 0};
    bool first = true;
    for (double x : {cell.minX, cell.maxX})
        for (double y : {cell.minY, cell.maxY}) {
            const PixelPoint p = ToPixels(m, x, y);
            box.x0 = first ? p.x : std::min(box.x0, p.x), box.x1 = first ? p.x : std::max(box.x1, p.x);
            box.y0 = first ? p.y : std::min(box.y0, p.y), box.y1 = first ? p.y : std::max(box.y1, p.y);
            first = false;
        }
    return box;
}

inline Transform PlacementOf(const Geometry &geometry, double x, double y)
{
    if (geometry.kind == SREF) {
        const auto &single = static_cast<const SrefGeometry &>(geometry);
        return Transform::Placement(single.strans, single.magnification, single.angle, x, y);
    }
    const auto &array = static_cast<const ArefGeometry &>(geometry);
    return Transform::Placement(array.strans, array.magnification, array.angle, x, y);
}

// A cell's steps, as a frame walks them: its geometries in order, or for a
// cell of bins, its placements and then its bins.
inline size_t StepsOf(const FillCell &cell, const Element &element)
{
    return cell.bins.empty() && cell.order.empty() ? element.geometries.size()
                                                   : cell.placements.size() + cell.bins.size();
}

// The geometry of a step; SIZE_MAX for a bin.
inline size_t GeometryOfStep(const FillCell &cell, size_t step)
{
    if (cell.bins.empty() && cell.order.empty())
        return step;
    return step < cell.placements.size() ? cell.placements[step] : SIZE_MAX;
}

// A part of the drawing one thread takes: a placed cell whole (as a
// placement: culled, drawn small or as a frame), or the geometries
// [first, last) of a cell entered already; with rowLast > rowFirst, the
// rows [rowFirst, rowLast) of the array at `first`.
struct WorkItem {
    const Element *element;
    const FillCell *cell;
    Transform m;
    int level;
    bool whole;
    size_t first = 0, last = 0;
    int rowFirst = 0, rowLast = 0;
    double weight = 0; // its likely work (see WeightOf in PaintFilled)
    size_t budget = 0; // the work it may take before small cells become dots
};

} // namespace painter
