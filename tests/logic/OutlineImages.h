#pragma once

// Pictures of layout outlines for the painter and viewer tests: white on
// black, compared pixel by pixel or to within a pixel.

#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

// Black, with white horizontal and vertical runs given as
// {x0, y0, x1, y1} with x0 == x1 or y0 == y1, ends included.
inline QImage Expected(QSize size, const QVector<QVector<int>> &runs)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kBlack);
    for (const QVector<int> &run : runs)
        for (int y = run[1]; y <= run[3]; ++y)
            for (int x = run[0]; x <= run[2]; ++x)
                image.setPixel(x, y, kWhite);
    return image;
}

// The first pixel that differs, or an empty text.
inline QString FirstDifference(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size())
        return "sizes differ";
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QString("pixel (%1, %2) is %3, expected %4")
                    .arg(x).arg(y).arg(actual.pixel(x, y), 8, 16).arg(expected.pixel(x, y), 8, 16);
    return QString();
}

// Whether every white pixel of each image has a white pixel of the other
// at most one pixel away; answers the first that has none, or an empty text.
inline QString WithinAPixel(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return "sizes differ";
    auto whiteNear = [](const QImage &image, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.valid(x + dx, y + dy) && image.pixel(x + dx, y + dy) == kWhite)
                    return true;
        return false;
    };
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == kWhite && !whiteNear(b, x, y))
                return QString("pixel (%1, %2) is white only in the first").arg(x).arg(y);
            if (b.pixel(x, y) == kWhite && !whiteNear(a, x, y))
                return QString("pixel (%1, %2) is white only in the second").arg(x).arg(y);
        }
    return QString();
}
