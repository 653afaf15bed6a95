#include "LayoutViewer.h"

#include "Layout.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// One wheel notch or one key press zooms by this much.
const double kZoomStep = 1.25;
// Beyond these, pixel coordinates of the drawing would leave the range the
// painter maps exactly.
const double kMinimumZoom = 1.0 / 16;
const double kMaximumZoom = 100000.0;

} // namespace

LayoutViewer::LayoutViewer(QWidget *parent)
    : QOpenGLWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

void LayoutViewer::paintGL()
{
    if (layout != paintedLayout) {
        paintedLayout = layout;
        LayoutView fresh;
        fresh.layerColours = view.layerColours;
        view = fresh;
        emit viewChanged();
    }
    // The outline is drawn by the raster engine into an image, which is then
    // put on the surface as it is: the OpenGL paint engine places 1-pixel
    // lines a pixel off from where the raster engine puts them, and the
    // picture must have the exact pixels of the fit.
    const qreal ratio = devicePixelRatioF();
    QImage picture(size() * ratio, QImage::Format_RGB32);
    if (picture.isNull())
        return;
    picture.setDevicePixelRatio(ratio);
    LayoutViewFit fit;
    bool drawn = false;
    {
        QPainter imagePainter(&picture);
        drawn = PaintLayout(imagePainter, layout, width(), height(), &fit, DefaultFullDrawingWork, view);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), picture);
    fitted = drawn;
    if (!drawn)
        return;
    lastFit = fit;
    viewHeight = fit.viewHeight;
    offsetX = fit.offsetX;
    scale = fit.scale;
    scaleX = fit.scaleX;
    scaleY = fit.scaleY;
}

void LayoutViewer::SetView(const LayoutView &next)
{
    view = next;
    update();
    emit viewChanged();
}

void LayoutViewer::FitView()
{
    LayoutView fresh;
    fresh.layerColours = view.layerColours;
    SetView(fresh);
}

void LayoutViewer::ZoomAbout(double factor, QPointF at)
{
    if (!(factor > 0))
        return;
    const double zoom = std::min(kMaximumZoom, std::max(kMinimumZoom, view.zoom * factor));
    LayoutView next = view;
    next.ZoomAbout(zoom / view.zoom, at.x(), at.y());
    next.zoom = zoom; // exactly, so that zooming back lands on the fit
    SetView(next);
}

void LayoutViewer::ZoomBy(double factor)
{
    ZoomAbout(factor, QPointF(width() / 2.0, height() / 2.0));
}

void LayoutViewer::PanBy(QPointF delta)
{
    // Kept within a few widget sizes of the drawing, so it can always be
    // panned back into sight.
    const double limit = 4.0 * std::max(width(), height()) * (view.zoom + 1);
    LayoutView next = view;
    next.shiftX = std::min(limit, std::max(-limit, view.shiftX + delta.x()));
    next.shiftY = std::min(limit, std::max(-limit, view.shiftY + delta.y()));
    SetView(next);
}

void LayoutViewer::SetLayerColours(bool on)
{
    if (view.layerColours == on)
        return;
    LayoutView next = view;
    next.layerColours = on;
    SetView(next);
}

QString LayoutViewer::PositionText(QPointF at) const
{
    if (!fitted || !layout || layout->libraries.empty() || !layout->libraries.front() || !(lastFit.scale > 0))
        return QString();
    const QPointF point = LayoutPointAt(lastFit, view, at);
    // Without units in the file, database units are all there is to show.
    const double units = layout->libraries.front()->dbUnitInUserUnits;
    const double factor = units > 0 ? units : 1.0;
    return QStringLiteral("x %1 y %2").arg(point.x() * factor, 0, 'f', 3).arg(point.y() * factor, 0, 'f', 3);
}

void LayoutViewer::wheelEvent(QWheelEvent *event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0)
        ZoomAbout(std::pow(kZoomStep, notches), event->position());
    event->accept();
}

void LayoutViewer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
        dragging = true;
        dragFrom = event->pos();
        setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void LayoutViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging && event->pos() != dragFrom) {
        PanBy(event->pos() - dragFrom);
        dragFrom = event->pos();
    }
    emit cursorMoved(PositionText(event->pos()));
    event->accept();
}

void LayoutViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
        dragging = false;
        unsetCursor();
    }
    event->accept();
}

void LayoutViewer::mouseDoubleClickEvent(QMouseEvent *event)
{
    FitView();
    event->accept();
}

void LayoutViewer::keyPressEvent(QKeyEvent *event)
{
    const double stepX = width() / 8.0;
    const double stepY = height() / 8.0;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: ZoomBy(kZoomStep); break;
    case Qt::Key_Minus: ZoomBy(1 / kZoomStep); break;
    // An arrow looks further that way: the picture moves the other way.
    case Qt::Key_Left: PanBy(QPointF(stepX, 0)); break;
    case Qt::Key_Right: PanBy(QPointF(-stepX, 0)); break;
    case Qt::Key_Up: PanBy(QPointF(0, stepY)); break;
    case Qt::Key_Down: PanBy(QPointF(0, -stepY)); break;
    case Qt::Key_Home: FitView(); break;
    default: QOpenGLWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void LayoutViewer::leaveEvent(QEvent *event)
{
    emit cursorMoved(QString());
    QOpenGLWidget::leaveEvent(event);
}
