#pragma once

// The outlines handed to the raster engine in batches.

#include "LitPixels.h"
#include "PaintArithmetic.h"
#include <QLine>
#include <QPainter>
#include <QRect>
#include <QVector>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace painter {

// Collects the outlines and hands them to the painter in batches: the
// picture is the same, the calls far fewer. With `lit`, outlines that would
// only draw pixels already drawn are left out.
class OutlineBatch {
public:
    // Without a painter, the outlines are only collected, for AppendTo.
    OutlineBatch(QPainter *painter, const QColor &colour, LitPixels *lit = nullptr)
        : painter(painter), pen(colour, 1, Qt::SolidLine), lit(lit)
    {
        if (painter && painter->device() && painter->deviceTransform().isIdentity()) {
            device = QRect(0, 0, painter->device()->width(), painter->device()->height());
            deviceKnown = true;
        }
        rects.reserve(kBatchSize);
        lines.reserve(kBatchSize);
        points.reserve(kBatchSize);
    }
    ~OutlineBatch() { Flush(); }

    // Each returns whether the outline can change the picture.
    bool AddRect(const QRect &rect)
    {
        if (lit) {
            const Outline outline = lit->AddRect(rect);
            if (outline != Outline::ToPainter)
                return outline == Outline::Marked;
        } else if (OffDevice(rect.left(), rect.top(), rect.x() + rect.width(), rect.y() + rect.height())) {
            return false;
        }
        rects.append(rect);
        if (rects.size() >= kBatchSize)
            FlushRects();
        return true;
    }

    bool AddLine(const QPoint &from, const QPoint &to)
    {
        if (lit) {
            const Outline outline = lit->AddLine(from, to);
            if (outline != Outline::ToPainter)
                return outline == Outline::Marked;
        } else if (OffDevice(from.x(), from.y(), to.x(), to.y())) {
            return false;
        }
        lines.append(QLine(from, to));
        if (lines.size() >= kBatchSize)
            FlushLines();
        return true;
    }

    bool AddPoint(const QPoint &point)
    {
        if (lit) {
            const Outline outline = lit->AddPoint(point);
            if (outline != Outline::ToPainter)
                return outline == Outline::Marked;
        } else if (OffDevice(point.x(), point.y(), point.x(), point.y())) {
            return false;
        }
        points.append(point);
        if (points.size() >= kBatchSize)
            FlushPoints();
        return true;
    }

    void Flush()
    {
        FlushRects();
        FlushLines();
        FlushPoints();
    }

    // Hands the collected outlines to `other`, which draws them.
    void AppendTo(OutlineBatch &other)
    {
        other.rects += rects;
        other.lines += lines;
        other.points += points;
        Discard();
        other.Flush();
    }

    // Forgets what was not drawn yet.
    void Discard()
    {
        rects.clear();
        lines.clear();
        points.clear();
    }

    LitPixels *Lit() const { return lit; }

private:
    static constexpr int kBatchSize = 4096;

    // Draws the collected items with the pen and forgets them (kept while
    // there is no painter).
    template <typename Items, typename Draw> void FlushItems(Items &items, Draw draw)
    {
        if (!painter)
            return;
        if (!items.isEmpty()) {
            painter->setPen(pen);
            draw(items);
        }
        items.clear();
    }
    void FlushRects()
    {
        FlushItems(rects, [this](const auto &all) { painter->drawRects(all); });
    }
    void FlushLines()
    {
        FlushItems(lines, [this](const auto &all) { painter->drawLines(all); });
    }
    void FlushPoints()
    {
        FlushItems(points, [this](const auto &all) { painter->drawPoints(all.constData(), all.size()); });
    }

    // Whether an outline between the two corners lies more than a pen's
    // reach off the painter's device, where it draws nothing.
    bool OffDevice(int x0, int y0, int x1, int y1) const
    {
        return deviceKnown
            && (std::max(x0, x1) < device.left() - 2 || std::min(x0, x1) > device.right() + 2
                || std::max(y0, y1) < device.top() - 2 || std::min(y0, y1) > device.bottom() + 2);
    }

    QPainter *const painter;
    const QPen pen;
    LitPixels *const lit;
    QRect device;
    bool deviceKnown = false;
    QVector<QRect> rects;
    QVector<QLine> lines;
    QVector<QPoint> points;
};

} // namespace painter
