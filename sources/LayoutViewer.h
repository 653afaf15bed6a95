#pragma once

#include "LayoutPaintCache.h"
#include "LayoutPainter.h"
#include "ViewerRuler.h"

#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct Element;
struct Layout;
struct Library;

// A read-only outline picture of `layout`, white on black, fitted to the
// widget on every paint. The OpenGL widget is only the surface: PaintLayout
// draws into an image with the raster engine, for exact pixels, and the
// image is put on the surface.
//
// `layout` is not owned. Whoever sets it calls update(); whoever releases a
// layout that is on show clears `layout` first, because the viewer cannot
// tell a released layout from a live one. Without an OpenGL context nothing
// is painted, and nothing fails.
//
// The user may look into the picture: the wheel zooms about the cursor, a
// drag with the left or middle button pans, + and - zoom about the centre
// (moved into the drawing where the drawing does not reach it), the arrow
// keys pan, Home or a double click returns to the fitted picture.
// Until then the picture is exactly the fitted one; a paint of another
// layout than the last one painted returns to it too.
//
// The picture is kept and shown again as long as the layout, the size and
// the view stay the same. A small layout is drawn at once, in the paint; a
// larger one (by the count of shapes and placements its drawing meets) is
// drawn on the viewer's render thread while the widget shows the last
// picture, moved and scaled to the new view as a preview. A newer request
// calls off a render that is no longer wanted. What paints work out about
// the layout on show regardless of the view (LayoutPaintCache) is kept for
// the next paint of it, so zoom and pan steps after the first picture cost
// less. Because a render reads the layout away from the GUI thread,
// whoever releases a layout calls ReleasingLayout first
// (MainWindow::OnLayoutReleased does, for every item's layout), and
// whatever may change a layout in place holds renders off with a
// LayoutRenderHold.
class LayoutViewer : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    explicit LayoutViewer(QWidget *parent = nullptr);
    // Calls off and waits for a render in progress.
    ~LayoutViewer() override;

    Layout *layout = nullptr;
    // The fit of the last paint that had a library to draw.
    int viewHeight = 0;
    int offsetX = 0;
    double scale = 0.0;
    double scaleX = 0.0;
    double scaleY = 0.0;

    const LayoutView &View() const { return view; }
    // Back to the fitted picture; layer colours stay as they are.
    void FitView();
    void ZoomAbout(double factor, QPointF at);
    void ZoomBy(double factor); // about the centre, moved into the drawing
    void PanBy(QPointF delta);
    // Zooms so that `frame` (widget pixels) fills the widget.
    void ZoomToFrame(const QRectF &frame);
    void SetLayerColours(bool on);
    // Draws `cell` (of any library) alone, as the top cell, fitted; null:
    // every top cell of the first library again.
    void ShowCell(const Element *cell);
    // With layer colours: the layer/datatype pairs not drawn (keys as
    // LayoutView has them), the pair drawn solid (-1: none), and how deep
    // placements are drawn (-1: all the way).
    void SetHiddenLayers(std::vector<uint32_t> keys);
    void SetHighlightLayer(int64_t key);
    void SetDepth(int depth);
    // The library drawn: the chosen cell's, else the first.
    const Library *ShownLibrary() const;

    // The layout point under the widget point `at` in the user units of the
    // shown library, as "x 12.340 y -5.000"; empty when nothing is drawn.
    QString PositionText(QPointF at) const;
    // The ruler's length and runs (empty without a ruler): Shift and a
    // left drag measure, Esc puts the ruler away.
    QString RulerText() const;
    // What a left click (without a pan) found under the cursor: kind,
    // layer/datatype, cell path, points or box, properties; empty for none.
    const QString &SelectionText() const { return selection; }
    void SelectAt(QPointF at);

    // Brings the picture up to date with the layout, the widget's size and
    // the view, as a paint does: true when it is (kept, or drawn just now),
    // false while a render works on it (pictureReady follows). Paints call
    // it; without an OpenGL surface, which never paints, tests call it.
    bool PreparePicture();
    // Whether a render is wanted from the render thread and not yet done.
    bool IsRendering() const;
    // Waits, handling events, until the picture is up to date (true) or
    // `timeoutMs` has passed; for tests of large layouts.
    bool WaitForPicture(int timeoutMs);
    // Calls off a render in progress and waits until it has stopped; the
    // last picture stays on show.
    void StopRendering();
    // Shows nothing: stops a render, lets go of the layout and of the last
    // picture, whose memory a hidden viewer would otherwise keep.
    void ShowNothing();
    // The last picture drawn, in device pixels.
    QImage Picture() const { return picture; }
    // Pictures drawn since construction (at once or on the worker thread),
    // and renders called off before they were done.
    int Renders() const { return renders; }
    int CancelledRenders() const { return cancelledRenders; }
    // Whether a paint cache of the layout on show waits for the next paint
    // (it is away while a render uses it).
    bool HasPaintCache() const { return cache != nullptr; }

    // For every viewer: stops a render that reads `layout` and forgets a
    // picture of it, before it is released. GUI thread only.
    static void ReleasingLayout(const Layout *layout);
    // Renders wait while any hold is taken (LayoutRenderHold); taking the
    // first stops the renders in progress of every viewer, and giving the
    // last back draws afresh what the holders may have changed.
    static void HoldRendering();
    static void ResumeRendering();
    static bool RenderingHeld();
    // Has every viewer's render thread give the free memory of its heap
    // back to the system, in the background. GUI thread only.
    static void GiveBackRenderMemory();
    // For tests, which must find a render under way on any machine: when
    // set as a render is started, the render thread calls it before it
    // draws, with the render's cancel flag, and it may wait there.
    static std::function<void(const std::atomic<bool> &cancel)> holdRender;

signals:
    // Zoom, pan or colours changed, or another layout was painted.
    void viewChanged();
    // The cursor moved over the picture; `position` as PositionText gives
    // it, empty when the cursor left.
    void cursorMoved(const QString &position);
    // After a click: what it selected (empty: nothing).
    void selectionChanged(const QString &description);
    // A render on the render thread finished and its picture is on show.
    void pictureReady();
    // The layout on show is about to be released (`released`), or may have
    // been changed in place (null): what lists its cells is out of date.
    void layoutChanged(const Layout *released);

protected:
    // Painting goes here rather than into paintEvent: grabbing the
    // framebuffer renders through paintGL only.
    void paintGL() override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

private slots:
    void OnRenderFinished();

private:
    // What a picture shows; the same key, the same pixels.
    struct PictureKey {
        const Layout *layout = nullptr;
        QSize pixels;
        qreal ratio = 1.0;
        LayoutView view;
        bool operator==(const PictureKey &other) const;
    };
    struct RenderJob;
    struct RenderThread;

    void SetView(const LayoutView &next);
    void ForgetSelection();
    // The fitted view, with what `from` chose to draw, and `topCell`.
    static LayoutView Refitted(const LayoutView &from, const Element *topCell);
    PictureKey WantedKey() const;
    void StartRender(const PictureKey &key);
    // Asks the render in progress to stop, without waiting for it.
    void CallOffRender();
    // Whether a render, wanted or called off, reads `layout`.
    bool Reads(const Layout *layout) const;
    void Adopt(const QImage &image, const PictureKey &key, const LayoutViewFit &fit, bool drawn);
    // The last picture under the view of `key`, while its own is drawn.
    void DrawPreview(QPainter &painter, const PictureKey &key) const;
    // The paint cache for a paint of `paintedLayout`, taken from the viewer
    // for the time of the paint; null while holds are taken, when the
    // layout may change under any cache.
    std::unique_ptr<LayoutPaintCache> TakeCache(const Layout *paintedLayout);
    // Gives back the cache of a paint that started at `generation`, unless
    // the layout has changed or gone since, or another cache is in place.
    void ReturnCache(std::unique_ptr<LayoutPaintCache> used, const Layout *paintedLayout, unsigned generation);
    // Forgets every cache (the one in place, and those of renders under
    // way when they come back) and the count of countedLayout.
    void DropCaches();
    void TakeBackCache(RenderJob &stopped);
    // Hands a cache to the render thread to free, off the GUI thread.
    void FreeLater(std::unique_ptr<LayoutPaintCache> unwanted);
    // Frees at once the caches handed to the render thread and not yet
    // freed, for a layout about to change or go.
    void FreeUnwantedCaches();

    LayoutView view;
    LayoutViewFit lastFit;
    bool fitted = false;                 // lastFit holds a paint's fit
    const Layout *paintedLayout = nullptr; // the layout of the last paint
    bool dragging = false;
    QPoint dragFrom;
    ViewerRuler ruler;
    bool measuring = false; // a Shift drag moves the ruler's end
    bool dragMoved = false; // the left drag under way has panned
    QString selection;
    std::vector<QPointF> selectionOutline; // in the top cell's coordinates
    // A right drag frames the part to zoom to.
    bool framing = false;
    QPoint frameFrom, frameTo;

    QImage picture;
    PictureKey pictureKey;
    bool hasPicture = false;
    bool pictureStale = false; // a hold ended: the layout may have changed
    std::unique_ptr<RenderThread> renderThread;
    std::shared_ptr<RenderJob> job; // the wanted render
    // What paints of the layout on show have worked out, kept for the next
    // one. A render takes it along and brings it back when it is done, so
    // no two paints ever share it; one that starts meanwhile gets its own.
    std::unique_ptr<LayoutPaintCache> cache;
    const Layout *cacheLayout = nullptr;
    unsigned cacheGeneration = 0; // counts DropCaches
    // Whether countedLayout is drawn at once, in the paint; forgotten with
    // the caches, whenever the layout may have changed.
    const Layout *countedLayout = nullptr;
    bool countedAtOnce = true;
    int renders = 0;
    int cancelledRenders = 0;
};
