// LayoutViewer: what the user does with the picture: the view (fit, zoom,
// pan, colours, the cell and layers shown, depth), the readout, the
// selection, the ruler and the zoom box, through the mouse and the keys.
#include "LayoutViewer.h"

#include "Layout.h"
#include "ShapeFinder.h"
#include "UserUnitFormat.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One wheel notch or one key press zooms by this much.
const double kZoomStep = 1.25;
// Beyond these, pixel coordinates of the drawing would leave the range the
// painter maps exactly.
const double kMinimumZoom = 1.0 / 16;
const double kMaximumZoom = 100000.0;

} // namespace

void LayoutViewer::SetView(const LayoutView &next)
{
    view = next;
    update();
    emit viewChanged();
}

LayoutView LayoutViewer::Refitted(const LayoutView &from, const Element *topCell)
{
    LayoutView fresh;
    fresh.layerColours = from.layerColours;
    fresh.hiddenLayers = from.hiddenLayers;
    fresh.highlightLayer = from.highlightLayer;
    fresh.depth = from.depth;
    fresh.topCell = topCell;
    return fresh;
}

void LayoutViewer::FitView()
{
    SetView(Refitted(view, view.topCell));
}

void LayoutViewer::ShowCell(const Element *cell)
{
    if (view.topCell == cell)
        return;
    selectionOutline.clear();
    SetView(Refitted(view, cell));
}

void LayoutViewer::SetHiddenLayers(std::vector<uint32_t> keys)
{
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys == view.hiddenLayers)
        return;
    LayoutView next = view;
    next.hiddenLayers = std::move(keys);
    SetView(next);
}

void LayoutViewer::SetHighlightLayer(int64_t key)
{
    if (key == view.highlightLayer)
        return;
    LayoutView next = view;
    next.highlightLayer = key;
    SetView(next);
}

void LayoutViewer::SetDepth(int depth)
{
    depth = std::max(depth, -1);
    if (depth == view.depth)
        return;
    LayoutView next = view;
    next.depth = depth;
    SetView(next);
}

const Library *LayoutViewer::ShownLibrary() const
{
    if (!layout || layout->libraries.empty() || !layout->libraries.front())
        return nullptr;
    const Library *chosen = view.topCell ? LibraryOf(*layout, view.topCell) : nullptr;
    return chosen ? chosen : layout->libraries.front();
}

void LayoutViewer::ZoomAbout(double factor, QPointF at)
{
    if (!(factor > 0))
        return;
    const double zoom = std::min(kMaximumZoom, std::max(kMinimumZoom, view.zoom * factor));
    LayoutView next = view;
    next.ZoomAbout(zoom / view.zoom, at.x(), at.y());
    next.zoom = zoom; // exactly, so that zooming back lands on the fit
    // Zooming there and back leaves rounding errors in the shift (-1.4e-14
    // after + and -), which put every point that falls on a pixel's edge a
    // pixel off: a shift that close to a whole pixel is that pixel.
    for (double *shift : {&next.shiftX, &next.shiftY})
        if (std::abs(*shift - std::round(*shift)) < 1e-6)
            *shift = std::round(*shift);
    SetView(next);
}

void LayoutViewer::ZoomBy(double factor)
{
    // About the widget's centre, moved into the drawing where the drawing
    // does not reach it (a wide layout sits at the bottom of the outline
    // picture): zooming in never zooms into the black around it.
    QPointF at(width() / 2.0, height() / 2.0);
    if (fitted && lastFit.scale > 0) {
        const QPointF low = PixelAt(lastFit, view, QPointF(lastFit.minX, lastFit.minY));
        const QPointF high = PixelAt(lastFit, view, QPointF(lastFit.maxX, lastFit.maxY));
        const QRectF drawing = QRectF(low, high).normalized();
        at = QPointF(std::min(std::max(at.x(), drawing.left()), drawing.right()),
                     std::min(std::max(at.y(), drawing.top()), drawing.bottom()));
    }
    ZoomAbout(factor, at);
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
    const UserUnitFormat format = UserUnitFormat::Of(*ShownLibrary());
    return QStringLiteral("x %1 y %2%3").arg(format.Number(point.x()), format.Number(point.y()), format.unit);
}

void LayoutViewer::wheelEvent(QWheelEvent *event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0)
        ZoomAbout(std::pow(kZoomStep, notches), event->position());
    event->accept();
}

void LayoutViewer::SelectAt(QPointF at)
{
    QString text;
    std::vector<QPointF> outline;
    if (fitted && layout && !layout->libraries.empty() && layout->libraries.front() && lastFit.scale > 0) {
        // Three pixels either way, in database units.
        const double tolerance = 3 / (lastFit.scale * view.zoom);
        FoundShape found;
        if (FindShapeAt(*layout, LayoutPointAt(lastFit, view, at), tolerance, found, view.topCell, 4000000,
                        view.layerColours ? &view.hiddenLayers : nullptr, view.layerColours ? view.depth : -1)) {
            text = found.Description(UserUnitFormat::Of(*ShownLibrary()));
            outline = found.outline;
        }
    }
    if (!selectionOutline.empty() || !outline.empty()) {
        selectionOutline = outline;
        update();
    }
    if (text == selection)
        return;
    selection = text;
    emit selectionChanged(selection);
}

QString LayoutViewer::RulerText() const
{
    if (!layout || layout->libraries.empty() || !layout->libraries.front())
        return QString();
    return ruler.Text(UserUnitFormat::Of(*ShownLibrary()));
}

void LayoutViewer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier) && fitted && lastFit.scale > 0) {
        measuring = true;
        ruler.Start(LayoutPointAt(lastFit, view, event->pos()));
        update();
    } else if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
        dragging = true;
        dragMoved = false;
        dragFrom = event->pos();
        setCursor(Qt::ClosedHandCursor);
    } else if (event->button() == Qt::RightButton) {
        framing = true;
        frameFrom = frameTo = event->pos();
    }
    event->accept();
}

void LayoutViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (measuring) {
        ruler.MoveEnd(LayoutPointAt(lastFit, view, event->pos()));
        update();
    } else if (framing) {
        frameTo = event->pos();
        update();
    } else if (dragging && event->pos() != dragFrom) {
        PanBy(event->pos() - dragFrom);
        dragFrom = event->pos();
        dragMoved = true;
    }
    emit cursorMoved(PositionText(event->pos()));
    event->accept();
}

void LayoutViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && measuring) {
        ruler.MoveEnd(LayoutPointAt(lastFit, view, event->pos()));
        measuring = false;
        update();
    } else if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
        dragging = false;
        unsetCursor();
        // A left click that did not pan selects what lies under it.
        if (event->button() == Qt::LeftButton && !dragMoved)
            SelectAt(event->pos());
    } else if (event->button() == Qt::RightButton && framing) {
        framing = false;
        frameTo = event->pos();
        ZoomToFrame(QRectF(QPointF(frameFrom), QPointF(frameTo)).normalized());
        update();
    }
    event->accept();
}

// The framed part fills the widget, as far as its shape lets it; a frame of
// a few pixels is taken for a click and does nothing.
void LayoutViewer::ZoomToFrame(const QRectF &frame)
{
    if (frame.width() < 4 || frame.height() < 4 || width() <= 0 || height() <= 0)
        return;
    const double factor = std::min(width() / frame.width(), height() / frame.height());
    const double zoom = std::min(kMaximumZoom, view.zoom * factor);
    LayoutView next = view;
    const double applied = zoom / view.zoom;
    // The frame's centre goes to the widget's centre.
    const QPointF centre = frame.center();
    next.zoom = zoom;
    next.shiftX = (view.shiftX - centre.x()) * applied + width() / 2.0;
    next.shiftY = (view.shiftY - centre.y()) * applied + height() / 2.0;
    SetView(next);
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
    case Qt::Key_Escape:
        if (!ruler.IsShown() && !framing) {
            QOpenGLWidget::keyPressEvent(event);
            return;
        }
        ruler.Clear();
        measuring = framing = false;
        update();
        break;
    default: QOpenGLWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void LayoutViewer::leaveEvent(QEvent *event)
{
    emit cursorMoved(QString());
    QOpenGLWidget::leaveEvent(event);
}
