#include "ViewerScaleBar.h"

#include "UserUnitFormat.h"

#include <QPainter>

#include <cmath>

ViewerScaleBar ViewerScaleBar::For(double pixelsPerUnit, const UserUnitFormat &format)
{
    ViewerScaleBar bar;
    const double pixelsPerUserUnit = pixelsPerUnit / (format.factor > 0 ? format.factor : 1);
    if (!(pixelsPerUserUnit > 0) || !std::isfinite(pixelsPerUserUnit))
        return bar;
    // The smallest round length at least 60 pixels long.
    const double least = 60 / pixelsPerUserUnit;
    const double decade = std::pow(10.0, std::floor(std::log10(least)));
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (step * decade >= least * (1 - 1e-9)) {
            bar.length = step * decade;
            break;
        }
    bar.pixels = bar.length * pixelsPerUserUnit;
    bar.text = QString::number(bar.length, 'g', 6) + (format.unit.isEmpty() ? QStringLiteral(" dbu") : format.unit);
    return bar;
}

void ViewerScaleBar::Paint(QPainter &painter, int widgetHeight) const
{
    if (!(length > 0))
        return;
    const double x0 = 10, x1 = 10 + pixels, y = widgetHeight - 10.5;
    painter.save();
    for (const auto &pen : {QPen(QColor(0, 0, 0), 3), QPen(QColor(255, 255, 255), 1)}) {
        painter.setPen(pen);
        painter.drawLine(QPointF(x0, y), QPointF(x1, y));
        painter.drawLine(QPointF(x0, y - 4), QPointF(x0, y + 2));
        painter.drawLine(QPointF(x1, y - 4), QPointF(x1, y + 2));
    }
    painter.drawText(QPointF(x0 + 2, y - 5), text);
    painter.restore();
}
