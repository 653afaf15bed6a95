#pragma once

// The shape under a point of a layout, for the viewer's selection: the last
// drawn (topmost) boundary, box, path or text of the first library's top
// cells through their placements (every transform and array) that covers
// the point or lies within `tolerance` of it, with the path of cells that
// places it. Gives up after `budget` shapes and placements looked at, so a
// click on a huge layout never hangs the window.

#include <QPointF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

struct Element;
struct Geometry;
struct Layout;
struct UserUnitFormat;

struct FoundShape {
    const Geometry *geometry = nullptr;
    std::vector<const Element *> cells; // the top cell first, then each placed cell down to the shape's own
    // The shape's points (a path's outline, a box's corners) in the top
    // cell's coordinates, for drawing the selection.
    std::vector<QPointF> outline;

    // "BOUNDARY 1/0 in TOP/INV1: 5 points (0.000, 0.000) (1.000, 0.000) ...;
    // properties 1=net" in the cell's own coordinates.
    QString Description(const UserUnitFormat &format) const;
};

// With `top` (of any library), only that cell (drawn alone as the top
// cell) is looked into. Shapes of the layer/datatype pairs in `hidden`
// (sorted keys, layer << 16 | datatype) are passed over, and so are cells
// placed deeper than `depth` levels below the top (-1: none), which the
// viewer draws as frames.
bool FindShapeAt(const Layout &layout, QPointF point, double tolerance, FoundShape &found,
                 const Element *top = nullptr, size_t budget = 4000000, const std::vector<uint32_t> *hidden = nullptr,
                 int depth = -1);
