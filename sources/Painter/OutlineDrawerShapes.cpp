// OutlineDrawer: shapes as outlines into the batch.

#include "OutlineDrawer.h"

#include "DrawnSet.h"
#include "Layout.h"
#include "LayoutPaintCache.h"
#include "LayoutPaintThread.h"
#include "SlantedLinePixels.h"
#include "DrawnExtent.h"
#include "ExtentTable.h"
#include "LitPixels.h"
#include "OutlineBatch.h"
#include "PaintArithmetic.h"
#include "PixelCodes.h"
#include "PlacedTransform.h"
#include <QImage>
#include <QLine>
#include <QPainter>
#include <QRect>
#include <QVector>
#include <immintrin.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <functional>
#include <memory>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace painter {

// Gives the position in doubles, not yet rounded to a pixel. For a pure translation x and y are
// first cut to 32-bit integers, so they must lie in that range.
QPointF OutlineDrawer::MapUnrounded(double x, double y, const Transform &t) const
{
    if (t.translation) {
        // The drawing's corner is taken off before scaling. With px 100, scale 0.5 and offsetX 0,
        // ViewX gets 55. Rows grow downwards, so py is subtracted from the view's height.
        const int32_t px = Add32(Subtract32(static_cast<int32_t>(x), minX), t.ox);
        const int32_t py = Add32(Subtract32(static_cast<int32_t>(y), minY), t.oy);
        return QPointF(ViewX(px * fit.scale + fit.offsetX + 5), ViewY(fit.viewHeight - py * fit.scale - 5));
    }
    double tx = 0, ty = 0;
    t.Apply(x, y, tx, ty);
    return QPointF(PixelX(tx), PixelY(ty));
}

// Draws the half-open range from..to without a transform, so DrawTree can give two drawers
// neighbouring halves of one element.
void OutlineDrawer::DrawShapes(const Element *element, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i) {
        if (i % 1024 == 0 && view.Cancelled())
            return;
        const Geometry &geometry = *element->geometries[i];
        if (geometry.kind == SREF || geometry.kind == AREF) {
            // Only a speculative paint meets one that places something.
            if (PlacementOf(geometry).element) {
                // SpeculationHeld fails once this is set, so drawing the rest would be wasted.
                placementMet = true;
                return;
            }
            continue;
        }
        DrawShape(geometry, Transform(), element, i);
    }
}

// The index must be the shape's position in element->geometries, because the chain boxes are
// looked up by it.
void OutlineDrawer::DrawShape(const Geometry &geometry, const Transform &t, const Element *element, size_t index)
{
    if (!IsDrawnShape(geometry))
        return;
    OutlineBatch &into = batch;
    const std::vector<Point> &points = geometry.points;
    if (speculative) {
        DrawGuessedShape(geometry, t, index);
        return;
    }
    if (IsDrawnAsRectangle(geometry)) {
        const Point &p0 = points[0];
        const Point &p2 = points[2];
        if (t.KeepsAxes()) {
            // Two opposite corners are enough while the sides stay parallel to the axes.
            AddRect(into, Map(p0.x, p0.y, t), Map(p2.x, p2.y, t));
            return;
        }
        // Turned by other than right angles: the rectangle's four sides.
        const QPoint corners[4] = {Map(p0.x, p0.y, t), Map(p2.x, p0.y, t), Map(p2.x, p2.y, t), Map(p0.x, p2.y, t)};
        for (int i = 0; i < 4; ++i)
            AddLine(into, corners[i], corners[(i + 1) % 4]);
        return;
    }
    // For a long chain its stored box may settle the matter before any point is mapped. With
    // shortcuts DrawSmallChain may deal with the whole chain; otherwise the chain is just skipped
    // when its box is off the device.
    if ((shortcuts || !placementsAhead) && points.size() >= kLongChain) {
        const std::vector<ChainBox> *chains = extents.ChainBoxesOf(element);
        if (chains && index < chains->size()) {
            if (shortcuts ? DrawSmallChain(geometry, (*chains)[index], t)
                          : ChainOffDevice((*chains)[index], t))
                return;
        }
    }
    DrawLines(into, points, t);
}

// Needs at least one point. Each point is mapped once and then serves as the start of the next
// line, so n points give n - 1 lines.
void OutlineDrawer::DrawLines(OutlineBatch &into, const std::vector<Point> &points, const Transform &t)
{
    QPoint from = Map(points[0].x, points[0].y, t);
    for (size_t i = 1; i < points.size(); ++i) {
        const QPoint to = Map(points[i].x, points[i].y, t);
        AddLine(into, from, to);
        from = to;
    }
}

// Draws a shape and also gathers its bounds into the latest guess, in layout coordinates without
// t, for SpeculationHeld to compare with the library's bounds.
void OutlineDrawer::DrawGuessedShape(const Geometry &geometry, const Transform &t, size_t index)
{
    Guess &guess = guesses.back();
    const std::vector<Point> &points = geometry.points;
    if (IsDrawnAsRectangle(geometry)) {
        guess.extent.Add(points[0].x, points[0].y);
        guess.extent.Add(points[2].x, points[2].y);
        AddRect(batch, Map(points[0].x, points[0].y, t), Map(points[2].x, points[2].y, t));
        return;
    }
    const ChainBox box = BoxOfPoints(points.data(), points.size());
    guess.extent.Add(box.minX, box.minY);
    guess.extent.Add(box.maxX, box.maxY);
    if (points.size() >= kLongChain) {
        // Sized for the whole element at the first long chain, so that a box can be stored under
        // its geometry's index.
        if (guess.chains.empty())
            guess.chains.resize(guess.element->geometries.size());
        guess.chains[index] = box;
        if (DrawSmallChain(geometry, box, t))
            return;
    }
    DrawLines(batch, points, t);
}

} // namespace painter
