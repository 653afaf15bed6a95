#pragma once

#include "LayoutPainter.h"

#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPoint>
#include <QPointF>
#include <QString>

struct Layout;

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
// drag with the left or middle button pans, + and - zoom about the centre,
// the arrow keys pan, Home or a double click returns to the fitted picture.
// Until then the picture is exactly the fitted one; a paint of another
// layout than the last one painted returns to it too.
class LayoutViewer : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    explicit LayoutViewer(QWidget *parent = nullptr);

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
    void ZoomBy(double factor); // about the centre
    void PanBy(QPointF delta);
    void SetLayerColours(bool on);

    // The layout point under the widget point `at` in the user units of the
    // shown library, as "x 12.340 y -5.000"; empty when nothing is drawn.
    QString PositionText(QPointF at) const;

signals:
    // Zoom, pan or colours changed, or another layout was painted.
    void viewChanged();
    // The cursor moved over the picture; `position` as PositionText gives
    // it, empty when the cursor left.
    void cursorMoved(const QString &position);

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

private:
    void SetView(const LayoutView &next);

    LayoutView view;
    LayoutViewFit lastFit;
    bool fitted = false;                 // lastFit holds a paint's fit
    const Layout *paintedLayout = nullptr; // the layout of the last paint
    bool dragging = false;
    QPoint dragFrom;
};
