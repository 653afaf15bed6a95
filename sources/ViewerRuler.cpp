#include "ViewerRuler.h"

#include "LayoutPainter.h"
#include "UserUnitFormat.h"

#include <QFontMetrics>
#include <QLineF>
#include <QPainter>

#include <cmath>

QString ViewerRuler::Text(const UserUnitFormat &format) const
{
    if (!shown)
        return QString();
    const double dx = to.x() - from.x(), dy = to.y() - from.y();
    return QStringLiteral("distance %1 dx %2 dy %3%4")
        .arg(format.Number(std::hypot(dx, dy)), format.Number(dx), format.Number(dy), format.unit);
}

void ViewerRuler::Paint(QPainter &painter, const LayoutViewFit &fit, const LayoutView &view,
                        const UserUnitFormat &format) const
{
    if (!shown)
        return;
    const QPointF a = PixelAt(fit, view, from), b = PixelAt(fit, view, to);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(255, 220, 0), 1));
    painter.drawLine(QLineF(a, b));
    // Short ticks across the line at both ends.
    const QLineF line(a, b);
    const QLineF normal = line.length() > 0 ? line.normalVector().unitVector() : QLineF(a, a + QPointF(0, 1));
    const QPointF tick = (normal.p2() - normal.p1()) * 5;
    painter.drawLine(QLineF(a - tick, a + tick));
    painter.drawLine(QLineF(b - tick, b + tick));
    const QString text = Text(format);
    const QFontMetrics metrics(painter.font());
    const QRectF box = QRectF(metrics.boundingRect(text)).adjusted(-3, -2, 3, 2);
    QPointF at = b + QPointF(8, -8);
    // Kept inside the widget.
    at.setX(std::min(at.x(), painter.device()->width() - box.width()));
    at.setY(std::max(at.y(), box.height()));
    painter.fillRect(box.translated(at), QColor(0, 0, 0, 200));
    painter.drawText(at, text);
    painter.restore();
}
