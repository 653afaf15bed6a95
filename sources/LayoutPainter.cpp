#include "LayoutPainter.h"

#include "Layout.h"

#include <QLine>
#include <QPainter>
#include <QRect>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

    void Flush()
    {
        FlushRects();
        FlushLines();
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

    QPainter &painter;
    QVector<QRect> rects;
    QVector<QLine> lines;
};

class OutlineDrawer {
public:
    OutlineDrawer(const Library &library, const LayoutViewFit &fit, OutlineBatch &batch)
        : minX(library.minX), minY(library.minY), fit(fit), batch(batch)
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
            const auto *reference = static_cast<const SrefGeometry *>(geometry);
            const Element *placed = reference->referencedElement;
            if (!placed || onPath.count(placed) || reference->points.empty())
                continue;
            // Enter may grow the stack: take the offsets before it does.
            const int32_t ox = Add32(frame.ox, reference->points[0].x);
            const int32_t oy = Add32(frame.oy, reference->points[0].y);
            Enter(placed, ox, oy);
        }
    }

private:
    struct Frame {
        const Element *element;
        int32_t ox;
        int32_t oy;
        size_t next;
    };

    void Enter(const Element *element, int32_t ox, int32_t oy)
    {
        path.push_back(Frame{element, ox, oy, 0});
        onPath.insert(element);
    }

    void DrawShape(const Geometry &geometry, int32_t ox, int32_t oy)
    {
        const std::vector<Point> &points = geometry.points;
        if (points.size() < 2 || (geometry.kind != BOUNDARY && geometry.kind != PATH))
            return;
        if (geometry.kind == BOUNDARY && points.size() == 5) {
            // A rectangle as the file stores it: spanned by the first and
            // third points; the other two are not looked at.
            const QPoint first = Map(points[0], ox, oy);
            const QPoint third = Map(points[2], ox, oy);
            batch.AddRect(QRect(first.x(), first.y(), third.x() - first.x(), third.y() - first.y()));
            return;
        }
        QPoint from = Map(points[0], ox, oy);
        for (size_t i = 1; i < points.size(); ++i) {
            const QPoint to = Map(points[i], ox, oy);
            batch.AddLine(from, to);
            from = to;
        }
    }

    const int32_t minX;
    const int32_t minY;
    const LayoutViewFit &fit;
    OutlineBatch &batch;
    std::vector<Frame> path;
    std::unordered_set<const Element *> onPath;
};

LayoutViewFit Fit(const Library &library, int width, int height)
{
    // 64-bit, so that a box spanning the whole coordinate range does not
    // overflow; an empty or inverted box counts as one unit.
    const int64_t boxWidth = std::max<int64_t>(1, static_cast<int64_t>(library.maxX) - library.minX + 1);
    const int64_t boxHeight = std::max<int64_t>(1, static_cast<int64_t>(library.maxY) - library.minY + 1);
    LayoutViewFit fit;
    fit.viewHeight = height;
    fit.scaleX = static_cast<double>(width - 10) / boxWidth;
    fit.scaleY = static_cast<double>(height - 10) / boxHeight;
    fit.scale = std::min(fit.scaleX, fit.scaleY);
    fit.offsetX = TruncateToInt(static_cast<double>(width / 2) - boxWidth * fit.scale * 0.5);
    return fit;
}

} // namespace

bool PaintLayout(QPainter &painter, const Layout *layout, int width, int height, LayoutViewFit *fit)
{
    painter.fillRect(QRect(0, 0, width, height), QColor(0, 0, 0));
    if (!layout || layout->libraries.empty() || !layout->libraries.front())
        return false;
    const Library &library = *layout->libraries.front();

    const LayoutViewFit viewFit = Fit(library, width, height);
    if (fit)
        *fit = viewFit;

    painter.save();
    painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    {
        OutlineBatch batch(painter);
        OutlineDrawer drawer(library, viewFit, batch);
        drawer.DrawLibraryBox(library);
        for (const Element *element : library.elements) {
            if (!element->isReferenced)
                drawer.DrawTree(element);
        }
    }
    painter.restore();
    return true;
}
