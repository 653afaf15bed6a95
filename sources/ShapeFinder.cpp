/*
 * Finds the shape under a point of a layout and describes it in a line of text. FindShapeAt starts
 * a Search at a given cell or at the unreferenced cells of the first library; Walk goes down
 * through the references, carrying the placement from the current cell to the top one, and tests
 * the point in each cell's own coordinates. A later hit replaces an earlier one, so the last in
 * walking order wins. A budget shared by the whole search bounds the work, so a search may end
 * before it has looked at everything.
 */
#include "ShapeFinder.h"

#include "GeometryDatatype.h"
#include "Layout.h"
#include "PathOutline.h"
#include "UserUnitFormat.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// x' = a x + b y + tx, y' = c x + d y + ty: from a cell's coordinates into
// its parent's.
struct Affine {
    // The defaults are the identity, the placement a top cell starts with.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // The order matters: a shift of 10 followed by an `outer` that doubles and shifts by 5 gives a
    // shift of 2 * 10 + 5 = 25.
    Affine Then(const Affine &outer) const // this placement, then `outer`
    {
        return Affine{outer.a * a + outer.b * c, outer.a * b + outer.b * d, outer.c * a + outer.d * c,
                      outer.c * b + outer.d * d, outer.a * tx + outer.b * ty + outer.tx,
                      outer.c * tx + outer.d * ty + outer.ty};
    }
    // The point of the parent's coordinates in this cell's; false when the
    // placement squashes the cell to nothing.
    bool Inverse(QPointF p, QPointF &local) const
    {
        const double det = a * d - b * c;
        // A reflected placement has a negative determinant, hence the absolute value; written as a
        // negation, the test also refuses NaN.
        if (!(std::abs(det) > 0))
            return false;
        const double x = p.x() - tx, y = p.y() - ty;
        local = QPointF((d * x - b * y) / det, (a * y - c * x) / det);
        return true;
    }
};

// GDSII's placement: reflected about x first (STRANS bit 0), magnified,
// turned counter-clockwise by `angle` degrees, moved to `at`.
Affine PlacementOf(int16_t strans, double magnification, double angle, QPointF at)
{
    // A magnification of zero or less counts as 1.
    const double radians = angle * M_PI / 180, m = magnification > 0 ? magnification : 1;
    const double cosine = std::cos(radians) * m, sine = std::sin(radians) * m;
    const double reflect = (strans & 0x8000) ? -1 : 1;
    // `reflect` scales only the y column, so the flip comes before the turn: at 90 degrees (0, 1)
    // goes to (-1, 0), but reflected to (1, 0).
    return Affine{cosine, -sine * reflect, sine, cosine * reflect, at.x(), at.y()};
}

// Projects p onto the line and clamps to the ends: from (0, 0) to (10, 0), the point (13, 4) has t
// = 1.3, clamped to 1, and distance 5. With a equal to b it is the plain distance to a point,
// which Covers uses for texts.
double DistanceToSegment(QPointF p, const Point &a, const Point &b)
{
    const double ex = double(b.x) - a.x, ey = double(b.y) - a.y, length2 = ex * ex + ey * ey;
    const double t = length2 > 0 ? std::clamp(((p.x() - a.x) * ex + (p.y() - a.y) * ey) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(a.x + t * ex - p.x(), a.y + t * ey - p.y());
}

// Both p and `tolerance` are in the coordinates of the geometry's cell, not of the top cell.
bool Covers(const Geometry &geometry, QPointF p, double tolerance)
{
    const std::vector<Point> &points = geometry.points;
    if (points.empty())
        return false;
    switch (geometry.kind) {
    case BOUNDARY:
    case BOX: {
        bool inside = false;
        // j trails i and starts at the last point, so the closing edge is tested whether or not
        // the ring repeats its first point.
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Point &a = points[i], &b = points[j];
            // Counts the edges crossed to the right of p. One end must be above p and the other
            // not, so a corner shared by two edges is not counted twice, and a horizontal edge is
            // skipped before the division by its height.
            if ((a.y > p.y()) != (b.y > p.y()) && p.x() < (double(b.x) - a.x) * (p.y() - a.y) / (double(b.y) - a.y) + a.x)
                inside = !inside;
            if (DistanceToSegment(p, a, b) <= tolerance)
                return true;
        }
        return inside;
    }
    case PATH: {
        // The larger of the two, not their sum: with tolerance 3, width 100 reaches 50 and width 0
        // reaches 3.
        const double reach = std::max(std::abs(static_cast<const PathGeometry &>(geometry).width) / 2.0, tolerance);
        for (size_t i = 0; i + 1 < points.size(); ++i)
            if (DistanceToSegment(p, points[i], points[i + 1]) <= reach)
                return true;
        return points.size() == 1 && DistanceToSegment(p, points[0], points[0]) <= reach;
    }
    // A text is hit at its anchor point only, not over its letters.
    case TEXT: return DistanceToSegment(p, points[0], points[0]) <= tolerance;
    default: return false;
    }
}

// What a selection shows of a shape: its ring (a path's outline, a box's
// corners), or its points, in the top cell's coordinates.
std::vector<QPointF> OutlineInTop(const Geometry &geometry, const Affine &toTop)
{
    const auto map = [&toTop](double x, double y) {
        return QPointF(toTop.a * x + toTop.b * y + toTop.tx, toTop.c * x + toTop.d * y + toTop.ty);
    };
    std::vector<QPointF> outline;
    if (geometry.kind == PATH) {
        for (const OutlinePoint &p : PathOutline(static_cast<const PathGeometry &>(geometry)))
            outline.push_back(map(p.x, p.y));
        // A path without an outline falls through to its bare points.
        if (!outline.empty())
            return outline;
    }
    if (geometry.kind == BOX && !geometry.points.empty()) {
        double x0 = geometry.points[0].x, y0 = geometry.points[0].y, x1 = x0, y1 = y0;
        for (const Point &p : geometry.points) {
            x0 = std::min<double>(x0, p.x), x1 = std::max<double>(x1, p.x);
            y0 = std::min<double>(y0, p.y), y1 = std::max<double>(y1, p.y);
        }
        // The corners are mapped one by one, so a box in a turned cell is shown turned.
        return {map(x0, y0), map(x1, y0), map(x1, y1), map(x0, y1)};
    }
    for (const Point &p : geometry.points)
        outline.push_back(map(p.x, p.y));
    return outline;
}

// The state of one search. `path` is the stack of cells from the top to the current one, and a
// negative `depth` means no limit.
struct Search {
    double tolerance;
    size_t budget;
    const std::vector<uint32_t> *hidden;
    int depth;
    FoundShape best;
    std::vector<const Element *> path;
    Affine bestPlacement;

    bool Hidden(const Geometry &geometry) const
    {
        if (!hidden)
            return false;
        // Layer in the high half, datatype in the low: 5/2 gives 5 * 65536 + 2 = 327682. The casts
        // through uint16_t keep a negative datatype from spilling into the layer's bits.
        const uint32_t key = (static_cast<uint32_t>(static_cast<uint16_t>(geometry.layer)) << 16)
            | static_cast<uint16_t>(DatatypeOf(&geometry));
        // Needs `hidden` sorted in ascending order of these keys.
        return std::binary_search(hidden->begin(), hidden->end(), key);
    }

    // `point` stays in the top cell's coordinates at every level; only `toTop` changes on the way
    // down.
    void Walk(const Element &element, const Affine &toTop, QPointF point)
    {
        // A cell already on the stack is a reference cycle and would recurse without end. The same
        // cell placed twice side by side is still walked twice, as it is popped in between.
        if (budget == 0 || std::find(path.begin(), path.end(), &element) != path.end())
            return;
        if (depth >= 0 && path.size() > static_cast<size_t>(depth))
            return; // drawn as its frame
        path.push_back(&element);
        QPointF local;
        if (toTop.Inverse(point, local)) {
            // The tolerance is in the top cell's units: scaled into this cell's.
            const double scale = std::sqrt(std::abs(toTop.a * toTop.d - toTop.b * toTop.c));
            const double here = scale > 0 ? tolerance / scale : tolerance;
            for (const Geometry *geometry : element.geometries) {
                if (budget == 0)
                    break;
                --budget;
                if (geometry->kind == SREF) {
                    const auto &sref = static_cast<const SrefGeometry &>(*geometry);
                    if (sref.referencedElement && !sref.points.empty())
                        Walk(*sref.referencedElement,
                             PlacementOf(sref.strans, sref.magnification, sref.angle, QPointF(sref.points[0].x, sref.points[0].y))
                                 .Then(toTop),
                             point);
                } else if (geometry->kind == AREF) {
                    const auto &aref = static_cast<const ArefGeometry &>(*geometry);
                    // The counts are divisors below, and the steps need all three points: origin,
                    // end of the columns, end of the rows.
                    if (!aref.referencedElement || aref.points.size() < 3 || aref.columns < 1 || aref.rows < 1)
                        continue;
                    const QPointF origin(aref.points[0].x, aref.points[0].y);
                    // The second point lies a full `columns` steps from the origin: 400 away with
                    // 4 columns is a step of 100, the last column starting at 300.
                    const QPointF column = (QPointF(aref.points[1].x, aref.points[1].y) - origin) / aref.columns;
                    const QPointF row = (QPointF(aref.points[2].x, aref.points[2].y) - origin) / aref.rows;
                    for (int r = 0; r < aref.rows && budget > 0; ++r)
                        for (int c = 0; c < aref.columns && budget > 0; ++c) {
                            // Each instance costs budget too, so that a huge array of empty cells
                            // is bounded as well.
                            --budget;
                            Walk(*aref.referencedElement,
                                 PlacementOf(aref.strans, aref.magnification, aref.angle, origin + column * c + row * r).Then(toTop),
                                 point);
                        }
                } else if (!Hidden(*geometry) && Covers(*geometry, local, here)) {
                    best.geometry = geometry;
                    // A copy, since `path` is unwound as the walk returns.
                    best.cells = path;
                    bestPlacement = toTop;
                }
            }
        }
        path.pop_back();
    }
};

const char *KindName(GeometryKind kind)
{
    switch (kind) {
    case BOUNDARY: return "BOUNDARY";
    case PATH: return "PATH";
    case TEXT: return "TEXT";
    case BOX: return "BOX";
    default: return "SHAPE";
    }
}

} // namespace

// `tolerance` is in the top cell's units. `found` is overwritten even when nothing is hit, and it
// points into `layout`, so it must not outlive the layout's cells and geometries.
bool FindShapeAt(const Layout &layout, QPointF point, double tolerance, FoundShape &found, const Element *top,
                 size_t budget, const std::vector<uint32_t> *hidden, int depth)
{
    if (layout.libraries.empty() || !layout.libraries.front())
        return false;
    Search search{tolerance, budget, hidden, depth, {}, {}, Affine()};
    if (top) {
        search.Walk(*top, Affine(), point);
    } else {
        for (const Element *element : layout.libraries.front()->elements)
            if (!element->isReferenced && !IsContextCell(*element))
                search.Walk(*element, Affine(), point);
    }
    found = search.best;
    // Worked out once, for the final hit, with the placement saved along with it.
    if (found.geometry)
        found.outline = OutlineInTop(*found.geometry, search.bestPlacement);
    return found.geometry != nullptr;
}

// Coordinates and widths are those of the shape's own cell, unlike `outline`, which is in the top
// cell's.
QString FoundShape::Description(const UserUnitFormat &format) const
{
    if (!geometry)
        return QString();
    QStringList names;
    for (const Element *cell : cells)
        names << QString::fromStdString(cell->name);
    QString text = QStringLiteral("%1 %2/%3 in %4")
                       .arg(QLatin1String(KindName(geometry->kind)))
                       .arg(geometry->layer)
                       .arg(DatatypeOf(geometry))
                       .arg(names.join(QLatin1Char('/')));
    const auto pointText = [&format](const Point &p) {
        return QStringLiteral("(%1, %2)").arg(format.Number(p.x), format.Number(p.y));
    };
    if (geometry->kind == TEXT) {
        // A found shape has at least one point, as Covers refuses empty ones. The two-string arg
        // fills both places at once, so a "%2" within the text itself is left alone.
        text += QStringLiteral(": \"%1\" at %2")
                    .arg(QString::fromStdString(static_cast<const TextGeometry *>(geometry)->text), pointText(geometry->points[0]));
    } else if (geometry->kind == BOX && geometry->points.size() >= 3) {
        text += QStringLiteral(": %1 to %2").arg(pointText(geometry->points[0]), pointText(geometry->points[2]));
    } else {
        if (geometry->kind == PATH)
            text += QStringLiteral(", width %1").arg(format.Number(static_cast<const PathGeometry *>(geometry)->width));
        // Lists at most 8 points; the count printed is still the full one.
        const size_t shown = std::min<size_t>(geometry->points.size(), 8);
        QStringList points;
        for (size_t k = 0; k < shown; ++k)
            points << pointText(geometry->points[k]);
        text += QStringLiteral(": %1 points %2%3")
                    .arg(geometry->points.size())
                    .arg(points.join(QLatin1Char(' ')), shown < geometry->points.size() ? QStringLiteral(" …") : QString());
    }
    if (!geometry->properties.empty()) {
        QStringList properties;
        for (const Property &property : geometry->properties)
            properties << QStringLiteral("%1=%2").arg(property.attribute).arg(QString::fromStdString(property.value));
        text += QStringLiteral("; properties ") + properties.join(QLatin1String(", "));
    }
    if (!format.unit.isEmpty())
        text += QStringLiteral(" (%1)").arg(format.unit.trimmed());
    return text;
}
