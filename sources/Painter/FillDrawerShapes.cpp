// Shapes of a filled drawing into the masks: boundaries, boxes, paths
// and texts, small ones with less work.
#include "FillDrawer.h"

#include "PathOutline.h"

#include <algorithm>
#include <cmath>

namespace painter {

void FillDrawer::FillRing(size_t pair)
{
    if (!DrawnSmall(pair))
        masks.FillPolygon(pair, ring.data(), ring.size());
}

bool FillDrawer::DrawnSmall(size_t pair)
{
    double x0 = ring[0].x, x1 = x0, y0 = ring[0].y, y1 = y0;
    for (const PixelPoint &p : ring) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    const double left = std::floor(x0), top = std::floor(y0), right = std::floor(x1), bottom = std::floor(y1);
    // Within 2 x 2 pixels: those its edges pass through are nearly all of
    // them, so all of them.
    if (right - left <= 1 && bottom - top <= 1) {
        masks.FillRectangle(pair, x0, y0, x1, y1);
        return true;
    }
    if (right - left > 8 || bottom - top > 8 || ring.size() <= 8)
        return false;
    // Small: points within the pixel of the point before add nothing a
    // pixel wide, and only cost.
    size_t kept = 1;
    int lastX = PixelIndex(ring[0].x), lastY = PixelIndex(ring[0].y);
    for (size_t i = 1; i < ring.size(); ++i) {
        const int x = PixelIndex(ring[i].x), y = PixelIndex(ring[i].y);
        if (x != lastX || y != lastY) {
            ring[kept++] = ring[i];
            lastX = x, lastY = y;
        }
    }
    ring.resize(kept);
    masks.FillPolygon(pair, ring.data(), ring.size());
    return true;
}

bool FillDrawer::WithinOnePixel(size_t pair, const std::vector<PixelPoint> &points, double reach)
{
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const PixelPoint &p : points) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    const double px = std::floor(x0 - reach), py = std::floor(y0 - reach);
    if (px != std::floor(x1 + reach) || py != std::floor(y1 + reach))
        return false;
    if (px >= 0 && py >= 0 && px < width && py < height)
        masks.SetPixel(pair, PixelIndex(px), PixelIndex(py));
    return true;
}

void FillDrawer::DrawShape(const Geometry &geometry, size_t pair, const Transform &m, const PixelBox *box)
{
    const std::vector<Point> &points = geometry.points;
    work += points.size();
    switch (geometry.kind) {
    case BOUNDARY:
    case BOX: {
        if (geometry.kind == BOX || (points.size() == 5 && m.KeepsAxes()
                                      && ((points[0].x == points[1].x && points[1].y == points[2].y
                                           && points[2].x == points[3].x && points[3].y == points[0].y)
                                          || (points[0].y == points[1].y && points[1].x == points[2].x
                                              && points[2].y == points[3].y && points[3].x == points[0].x)))) {
            int32_t x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
            for (const Point &p : points) {
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            }
            if (m.KeepsAxes()) {
                const PixelPoint p = ToPixels(m, x0, y0), q = ToPixels(m, x1, y1);
                masks.FillRectangle(pair, p.x, p.y, q.x, q.y);
                return;
            }
            ring.clear();
            for (const auto &c : {std::make_pair(x0, y0), std::make_pair(x1, y0), std::make_pair(x1, y1),
                                  std::make_pair(x0, y1)})
                ring.push_back(ToPixels(m, c.first, c.second));
            masks.FillPolygon(pair, ring.data(), ring.size());
            return;
        }
        ring.clear();
        // A small boundary of many points: a few points per pixel of its
        // box's rim are all a pixel grid can tell apart.
        size_t stride = 1;
        if (box && box->Width() <= 8 && box->Height() <= 8) {
            const double wanted = std::max(8.0, 4 * (box->Width() + box->Height()));
            stride = std::max<size_t>(1, static_cast<size_t>(points.size() / wanted));
        }
        for (size_t i = 0; i < points.size(); i += stride)
            ring.push_back(ToPixels(m, points[i].x, points[i].y));
        if (stride > 1) {
            ring.push_back(ToPixels(m, points.back().x, points.back().y));
        }
        if (WithinOnePixel(pair, ring))
            return;
        // The file repeats the first point at the end.
        if (ring.size() > 1 && points.front().x == points.back().x && points.front().y == points.back().y)
            ring.pop_back();
        FillRing(pair);
        return;
    }
    case PATH: {
        const auto &path = static_cast<const PathGeometry &>(geometry);
        // A path that stays within a pixel, its width and ends included,
        // is that pixel.
        ring.clear();
        for (const Point &p : points)
            ring.push_back(ToPixels(m, p.x, p.y));
        const double reach = PathReach(path) * std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
        if (reach < 0.25 && WithinOnePixel(pair, ring, reach))
            return;
        // Narrower than a pixel, it is the pixels of its centre line.
        if (reach < 0.5 && ring.size() > 1) {
            for (size_t i = 0; i + 1 < ring.size(); ++i)
                masks.Line(pair, ring[i], ring[i + 1]);
            return;
        }
        const std::vector<OutlinePoint> outline = PathOutline(path);
        if (outline.empty()) {
            for (size_t i = 0; i + 1 < points.size(); ++i)
                masks.Line(pair, ToPixels(m, points[i].x, points[i].y), ToPixels(m, points[i + 1].x, points[i + 1].y));
            if (points.size() == 1) {
                const PixelPoint p = ToPixels(m, points[0].x, points[0].y);
                masks.SetPixel(pair, PixelIndex(p.x), PixelIndex(p.y));
            }
            return;
        }
        ring.clear();
        for (const OutlinePoint &p : outline)
            ring.push_back(ToPixels(m, p.x, p.y));
        FillRing(pair);
        return;
    }
    case TEXT: {
        const auto &text = static_cast<const TextGeometry &>(geometry);
        const PixelPoint at = ToPixels(m, points[0].x, points[0].y);
        if (at.x < -4096 || at.y < -4096 || at.x > width + 4096 || at.y > height + 4096)
            return;
        // The text's baseline and size on the widget.
        const double radians = text.angle * 3.14159265358979323846 / 180;
        const double ux = std::cos(radians), uy = std::sin(radians);
        const double sx = m.a * ux + m.b * uy, sy = m.c * ux + m.d * uy;
        // A text with a size (its magnification, in user units) is drawn
        // that high; one without (no STRANS, so no MAG) in a small font of
        // the widget's, as layout viewers show such labels.
        const bool sized = text.strans != 0 || text.magnification != 1.0;
        const double magnification = text.magnification > 0 ? text.magnification : 1;
        const double scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
        const double heightPixels = sized ? magnification * textUnit * scale : kUnsizedText;
        // Readable, and counted by all threads: past kMaxReadableTexts
        // none is kept (all become marks at the end).
        if (heightPixels >= 5 && heightPixels < 4.0 * std::max(width, height) && !text.text.empty()
            && at.x > -heightPixels * 64 && at.y > -heightPixels * 4 && at.x < width + heightPixels * 64
            && at.y < height + heightPixels * 4 && met.readableTexts.fetch_add(1, std::memory_order_relaxed) < kMaxReadableTexts) {
            texts.push_back(TextMark{pair, at, heightPixels, std::atan2(sy, sx) * 180 / 3.14159265358979323846,
                                     text.presentation, &text.text, (itemIndex << 32) | itemTexts++});
            return;
        }
        Mark(pair, at);
        return;
    }
    default: return;
    }
}

void FillDrawer::DrawOwnShape(const Frame &frame, size_t g)
{
    const Geometry &geometry = *frame.element->geometries[g];
    const uint16_t pair = frame.cell->pairOf[g];
    if (pair == LayerPairTable::kNone || !visible[pair] || geometry.points.empty())
        return;
    // A shape of many points is culled, or drawn as its pixels, by its
    // box.
    if (!frame.cell->boxes.empty() && geometry.kind != TEXT && geometry.points.size() > kBoxedPoints) {
        const int32_t *box = &frame.cell->boxes[4 * g];
        FillCell corners;
        corners.Add(box[0], box[1], box[2], box[3]);
        const PixelBox pixels = BoxOf(corners, frame.m);
        ++work;
        if (!Inside(pixels))
            return;
        // Within 2 x 2 pixels: its edges pass through nearly all of
        // them, so all of them (as DrawnSmall has it).
        if (std::floor(pixels.x1) - std::floor(pixels.x0) <= 1 && std::floor(pixels.y1) - std::floor(pixels.y0) <= 1
            && geometry.kind == BOUNDARY) {
            masks.FillRectangle(pair, pixels.x0, pixels.y0, pixels.x1, pixels.y1);
            return;
        }
        DrawShape(geometry, pair, frame.m, &pixels);
        return;
    }
    DrawShape(geometry, pair, frame.m);
}

void FillDrawer::Mark(size_t pair, PixelPoint at)
{
    const int x = PixelIndex(at.x), y = PixelIndex(at.y);
    for (const auto &d : {std::make_pair(0, 0), std::make_pair(-1, -1), std::make_pair(1, -1), std::make_pair(-1, 1),
                          std::make_pair(1, 1)})
        masks.SetPixel(pair, x + d.first, y + d.second);
}

} // namespace painter
