// The end of a filled drawing: the threads' texts and frames together,
// the masks composed, texts and frames drawn over them.
#include "FillDrawer.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace painter {

void FillDrawer::Merge(FillDrawer &other)
{
    texts.insert(texts.end(), other.texts.begin(), other.texts.end());
    frames.insert(frames.end(), other.frames.begin(), other.frames.end());
}

void FillDrawer::Finish(QPainter &painter, size_t threads)
{
    // In the order of the items and of the walk within each, whichever
    // thread met them: where texts overlap, the same one shows on top.
    const auto earlier = [](const auto &a, const auto &b) { return a.order < b.order; };
    std::sort(texts.begin(), texts.end(), earlier);
    std::sort(frames.begin(), frames.end(), earlier);
    // More readable texts than a picture can show apart: marks, all of
    // them; likewise without a GUI application, which fonts need.
    const bool fonts = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (met.readableTexts.load() > kMaxReadableTexts || !fonts) {
        for (const TextMark &mark : texts)
            Mark(mark.pair, mark.at);
        texts.clear();
    }
    const std::vector<uint32_t> &pairs = cells.Pairs().Pairs();
    std::vector<QRgb> colours(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        colours[i] = LayerColour(i).rgb();
    size_t solid = SIZE_MAX;
    if (view.highlightLayer >= 0) {
        const uint16_t index = cells.Pairs().IndexOf(static_cast<uint32_t>(view.highlightLayer));
        if (index != LayerPairTable::kNone)
            solid = index;
    }
    QImage *image = dynamic_cast<QImage *>(painter.device());
    const bool direct = image && painter.deviceTransform().isIdentity()
        && (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32
            || image->format() == QImage::Format_ARGB32_Premultiplied)
        && image->width() >= width && image->height() >= height;
    if (direct) {
        store.Compose(*image, colours, solid, threads);
    } else {
        QImage layer(width, height, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        store.Compose(layer, colours, solid, threads);
        painter.drawImage(0, 0, layer);
    }
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const TextMark &mark : texts) {
        QFont font = painter.font();
        font.setPixelSize(std::max(1, std::min(100000, static_cast<int>(mark.height))));
        painter.setFont(font);
        painter.setPen(QColor(colours[mark.pair]));
        const QString text = QString::fromStdString(*mark.text);
        const QFontMetricsF metrics(font);
        const double textWidth = metrics.horizontalAdvance(text);
        // GDSII presentation: bits 0-1 horizontal (left, centre, right),
        // bits 2-3 vertical (top, middle, bottom).
        const int horizontal = mark.presentation & 3, vertical = (mark.presentation >> 2) & 3;
        const double x = horizontal == 1 ? -textWidth / 2 : horizontal == 2 ? -textWidth : 0;
        const double y = vertical == 0 ? metrics.ascent() : vertical == 1 ? (metrics.ascent() - metrics.descent()) / 2 : -metrics.descent();
        painter.save();
        painter.translate(mark.at.x, mark.at.y);
        painter.rotate(mark.direction);
        painter.drawText(QPointF(x, y), text);
        painter.restore();
    }
    painter.setPen(QColor(160, 160, 160));
    painter.setBrush(Qt::NoBrush);
    QFont nameFont = painter.font();
    nameFont.setPixelSize(11);
    painter.setFont(nameFont);
    const QFontMetricsF nameMetrics = fonts ? QFontMetricsF(nameFont) : QFontMetricsF(QFont());
    for (const CellFrame &frame : frames) {
        painter.drawPolygon(frame.corners);
        const QRectF box = frame.corners.boundingRect();
        const QString name = QString::fromStdString(*frame.name);
        if (fonts && box.width() > nameMetrics.horizontalAdvance(name) + 4 && box.height() > nameMetrics.height() + 2)
            painter.drawText(box, Qt::AlignCenter, name);
    }
    painter.restore();
}

} // namespace painter
