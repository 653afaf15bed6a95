#include "LayoutViewer.h"

#include "LayoutPainter.h"

#include <QImage>
#include <QPainter>

LayoutViewer::LayoutViewer(QWidget *parent)
    : QOpenGLWidget(parent)
{
}

void LayoutViewer::paintGL()
{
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
        drawn = PaintLayout(imagePainter, layout, width(), height(), &fit);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), picture);
    if (!drawn)
        return;
    viewHeight = fit.viewHeight;
    offsetX = fit.offsetX;
    scale = fit.scale;
    scaleX = fit.scaleX;
    scaleY = fit.scaleY;
}
