#include "LayoutPainter.h"

#include "Layout.h"

#include <QLine>
#include <QPainter>
#include <QRect>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Layout coordinates add up as 32-bit integers; a sum that leaves the range
// wraps instead of being undefined.
int32_t Add32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t Subtract32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Truncates toward zero. Values far outside any widget are pinned to a range
// in which rectangle corners and extents can still be added as ints; beyond
// it a conversion would be undefined.
int TruncateToInt(double value)
{
    constexpr double kLimit = 1 << 29;
    if (!(value > -kLimit))
        return -static_cast<int>(kLimit);
    if (!(value < kLimit))
        return static_cast<int>(kLimit);
    return static_cast<int>(value);
}

// Collects the outlines and hands them to the painter in batches: the
// picture is the same, the calls far fewer.
class OutlineBatch {
public:
    explicit OutlineBatch(QPainter &painter) : painter(painter)
    {
        rects.reserve(kBatchSize);
        lines.reserve(kBatchSize);
        points.reserve(kBatchSize);
    }
    ~OutlineBatch() { Flush(); }

    void AddRect(const QRect &rect)
    {
        rects.append(rect);
        if (rects.size() >= kBatchSize)
            FlushRects();
    }

    void AddLine(const QPoint &from, const QPoint &to)
    {
        lines.append(QLine(from, to));
        if (lines.size() >= kBatchSize)
            FlushLines();
    }

    void AddPoint(const QPoint &point)
    {
        points.append(point);
        if (points.size() >= kBatchSize)
            FlushPoints();
    }

    void Flush()
    {
        FlushRects();
        FlushLines();
        FlushPoints();
    }

private:
    static constexpr int kBatchSize = 4096;

    void FlushRects()
    {
        if (!rects.isEmpty())
            painter.drawRects(rects);
        rects.clear();
    }

    void FlushLines()
    {
        if (!lines.isEmpty())
            painter.drawLines(lines);
        lines.clear();
    }

    void FlushPoints()
    {
        if (!points.isEmpty())
            painter.drawPoints(points.constData(), points.size());
        points.clear();
    }

    QPainter &painter;
    QVector<QRect> rects;
    QVector<QLine> lines;
    QVector<QPoint> points;
};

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

    void AddPlaced(const Extent &placed, int32_t dx, int32_t dy)
    {
        bounded = bounded && placed.bounded;
        if (placed.empty)
            return;
        const int64_t corners[2][2] = {{placed.minX + dx, placed.minY + dy}, {placed.maxX + dx, placed.maxY + dy}};
        for (const auto &corner : corners) {
            if (!FitsInt32(corner[0]) || !FitsInt32(corner[1]))
                bounded = false;
            Add(corner[0], corner[1]);
        }
    }

    static bool FitsInt32(int64_t value)
    {
        return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
    }
};

bool IsDrawnShape(const Geometry &geometry)
{
    return (geometry.kind == BOUNDARY || geometry.kind == PATH) && geometry.points.size() >= 2;
}

// A rectangle as the file stores it: drawn as spanned by its first and third
// points; the other two are not looked at.
bool IsDrawnAsRectangle(const Geometry &geometry)
{
    return geometry.kind == BOUNDARY && geometry.points.size() == 5;
}

// Adds the points the drawing maps for a shape: a rectangle's first and
// third points, every point of a line chain.
void AddDrawnPoints(const Geometry &geometry, Extent &extent)
{
    if (!IsDrawnShape(geometry))
        return;
    if (IsDrawnAsRectangle(geometry)) {
        extent.Add(geometry.points[0].x, geometry.points[0].y);
        extent.Add(geometry.points[2].x, geometry.points[2].y);
        return;
    }
    for (const Point &point : geometry.points)
        extent.Add(point.x, point.y);
}

// How the drawing places an element: by the translation to the reference's
// first point alone. Both the drawing and the extents below go through this,
// so it is the one place that decides where a placed element lands.
struct Placement {
    const Element *element = nullptr; // null: the geometry places nothing
    int32_t dx = 0;
    int32_t dy = 0;
};

Placement PlacementOf(const Geometry &geometry)
{
    if (geometry.kind != SREF || geometry.points.empty())
        return Placement();
    return Placement{static_cast<const SrefGeometry &>(geometry).referencedElement, geometry.points[0].x,
                     geometry.points[0].y};
}

// Extents of elements, each worked out once, without recursion.
class ExtentTable {
public:
    const Extent &Of(const Element *root)
    {
        auto known = extents.find(root);
        if (known != extents.end())
            return known->second;
        struct Visit {
            const Element *element;
            size_t next;
            Extent extent;
        };
        std::vector<Visit> stack;
        std::unordered_set<const Element *> open;
        auto push = [&](const Element *element) {
            Visit visit{element, 0, Extent()};
            for (const Geometry *geometry : element->geometries)
                AddDrawnPoints(*geometry, visit.extent);
            stack.push_back(visit);
            open.insert(element);
        };
        push(root);
        while (!stack.empty()) {
            Visit &visit = stack.back();
            if (visit.next == visit.element->geometries.size()) {
                const Element *done = visit.element;
                const Extent extent = visit.extent;
                extents[done] = extent;
                open.erase(done);
                stack.pop_back();
                if (!stack.empty()) {
                    const Visit &parent = stack.back();
                    const Placement placement = PlacementOf(*parent.element->geometries[parent.next - 1]);
                    stack.back().extent.AddPlaced(extent, placement.dx, placement.dy);
                }
                continue;
            }
            const Geometry *geometry = visit.element->geometries[visit.next++];
            const Placement placement = PlacementOf(*geometry);
            if (!placement.element)
                continue;
            if (open.count(placement.element)) {
                visit.extent.bounded = false;
                continue;
            }
            known = extents.find(placement.element);
            if (known != extents.end()) {
                visit.extent.AddPlaced(known->second, placement.dx, placement.dy);
                continue;
            }
            push(placement.element); // may move `visit`
        }
        return extents[root];
    }

private:
    std::unordered_map<const Element *, Extent> extents;
};

class OutlineDrawer {
public:
    OutlineDrawer(const LayoutViewFit &fit, int width, size_t fullWork, ExtentTable &extents, OutlineBatch &batch)
        : minX(fit.minX), minY(fit.minY), width(width), fullWork(fullWork), fit(fit), batch(batch), extents(extents)
    {
    }

    QPoint Map(const Point &point, int32_t ox, int32_t oy) const
    {
        const int32_t x = Add32(Subtract32(point.x, minX), ox);
        const int32_t y = Add32(Subtract32(point.y, minY), oy);
        return QPoint(TruncateToInt(x * fit.scale + fit.offsetX + 5), TruncateToInt(fit.viewHeight - y * fit.scale - 5));
    }

    void DrawLibraryBox(const Library &library)
    {
        const QPoint topLeft = Map(Point{library.minX, library.maxY}, 0, 0);
        const double width = (static_cast<int64_t>(library.maxX) - library.minX) * fit.scale;
        const double height = (static_cast<int64_t>(library.maxY) - library.minY) * fit.scale;
        batch.AddRect(QRect(topLeft.x(), topLeft.y(), TruncateToInt(width), TruncateToInt(height)));
    }

    // Draws a top-level element and everything it places. The walk keeps its
    // own stack, so deep hierarchies cannot exhaust the thread's stack, and
    // skips a reference to an element already on the way down: that
    // reference would place the element inside itself without end.
    void DrawTree(const Element *top)
    {
        path.clear();
        onPath.clear();
        Enter(top, 0, 0);
        while (!path.empty()) {
            Frame &frame = path.back();
            if (frame.next == frame.element->geometries.size()) {
                onPath.erase(frame.element);
                path.pop_back();
                continue;
            }
            const Geometry *geometry = frame.element->geometries[frame.next++];
            if (geometry->kind != SREF) {
                DrawShape(*geometry, frame.ox, frame.oy);
                continue;
            }
            const Placement placement = PlacementOf(*geometry);
            const Element *placed = placement.element;
            if (!placed || onPath.count(placed))
                continue;
            // Enter may grow the stack: take the offsets before it does.
            const int32_t ox = Add32(frame.ox, placement.dx);
            const int32_t oy = Add32(frame.oy, placement.dy);
            if (++work > fullWork && !ShowsSomethingNew(placed, ox, oy))
                continue;
            ++followed;
            Enter(placed, ox, oy);
        }
    }

    size_t Followed() const { return followed; }

private:
    struct Frame {
        const Element *element;
        int32_t ox;
        int32_t oy;
        size_t next;
    };

    struct DrawnFrom {
        const Element *element;
        int64_t x;
        int64_t y;
        bool operator==(const DrawnFrom &other) const
        {
            return element == other.element && x == other.x && y == other.y;
        }
    };
    struct DrawnFromHash {
        size_t operator()(const DrawnFrom &key) const
        {
            const size_t h = std::hash<const void *>()(key.element);
            return h ^ (std::hash<int64_t>()(key.x) * 0x9e3779b97f4a7c15ULL) ^ (std::hash<int64_t>()(key.y) << 1);
        }
    };

    // Whether to follow the element placed at (ox, oy) once the paint has
    // done its full work: only when it draws something inside the widget
    // and the same element was not drawn yet from the same pixel (from
    // there its outline would be that one's, moved by less than a pixel).
    // An element smaller than a pixel is shown as one point instead.
    bool ShowsSomethingNew(const Element *element, int32_t ox, int32_t oy)
    {
        const Extent &extent = extents.Of(element);
        const int64_t x0 = int64_t(ox) - minX;
        const int64_t y0 = int64_t(oy) - minY;
        if (extent.bounded && Extent::FitsInt32(x0 + extent.minX) && Extent::FitsInt32(x0 + extent.maxX)
            && Extent::FitsInt32(y0 + extent.minY) && Extent::FitsInt32(y0 + extent.maxY)) {
            if (extent.empty)
                return false;
            // Outside by more than a pen width on any side: nothing to see.
            const double left = (x0 + extent.minX) * fit.scale + fit.offsetX + 5;
            const double right = (x0 + extent.maxX) * fit.scale + fit.offsetX + 5;
            const double top = fit.viewHeight - (y0 + extent.maxY) * fit.scale - 5;
            const double bottom = fit.viewHeight - (y0 + extent.minY) * fit.scale - 5;
            if (right < -2 || left > width + 2 || bottom < -2 || top > fit.viewHeight + 2)
                return false;
            if (right - left < 1 && bottom - top < 1) {
                const QPoint dot(TruncateToInt(left), TruncateToInt(bottom));
                if (drawnFrom.insert(DrawnFrom{nullptr, dot.x(), dot.y()}).second)
                    batch.AddPoint(dot);
                ++work;
                return false;
            }
            return drawnFrom
                .insert(DrawnFrom{element, static_cast<int64_t>(std::floor(x0 * fit.scale)),
                                  static_cast<int64_t>(std::floor(y0 * fit.scale))})
                .second;
        }
        // Followed only up to twice the full work in all.
        if (work > 2 * fullWork)
            return false;
        // The same placement again would draw exactly the same outline.
        return drawnExactly.insert(DrawnFrom{element, ox, oy}).second;
    }

    // Pixels between two coordinates, at most the widget's extent.
    static size_t VisibleSpan(int a, int b, int extent)
    {
        return static_cast<size_t>(std::min<int64_t>(std::abs(int64_t(b) - a), std::max(extent, 0)));
    }

    void Enter(const Element *element, int32_t ox, int32_t oy)
    {
        path.push_back(Frame{element, ox, oy, 0});
        onPath.insert(element);
    }

    void DrawShape(const Geometry &geometry, int32_t ox, int32_t oy)
    {
        if (!IsDrawnShape(geometry))
            return;
        const std::vector<Point> &points = geometry.points;
        if (IsDrawnAsRectangle(geometry)) {
            const QPoint first = Map(points[0], ox, oy);
            const QPoint third = Map(points[2], ox, oy);
            batch.AddRect(QRect(first.x(), first.y(), third.x() - first.x(), third.y() - first.y()));
            work += 1 + 2 * (VisibleSpan(first.x(), third.x(), width) + VisibleSpan(first.y(), third.y(), fit.viewHeight));
            return;
        }
        QPoint from = Map(points[0], ox, oy);
        for (size_t i = 1; i < points.size(); ++i) {
            const QPoint to = Map(points[i], ox, oy);
            batch.AddLine(from, to);
            work += 1 + std::max(VisibleSpan(from.x(), to.x(), width), VisibleSpan(from.y(), to.y(), fit.viewHeight));
            from = to;
        }
    }

    const int32_t minX;
    const int32_t minY;
    const int width;
    const size_t fullWork;
    const LayoutViewFit &fit;
    OutlineBatch &batch;
    std::vector<Frame> path;
    std::unordered_set<const Element *> onPath;
    size_t work = 0;     // placements met, shapes and pixels drawn
    size_t followed = 0; // references drawn
    ExtentTable &extents;
    std::unordered_set<DrawnFrom, DrawnFromHash> drawnFrom;
    std::unordered_set<DrawnFrom, DrawnFromHash> drawnExactly;
};

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(value, std::numeric_limits<int32_t>::min()),
                                                  std::numeric_limits<int32_t>::max()));
}

// What the fit frames: the library's box, grown to everything the top-level
// elements draw with what they place. The library's box counts only the
// top-level elements' own shapes, so a top cell built from placements
// would otherwise be cut off. Coordinates beyond the 32-bit range (where
// the drawing wraps around) are pinned to it.
struct FramedBox {
    int32_t minX, minY, maxX, maxY;
};

FramedBox DrawingBox(const Library &library, ExtentTable &extents)
{
    Extent drawing;
    drawing.Add(library.minX, library.minY);
    drawing.Add(library.maxX, library.maxY);
    for (const Element *element : library.elements)
        if (!element->isReferenced)
            drawing.AddPlaced(extents.Of(element), 0, 0);
    return FramedBox{ClampToInt32(drawing.minX), ClampToInt32(drawing.minY), ClampToInt32(drawing.maxX),
                     ClampToInt32(drawing.maxY)};
}

LayoutViewFit Fit(const FramedBox &box, int width, int height)
{
    // 64-bit, so that a box spanning the whole coordinate range does not
    // overflow; an empty or inverted box counts as one unit.
    const int64_t boxWidth = std::max<int64_t>(1, static_cast<int64_t>(box.maxX) - box.minX + 1);
    const int64_t boxHeight = std::max<int64_t>(1, static_cast<int64_t>(box.maxY) - box.minY + 1);
    LayoutViewFit fit;
    fit.minX = box.minX;
    fit.minY = box.minY;
    fit.viewHeight = height;
    fit.scaleX = static_cast<double>(width - 10) / boxWidth;
    fit.scaleY = static_cast<double>(height - 10) / boxHeight;
    fit.scale = std::min(fit.scaleX, fit.scaleY);
    fit.offsetX = TruncateToInt(static_cast<double>(width / 2) - boxWidth * fit.scale * 0.5);
    return fit;
}

} // namespace

bool PaintLayout(QPainter &painter, const Layout *layout, int width, int height, LayoutViewFit *fit,
                 size_t fullWork)
{
    painter.fillRect(QRect(0, 0, width, height), QColor(0, 0, 0));
    if (!layout || layout->libraries.empty() || !layout->libraries.front())
        return false;
    const Library &library = *layout->libraries.front();

    ExtentTable extents;
    const LayoutViewFit viewFit = Fit(DrawingBox(library, extents), width, height);
    if (fit)
        *fit = viewFit;

    painter.save();
    painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    {
        OutlineBatch batch(painter);
        OutlineDrawer drawer(viewFit, width, fullWork, extents, batch);
        drawer.DrawLibraryBox(library);
        for (const Element *element : library.elements) {
            if (!element->isReferenced)
                drawer.DrawTree(element);
        }
        if (fit)
            fit->placementsDrawn = drawer.Followed();
    }
    painter.restore();
    return true;
}
