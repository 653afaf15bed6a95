#pragma once

// One bit per widget pixel for each layer/datatype pair of a filled
// drawing: the pixels its shapes cover. Shapes are rasterised into them
// (pixel centres inside, plus the pixels their edges pass through, so a
// shape thinner than a pixel still shows); Compose then gives each pair
// its stipple inside and its colour on the rim.

#include <QRgb>

#include <cstddef>
#include <cstdint>
#include <vector>

class QImage;

namespace painter {

struct PixelPoint {
    double x, y;
};

class LayerMasks {
public:
    LayerMasks(int width, int height, size_t pairs);

    int Width() const { return width; }
    int Height() const { return height; }
    // Whether the pair's mask has a pixel lit.
    bool Touched(size_t pair) const { return !masks[pair].empty(); }

    void SetPixel(size_t pair, int x, int y)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        Row(pair, y)[x >> 6] |= uint64_t(1) << (x & 63);
    }
    // Pixels [x0, x1) of row y, clipped to the widget.
    void FillSpan(size_t pair, int y, int x0, int x1);
    // The pixels whose centres lie inside the closed ring (non-zero
    // winding), and those its edges pass through.
    void FillPolygon(size_t pair, const PixelPoint *points, size_t count);
    // The axis-parallel rectangle between two corners, likewise.
    void FillRectangle(size_t pair, double x0, double y0, double x1, double y1);
    // The pixels a segment passes through.
    void Line(size_t pair, PixelPoint from, PixelPoint to);

    // Draws every touched pair onto `image` (32-bit, as large as the
    // widget), in pair order: the rim of its pixels (lit, with a
    // 4-neighbour unlit inside the widget) in its colour, inside by its
    // stipple; `solid` (a pair index, or SIZE_MAX) inside wholly.
    void Compose(QImage &image, const std::vector<QRgb> &colours, size_t solid) const;

private:
    uint64_t *Row(size_t pair, int y)
    {
        std::vector<uint64_t> &mask = masks[pair];
        if (mask.empty())
            mask.assign(words * static_cast<size_t>(height), 0);
        return mask.data() + words * static_cast<size_t>(y);
    }

    int width, height;
    size_t words; // per row
    std::vector<std::vector<uint64_t>> masks;
    std::vector<double> crossings; // of one row, kept between polygons
};

} // namespace painter
