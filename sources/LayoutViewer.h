#pragma once

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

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

protected:
    // Painting goes here rather than into paintEvent: grabbing the
    // framebuffer renders through paintGL only.
    void paintGL() override;
};
