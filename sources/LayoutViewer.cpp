#include "LayoutViewer.h"

#include "Layout.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// One wheel notch or one key press zooms by this much.
const double kZoomStep = 1.25;
// Beyond these, pixel coordinates of the drawing would leave the range the
// painter maps exactly.
const double kMinimumZoom = 1.0 / 16;
const double kMaximumZoom = 100000.0;

// Up to this much drawing work a picture is drawn at once, in the paint:
// a few milliseconds, so small layouts show without a preview in between.
// Counted, not timed, so that the same layout always goes the same way.
const size_t kDrawnAtOnceWork = 50000;

// The drawing work of `element` with all it places, counted as one unit per
// shape, one per eight of its points and one per placement, and only up to
// a little past `limit`. A hierarchy deeper than any real one (or a cycle)
// counts as past it.
size_t DrawingWorkUpTo(const Element *element, size_t limit, int depth)
{
    if (depth > 64)
        return limit + 1;
    size_t total = 0;
    for (const Geometry *geometry : element->geometries) {
        total += 1 + geometry->points.size() / 8;
        if (total > limit)
            return total;
        const Element *placed = nullptr;
        size_t count = 1;
        if (geometry->kind == SREF) {
            placed = static_cast<const SrefGeometry *>(geometry)->referencedElement;
        } else if (geometry->kind == AREF) {
            const auto *array = static_cast<const ArefGeometry *>(geometry);
            placed = array->referencedElement;
            count = static_cast<size_t>(std::max(0, int(array->columns))) * std::max(0, int(array->rows));
        }
        if (!placed || count == 0)
            continue;
        if (count > limit - total)
            return limit + 1;
        const size_t each = DrawingWorkUpTo(placed, (limit - total) / count, depth + 1);
        if (each > (limit - total) / count)
            return limit + 1;
        total += count * each;
    }
    return total;
}

bool DrawnAtOnce(const Layout *layout)
{
    if (!layout || layout->libraries.empty() || !layout->libraries.front())
        return true;
    const Library &library = *layout->libraries.front();
    size_t total = library.elements.size();
    for (const Element *element : library.elements) {
        if (total > kDrawnAtOnceWork)
            return false;
        if (!element->isReferenced)
            total += DrawingWorkUpTo(element, kDrawnAtOnceWork - total, 0);
    }
    return total <= kDrawnAtOnceWork;
}

// A render gives way to the GUI thread when both want the same core, so
// the window answers at once even while a render keeps a core busy.
void YieldToTheGuiThread()
{
#ifdef Q_OS_LINUX
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

// Every viewer alive, so that a layout about to go reaches them all.
std::vector<LayoutViewer *> &LiveViewers()
{
    static std::vector<LayoutViewer *> viewers;
    return viewers;
}

int renderHolds = 0;

} // namespace

// A render on the worker thread. The thread writes only into the job, and
// the viewer reads the job only after joining the thread.
struct LayoutViewer::RenderJob {
    PictureKey key;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false}; // the thread has nothing left to do
    QImage image;
    LayoutViewFit fit;
    bool drawn = false;
    std::thread thread;
};

bool LayoutViewer::PictureKey::operator==(const PictureKey &other) const
{
    return layout == other.layout && pixels == other.pixels && ratio == other.ratio && view.zoom == other.view.zoom
        && view.shiftX == other.view.shiftX && view.shiftY == other.view.shiftY
        && view.layerColours == other.view.layerColours;
}

LayoutViewer::LayoutViewer(QWidget *parent)
    : QOpenGLWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    LiveViewers().push_back(this);
}

LayoutViewer::~LayoutViewer()
{
    StopRendering();
    auto &viewers = LiveViewers();
    viewers.erase(std::remove(viewers.begin(), viewers.end(), this), viewers.end());
}

void LayoutViewer::paintGL()
{
    const bool current = PreparePicture();
    // The outline is drawn by the raster engine into an image, which is then
    // put on the surface as it is: the OpenGL paint engine places 1-pixel
    // lines a pixel off from where the raster engine puts them, and the
    // picture must have the exact pixels of the fit.
    QPainter painter(this);
    if (current)
        painter.drawImage(QPointF(0, 0), picture);
    else
        DrawPreview(painter, WantedKey());
}

LayoutViewer::PictureKey LayoutViewer::WantedKey() const
{
    PictureKey key;
    key.layout = layout;
    key.ratio = devicePixelRatioF();
    key.pixels = size() * key.ratio;
    key.view = view;
    key.view.cancel = nullptr;
    return key;
}

bool LayoutViewer::PreparePicture()
{
    if (layout != paintedLayout) {
        paintedLayout = layout;
        LayoutView fresh;
        fresh.layerColours = view.layerColours;
        view = fresh;
        emit viewChanged();
    }
    const PictureKey wanted = WantedKey();
    if (hasPicture && !pictureStale && pictureKey == wanted)
        return true;
    if (job && !job->cancel.load() && job->key == wanted)
        return false; // on its way
    if (!wanted.pixels.isEmpty() && !DrawnAtOnce(layout)) {
        if (renderHolds > 0)
            return false; // drawn when the holds are given back
        StartRender(wanted);
        return false;
    }
    CallOffRender(); // a render of an older request is no longer wanted
    QImage image(wanted.pixels, QImage::Format_RGB32);
    if (image.isNull()) {
        Adopt(image, wanted, LayoutViewFit(), false); // nothing to draw into
        return true;
    }
    image.setDevicePixelRatio(wanted.ratio);
    ++renders;
    LayoutViewFit fit;
    bool drawn = false;
    {
        QPainter imagePainter(&image);
        drawn = PaintLayout(imagePainter, layout, width(), height(), &fit, DefaultFullDrawingWork, view);
    }
    Adopt(image, wanted, fit, drawn);
    return true;
}

void LayoutViewer::StartRender(const PictureKey &key)
{
    CallOffRender();
    ++renders;
    job.reset(new RenderJob);
    job->key = key;
    RenderJob *started = job.get();
    const QSize logical(width(), height());
    started->thread = std::thread([this, started, logical] {
        YieldToTheGuiThread();
        QImage image(started->key.pixels, QImage::Format_RGB32);
        if (!image.isNull()) {
            image.setDevicePixelRatio(started->key.ratio);
            LayoutView view = started->key.view;
            view.cancel = &started->cancel;
            QPainter painter(&image);
            started->drawn = PaintLayout(painter, started->key.layout, logical.width(), logical.height(),
                                         &started->fit, DefaultFullDrawingWork, view);
        }
        started->image = image;
        started->done.store(true);
        // Queued to the GUI thread; the viewer joins this thread before it
        // is destroyed, so it is still there to post to.
        if (!started->cancel.load())
            QMetaObject::invokeMethod(this, "OnRenderFinished", Qt::QueuedConnection);
    });
}

void LayoutViewer::OnRenderFinished()
{
    // A notice of a job that was called off may come in while a newer one
    // still runs; only a job that is done is joined here.
    if (!job || job->cancel.load() || !job->done.load())
        return;
    job->thread.join();
    const std::unique_ptr<RenderJob> finished = std::move(job);
    CallOffRender(); // joins those called off that have stopped since
    // A picture of a layout no longer on show is of no use, not even as a
    // preview.
    if (finished->key.layout != layout || finished->image.isNull())
        return;
    Adopt(finished->image, finished->key, finished->fit, finished->drawn);
    update();
    emit pictureReady();
}

void LayoutViewer::Adopt(const QImage &image, const PictureKey &key, const LayoutViewFit &fit, bool drawn)
{
    picture = image;
    pictureKey = key;
    hasPicture = true;
    pictureStale = false;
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

void LayoutViewer::DrawPreview(QPainter &painter, const PictureKey &key) const
{
    painter.fillRect(rect(), Qt::black);
    if (!hasPicture || !key.layout || pictureKey.layout != key.layout)
        return;
    if (pictureKey.pixels != key.pixels || pictureKey.ratio != key.ratio) {
        // Resized: the old picture stretched over the new size.
        painter.drawImage(QRectF(rect()), picture);
        return;
    }
    // The same fit under another zoom and shift: a fitted pixel p showed at
    // p * z0 + s0 and is wanted at p * z1 + s1.
    const double factor = key.view.zoom / pictureKey.view.zoom;
    painter.save();
    painter.translate(key.view.shiftX - pictureKey.view.shiftX * factor,
                      key.view.shiftY - pictureKey.view.shiftY * factor);
    painter.scale(factor, factor);
    painter.drawImage(QPointF(0, 0), picture);
    painter.restore();
}

bool LayoutViewer::IsRendering() const
{
    return job != nullptr;
}

bool LayoutViewer::WaitForPicture(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!PreparePicture()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (job && !job->cancel.load())
            QThread::msleep(1);
    }
    return true;
}

void LayoutViewer::CallOffRender()
{
    if (job) {
        job->cancel.store(true);
        if (!job->done.load())
            ++cancelledRenders;
        calledOff.push_back(std::move(job));
    }
    // Those that have stopped by now are joined at once; the others stop
    // within moments and are joined later, so that a new view never waits.
    for (auto it = calledOff.begin(); it != calledOff.end();) {
        if ((*it)->done.load()) {
            (*it)->thread.join();
            it = calledOff.erase(it);
        } else {
            ++it;
        }
    }
}

void LayoutViewer::StopRendering()
{
    CallOffRender();
    for (const auto &stopping : calledOff)
        stopping->thread.join();
    calledOff.clear();
}

void LayoutViewer::ShowNothing()
{
    StopRendering();
    layout = nullptr;
    hasPicture = false;
    picture = QImage();
    update();
}

bool LayoutViewer::Reads(const Layout *layout) const
{
    if (job && job->key.layout == layout)
        return true;
    for (const auto &stopping : calledOff)
        if (stopping->key.layout == layout)
            return true;
    return false;
}

void LayoutViewer::ReleasingLayout(const Layout *released)
{
    for (LayoutViewer *viewer : LiveViewers()) {
        if (viewer->Reads(released))
            viewer->StopRendering();
        // Another layout may come at the same address.
        if (viewer->hasPicture && viewer->pictureKey.layout == released) {
            viewer->hasPicture = false;
            viewer->picture = QImage();
        }
    }
}

void LayoutViewer::HoldRendering()
{
    if (renderHolds++ > 0)
        return;
    for (LayoutViewer *viewer : LiveViewers())
        viewer->StopRendering();
}

void LayoutViewer::ResumeRendering()
{
    if (renderHolds <= 0 || --renderHolds > 0)
        return;
    for (LayoutViewer *viewer : LiveViewers()) {
        viewer->pictureStale = viewer->hasPicture;
        viewer->update();
    }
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
