#include "LayoutViewer.h"

#include "UserUnitFormat.h"
#include "ViewerScaleBar.h"

#include "LayoutPaintThread.h"
#include "MemoryReturn.h"

#include "Layout.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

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
// the window answers at once even while a render keeps a core busy. Set on
// the render thread itself; threads it starts inherit it (Linux keeps the
// nice value per thread and hands it on to new ones).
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

std::function<void(const std::atomic<bool> &)> LayoutViewer::holdRender;

// A render for the render thread. Until `done`, the thread alone writes
// into the job and the GUI thread reads only the key and sets `cancel`;
// once done, the thread no longer touches it.
struct LayoutViewer::RenderJob {
    PictureKey key;
    QSize logical;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    QImage image;
    LayoutViewFit fit;
    bool drawn = false;
    std::unique_ptr<LayoutPaintCache> cache; // the render thread's until done
    unsigned cacheGeneration = 0;
    std::function<void(const std::atomic<bool> &)> hold; // LayoutViewer::holdRender as the job began
};

// The viewer's one render thread, alive as long as the viewer. It renders
// the jobs handed to it one after the other, and frees the paint caches the
// viewer lets go of, so that the GUI thread never waits for a thread to
// start or end, nor for a large cache to be freed, and a render called off
// never competes for a core with the one that replaces it.
struct LayoutViewer::RenderThread {
    std::mutex mutex;
    std::condition_variable wake;    // a job, caches to free, or quit
    std::condition_variable settled; // a job is done, or caches are freed
    std::deque<std::shared_ptr<RenderJob>> waiting;
    std::shared_ptr<RenderJob> running;
    std::vector<std::shared_ptr<RenderJob>> finished; // for the GUI thread
    std::vector<std::unique_ptr<LayoutPaintCache>> unwanted;
    // The picture last replaced on the screen, drawn into again by the next
    // render of its size: fresh memory for each picture costs a page fault
    // on every page, about as long as drawing a zoomed picture.
    QImage spare;
    bool freeing = false;
    bool returnMemory = false; // give the thread's free memory back
    bool quit = false;
    std::thread thread;

    void Run(LayoutViewer *viewer)
    {
        YieldToTheGuiThread();
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (!unwanted.empty()) {
                std::vector<std::unique_ptr<LayoutPaintCache>> freed;
                freed.swap(unwanted);
                freeing = true;
                lock.unlock();
                freed.clear();
                lock.lock();
                freeing = false;
                settled.notify_all();
                continue;
            }
            if (returnMemory) {
                // What this thread and the painter's second thread allocated
                // (pictures, paint caches) is freed on other threads, but
                // only a thread itself can give the free pages of its heap
                // back.
                returnMemory = false;
                lock.unlock();
                LayoutPaintThread::Instance().Run(&MemoryReturn::GiveBackOnThisThread,
                                                  &MemoryReturn::GiveBackOnThisThread);
                lock.lock();
                continue;
            }
            if (quit)
                return;
            if (waiting.empty()) {
                wake.wait(lock);
                continue;
            }
            running = waiting.front();
            waiting.pop_front();
            RenderJob &job = *running;
            QImage canvas;
            canvas.swap(spare);
            lock.unlock();
            if (job.hold)
                job.hold(job.cancel);
            if (!job.cancel.load())
                Render(job, std::move(canvas));
            lock.lock();
            job.done.store(true);
            finished.push_back(std::move(running));
            running.reset();
            settled.notify_all();
            // Queued to the GUI thread; the viewer ends this thread before
            // it is destroyed, so it is still there to post to.
            QMetaObject::invokeMethod(viewer, "OnRenderFinished", Qt::QueuedConnection);
        }
    }

    // Into `canvas` when no one else holds it and it has the job's size.
    static void Render(RenderJob &job, QImage &&canvas)
    {
        QImage image;
        if (canvas.isDetached() && canvas.size() == job.key.pixels && canvas.format() == QImage::Format_RGB32)
            image.swap(canvas);
        else
            image = QImage(job.key.pixels, QImage::Format_RGB32);
        canvas = QImage();
        if (!image.isNull()) {
            image.setDevicePixelRatio(job.key.ratio);
            LayoutView view = job.key.view;
            view.cancel = &job.cancel;
            QPainter painter(&image);
            job.drawn = PaintLayout(painter, job.key.layout, job.logical.width(), job.logical.height(), &job.fit,
                                    DefaultFullDrawingWork, view, job.cache.get());
        }
        job.image = image;
    }
};

bool LayoutViewer::PictureKey::operator==(const PictureKey &other) const
{
    return layout == other.layout && pixels == other.pixels && ratio == other.ratio && view.zoom == other.view.zoom
        && view.shiftX == other.view.shiftX && view.shiftY == other.view.shiftY
        && view.layerColours == other.view.layerColours && view.topCell == other.view.topCell
        && view.hiddenLayers == other.view.hiddenLayers && view.highlightLayer == other.view.highlightLayer
        && view.depth == other.view.depth;
}

LayoutViewer::LayoutViewer(QWidget *parent)
    : QOpenGLWidget(parent), renderThread(new RenderThread)
{
    renderThread->thread = std::thread([this] { renderThread->Run(this); });
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    LiveViewers().push_back(this);
}

LayoutViewer::~LayoutViewer()
{
    StopRendering();
    DropCaches();
    {
        const std::lock_guard<std::mutex> lock(renderThread->mutex);
        renderThread->quit = true;
    }
    renderThread->wake.notify_all();
    renderThread->thread.join();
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
    // Drawn over the picture only while the user measures or frames: the
    // picture itself stays the fit's.
    if (ruler.IsShown() && layout && !layout->libraries.empty() && lastFit.scale > 0)
        ruler.Paint(painter, lastFit, view, UserUnitFormat::Of(*ShownLibrary()));
    // The selected shape, rimmed over the picture.
    if (!selectionOutline.empty() && lastFit.scale > 0) {
        QPolygonF outline;
        for (const QPointF &point : selectionOutline)
            outline << PixelAt(lastFit, view, point);
        // Lightly filled, rimmed white on a dark halo, so it shows on any
        // layer's colours.
        for (const auto &pen : {QPen(QColor(0, 0, 0), 4), QPen(QColor(255, 255, 255), 2)}) {
            painter.setPen(pen);
            painter.setBrush(pen.width() == 2 ? QBrush(QColor(255, 255, 255, 80)) : QBrush(Qt::NoBrush));
            if (outline.size() > 2)
                painter.drawPolygon(outline);
            else if (outline.size() == 2)
                painter.drawLine(outline[0], outline[1]);
            else
                painter.drawEllipse(outline[0], 3, 3);
        }
    }
    // With layer colours, a scale bar in the lower left corner.
    if (view.layerColours && lastFit.scale > 0 && ShownLibrary())
        ViewerScaleBar::For(lastFit.scale * view.zoom, UserUnitFormat::Of(*ShownLibrary())).Paint(painter, height());
    if (framing) {
        painter.setPen(QPen(QColor(255, 220, 0), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(frameFrom, frameTo).normalized());
    }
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
        DropCaches();
        view = Refitted(view, nullptr);
        selectionOutline.clear();
        emit viewChanged();
    }
    const PictureKey wanted = WantedKey();
    if (hasPicture && !pictureStale && pictureKey == wanted)
        return true;
    if (job && !job->cancel.load() && job->key == wanted)
        return false; // on its way
    if (layout != countedLayout) {
        // Counted once per layout, not in every paint: a large layout takes
        // milliseconds to count.
        countedLayout = layout;
        countedAtOnce = DrawnAtOnce(layout);
    }
    if (!wanted.pixels.isEmpty() && !countedAtOnce) {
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
        const unsigned generation = cacheGeneration;
        std::unique_ptr<LayoutPaintCache> used = TakeCache(layout);
        QPainter imagePainter(&image);
        drawn = PaintLayout(imagePainter, layout, width(), height(), &fit, DefaultFullDrawingWork, view, used.get());
        ReturnCache(std::move(used), layout, generation);
    }
    Adopt(image, wanted, fit, drawn);
    return true;
}

void LayoutViewer::StartRender(const PictureKey &key)
{
    CallOffRender();
    ++renders;
    job = std::make_shared<RenderJob>();
    job->key = key;
    job->logical = QSize(width(), height());
    job->cacheGeneration = cacheGeneration;
    job->cache = TakeCache(key.layout);
    job->hold = holdRender;
    {
        const std::lock_guard<std::mutex> lock(renderThread->mutex);
        renderThread->waiting.push_back(job);
    }
    renderThread->wake.notify_one();
}

void LayoutViewer::OnRenderFinished()
{
    std::vector<std::shared_ptr<RenderJob>> finished;
    {
        const std::lock_guard<std::mutex> lock(renderThread->mutex);
        finished.swap(renderThread->finished);
    }
    std::shared_ptr<RenderJob> wanted;
    for (std::shared_ptr<RenderJob> &done : finished) {
        if (done == job && !done->cancel.load())
            wanted = done;
        TakeBackCache(*done);
    }
    if (!wanted)
        return;
    job.reset();
    // A picture of a layout no longer on show is of no use, not even as a
    // preview.
    if (wanted->key.layout != layout || wanted->image.isNull())
        return;
    Adopt(wanted->image, wanted->key, wanted->fit, wanted->drawn);
    update();
    emit pictureReady();
}

void LayoutViewer::Adopt(const QImage &image, const PictureKey &key, const LayoutViewFit &fit, bool drawn)
{
    QImage replaced;
    replaced.swap(picture);
    picture = image;
    if (!replaced.isNull() && replaced.size() == image.size()) {
        const std::lock_guard<std::mutex> lock(renderThread->mutex);
        renderThread->spare.swap(replaced);
    }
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
    if (!job)
        return;
    job->cancel.store(true);
    if (!job->done.load())
        ++cancelledRenders;
    bool started = true;
    {
        const std::lock_guard<std::mutex> lock(renderThread->mutex);
        auto &waiting = renderThread->waiting;
        const auto it = std::find(waiting.begin(), waiting.end(), job);
        if (it != waiting.end()) {
            waiting.erase(it);
            started = false;
        }
    }
    // One that never started gives its cache back at once; the others do
    // when the render thread is done with them (OnRenderFinished).
    if (!started)
        TakeBackCache(*job);
    job.reset();
}

void LayoutViewer::StopRendering()
{
    CallOffRender();
    {
        std::unique_lock<std::mutex> lock(renderThread->mutex);
        renderThread->settled.wait(lock, [this] { return !renderThread->running; });
    }
    OnRenderFinished(); // takes the caches back
}

void LayoutViewer::TakeBackCache(RenderJob &stopped)
{
    ReturnCache(std::move(stopped.cache), stopped.key.layout, stopped.cacheGeneration);
}

void LayoutViewer::FreeLater(std::unique_ptr<LayoutPaintCache> unwanted)
{
    if (!unwanted)
        return;
    {
        const std::lock_guard<std::mutex> lock(renderThread->mutex);
        renderThread->unwanted.push_back(std::move(unwanted));
    }
    renderThread->wake.notify_one();
}

void LayoutViewer::FreeUnwantedCaches()
{
    std::vector<std::unique_ptr<LayoutPaintCache>> freed;
    {
        std::unique_lock<std::mutex> lock(renderThread->mutex);
        renderThread->settled.wait(lock, [this] { return !renderThread->freeing; });
        freed.swap(renderThread->unwanted);
    }
}

std::unique_ptr<LayoutPaintCache> LayoutViewer::TakeCache(const Layout *painted)
{
    if (renderHolds > 0 || !painted)
        return nullptr;
    if (cache && cacheLayout == painted)
        return std::move(cache);
    return std::unique_ptr<LayoutPaintCache>(new LayoutPaintCache);
}

void LayoutViewer::ReturnCache(std::unique_ptr<LayoutPaintCache> used, const Layout *painted, unsigned generation)
{
    // A paint that was called off leaves the cache with only what it had
    // worked out whole, so it is kept as well.
    if (!used)
        return;
    if (generation != cacheGeneration || renderHolds > 0 || painted != layout || cache) {
        FreeLater(std::move(used));
        return;
    }
    cache = std::move(used);
    cacheLayout = painted;
}

void LayoutViewer::DropCaches()
{
    ++cacheGeneration;
    FreeLater(std::move(cache));
    cacheLayout = nullptr;
    countedLayout = nullptr;
    countedAtOnce = true; // as counted for no layout, which then needs no render
}

void LayoutViewer::ShowNothing()
{
    StopRendering();
    DropCaches();
    layout = nullptr;
    hasPicture = false;
    picture = QImage();
    update();
}

bool LayoutViewer::Reads(const Layout *layout) const
{
    if (job && job->key.layout == layout)
        return true;
    const std::lock_guard<std::mutex> lock(renderThread->mutex);
    return renderThread->running && renderThread->running->key.layout == layout;
}

void LayoutViewer::ReleasingLayout(const Layout *released)
{
    for (LayoutViewer *viewer : LiveViewers()) {
        if (viewer->Reads(released))
            viewer->StopRendering();
        viewer->OnRenderFinished(); // caches of renders that have stopped by now
        if (viewer->cacheLayout == released || viewer->countedLayout == released || viewer->layout == released)
            viewer->DropCaches();
        // A cache keeps pointers into its layout: none is left to be freed
        // after the layout is gone.
        viewer->FreeUnwantedCaches();
        // Another layout may come at the same address.
        if (viewer->hasPicture && viewer->pictureKey.layout == released) {
            viewer->hasPicture = false;
            viewer->picture = QImage();
        }
        // Nothing of it may be kept: the next paint starts from the fit,
        // and lists of its cells are made afresh.
        if (viewer->layout == released || viewer->paintedLayout == released) {
            if (viewer->paintedLayout == released)
                viewer->paintedLayout = nullptr;
            viewer->view.topCell = nullptr;
            viewer->ForgetSelection();
            emit viewer->layoutChanged(released);
        }
    }
}

void LayoutViewer::ForgetSelection()
{
    selectionOutline.clear();
    if (!selection.isEmpty()) {
        selection.clear();
        emit selectionChanged(selection);
    }
}

void LayoutViewer::HoldRendering()
{
    if (renderHolds++ > 0)
        return;
    for (LayoutViewer *viewer : LiveViewers()) {
        viewer->StopRendering();
        viewer->DropCaches();
        viewer->FreeUnwantedCaches();
    }
}

void LayoutViewer::ResumeRendering()
{
    if (renderHolds <= 0 || --renderHolds > 0)
        return;
    for (LayoutViewer *viewer : LiveViewers()) {
        viewer->DropCaches(); // what the holders changed
        viewer->pictureStale = viewer->hasPicture;
        // The holders may have removed the chosen cell, or the selected
        // shape; lists of the cells are made afresh.
        if (viewer->view.topCell && (!viewer->layout || !LibraryOf(*viewer->layout, viewer->view.topCell)))
            viewer->view.topCell = nullptr;
        viewer->ForgetSelection();
        emit viewer->layoutChanged(nullptr);
        viewer->update();
    }
}

void LayoutViewer::GiveBackRenderMemory()
{
    for (LayoutViewer *viewer : LiveViewers()) {
        {
            const std::lock_guard<std::mutex> lock(viewer->renderThread->mutex);
            viewer->renderThread->returnMemory = true;
        }
        viewer->renderThread->wake.notify_one();
    }
}

bool LayoutViewer::RenderingHeld()
{
    return renderHolds > 0;
}
