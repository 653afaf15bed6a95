#include "FillDrawer.h"

#include "PathOutline.h"
#include "PlacedTransform.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace painter {

namespace {

// Layout (or a placed cell's) coordinates to widget pixels:
// x' = a x + b y + e, y' = c x + d y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    PixelPoint Apply(double x, double y) const { return PixelPoint{a * x + b * y + e, c * x + d * y + f}; }
    // `t` first, then this.
    Affine After(const Transform &t) const
    {
        return Affine{a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c,
                      c * t.b + d * t.d, a * t.dx + b * t.dy + e, c * t.dx + d * t.dy + f};
    }
    bool KeepsAxes() const { return (b == 0 && c == 0) || (a == 0 && d == 0); }
};

struct PixelBox {
    double x0, y0, x1, y1;
    double Width() const { return x1 - x0; }
    double Height() const { return y1 - y0; }
};

PixelBox BoxOf(const FillCell &cell, const Affine &m)
{
    PixelBox box{0, 0, 0, 0};
    bool first = true;
    for (double x : {cell.minX, cell.maxX})
        for (double y : {cell.minY, cell.maxY}) {
            const PixelPoint p = m.Apply(x, y);
            box.x0 = first ? p.x : std::min(box.x0, p.x), box.x1 = first ? p.x : std::max(box.x1, p.x);
            box.y0 = first ? p.y : std::min(box.y0, p.y), box.y1 = first ? p.y : std::max(box.y1, p.y);
            first = false;
        }
    return box;
}

Transform PlacementOf(const Geometry &geometry, double x, double y)
{
    if (geometry.kind == SREF) {
        const auto &single = static_cast<const SrefGeometry &>(geometry);
        return Transform::Placement(single.strans, single.magnification, single.angle, x, y);
    }
    const auto &array = static_cast<const ArefGeometry &>(geometry);
    return Transform::Placement(array.strans, array.magnification, array.angle, x, y);
}

struct TextMark {
    size_t pair;
    PixelPoint at;
    double height;    // pixels
    double direction; // degrees, clockwise on the widget
    int presentation;
    const std::string *text;
};

struct CellFrame {
    QPolygonF corners;
    const std::string *name;
};

// Readable texts and cell frames drawn at most; beyond, texts are marks
// and frames are left out, so a paint of millions stays bounded.
constexpr size_t kMaxTexts = 20000;
// Readable texts drawn as their strings at most; with more in sight, all
// are marks.
constexpr size_t kMaxReadableTexts = 3000;
constexpr size_t kMaxFrames = 50000;
// Placed cells this small (pixels) are drawn from their grid (CellGrid),
// each of its parts a pixel or less.
constexpr double kGridCell = 8.0;
// Pixels high of a text without a size.
constexpr double kUnsizedText = 11.0;

// A cell's steps, as a frame walks them: its geometries in order, or for a
// cell of bins, its placements and then its bins.
size_t StepsOf(const FillCell &cell, const Element &element)
{
    return cell.bins.empty() && cell.order.empty() ? element.geometries.size()
                                                   : cell.placements.size() + cell.bins.size();
}

// The geometry of a step; SIZE_MAX for a bin.
size_t GeometryOfStep(const FillCell &cell, size_t step)
{
    if (cell.bins.empty() && cell.order.empty())
        return step;
    return step < cell.placements.size() ? cell.placements[step] : SIZE_MAX;
}

// A part of the drawing one thread takes: a placed cell whole (as a
// placement: culled, drawn small or as a frame), or the geometries
// [first, last) of a cell entered already; with rowLast > rowFirst, the
// rows [rowFirst, rowLast) of the array at `first`.
struct WorkItem {
    const Element *element;
    const FillCell *cell;
    Affine m;
    int level;
    bool whole;
    size_t first = 0, last = 0;
    int rowFirst = 0, rowLast = 0;
};

class FillDrawer {
public:
    FillDrawer(FillMemory &memory, MaskStore &store, const LayoutView &view, int width, int height, double textUnit,
               size_t fullWork)
        : cells(memory.cells), view(view), width(width), height(height), textUnit(textUnit), store(store),
          masks(store), maxWork(fullWork * 8),
          visible(cells.Pairs().Pairs().size(), 1), cellShown(cells.Count(), -1)
    {
        const std::vector<uint32_t> &pairs = cells.Pairs().Pairs();
        for (size_t i = 0; i < pairs.size(); ++i)
            visible[i] = !std::binary_search(view.hiddenLayers.begin(), view.hiddenLayers.end(), pairs[i]);
        if (cells.HasSets()) {
            shownSet.assign(cells.WordsPerSet(), 0);
            for (size_t i = 0; i < pairs.size(); ++i)
                if (visible[i])
                    shownSet[i / 64] |= uint64_t(1) << (i % 64);
        }
    }

    void Draw(const WorkItem &item);
    // Takes in what `other` drew.
    void Merge(FillDrawer &other);
    // Draws the masks and what goes over them, composing on `threads`.
    void Finish(QPainter &painter, size_t threads);

private:
    struct Frame {
        const Element *element;
        const FillCell *cell;
        Affine m;
        int level;
        size_t next; // geometry
        size_t end;  // past the last geometry drawn
        // An array under way: its placements at row, column, up to the
        // rows' end; each row's columns from `column` to `columnEnd`.
        const Geometry *array = nullptr;
        const FillCell *placed = nullptr;
        Affine base;
        PixelPoint columnStep{0, 0}, rowStep{0, 0};
        int row = 0, rowEnd = 0, column = 0, columnEnd = 0;
        int columns = 0;
        PixelBox placedBox{0, 0, 0, 0}; // the placed cell's, from its origin
    };

    bool Shows(const FillCell &cell)
    {
        if (!cells.HasSets())
            return true;
        int8_t &known = cellShown[cells.IndexOf(&cell)];
        if (known < 0) {
            const uint64_t *set = cells.SetOf(cell);
            bool any = false;
            for (size_t w = 0; w < shownSet.size() && !any; ++w)
                any = (set[w] & shownSet[w]) != 0;
            known = any;
        }
        return known != 0;
    }
    bool Inside(const PixelBox &box) const { return box.x1 >= -1 && box.y1 >= -1 && box.x0 <= width + 1 && box.y0 <= height + 1; }
    // Each shown pair the cell draws, at one pixel.
    void Dot(const FillCell &cell, double x, double y);
    // Each shown pair the cell draws, over the box.
    void Band(const FillCell &cell, const PixelBox &box);
    // Enters the cell placed by `m`, or draws it as a dot, a band or a
    // frame, or leaves it out; true when a frame was pushed.
    bool Place(const Element *element, const FillCell &cell, const Affine &m, int level);
    // A small diagonal cross where a text is: its pixels touch only at
    // corners, so all of them show as rim.
    void Mark(size_t pair, PixelPoint at);
    // With `box`, the shape's box on the widget.
    void DrawShape(const Geometry &geometry, size_t pair, const Affine &m, const PixelBox *box = nullptr);
    // Lights the one pixel `points` (grown by `reach`) lie in; false when
    // they span more than one.
    bool WithinOnePixel(size_t pair, const std::vector<PixelPoint> &points, double reach = 0);
    // Draws the ring of a small shape in `ring` with less work than in
    // full, within a pixel of it: true when done.
    bool DrawnSmall(size_t pair);
    void StartArray(Frame &frame, const Geometry &geometry, const FillCell &placed);
    // A shape of the frame's cell, and the shapes of a bin of it.
    void DrawOwnShape(const Frame &frame, size_t g);
    void DrawBin(const Frame &frame, const FillBin &bin);
    // A placement `size` pixels or smaller, from the cell's grid.
    void DrawGrid(const FillCell &cell, const Affine &m, double size);
    bool NextOfArray(Frame &frame);

    FillCells &cells;
    const LayoutView &view;
    int width, height;
    double textUnit; // database units of a text of magnification 1
    MaskStore &store;
    LayerMasks masks;
    size_t work = 0;
    size_t maxWork;
    std::vector<uint8_t> visible;
    std::vector<uint64_t> shownSet;
    std::vector<int8_t> cellShown;
    std::vector<Frame> stack;
    std::vector<PixelPoint> ring;
    std::vector<TextMark> texts;
    std::vector<CellFrame> frames;
};

void FillDrawer::Dot(const FillCell &cell, double x, double y)
{
    const int px = PixelIndex(x), py = PixelIndex(y);
    if (px < 0 || py < 0 || px >= width || py >= height)
        return;
    if (!cells.HasSets())
        return;
    const uint64_t *set = cells.SetOf(cell);
    for (size_t w = 0; w < shownSet.size(); ++w)
        for (uint64_t bits = set[w] & shownSet[w]; bits; bits &= bits - 1)
            masks.SetPixel(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)), px, py);
    ++work;
}

void FillDrawer::Band(const FillCell &cell, const PixelBox &box)
{
    if (!cells.HasSets())
        return;
    const PixelBox clipped{std::max(box.x0, -1.0), std::max(box.y0, -1.0), std::min(box.x1, width + 1.0),
                           std::min(box.y1, height + 1.0)};
    if (!(clipped.x0 <= clipped.x1 && clipped.y0 <= clipped.y1))
        return; // empty, or not a number
    const uint64_t *set = cells.SetOf(cell);
    for (size_t w = 0; w < shownSet.size(); ++w)
        for (uint64_t bits = set[w] & shownSet[w]; bits; bits &= bits - 1)
            masks.FillRectangle(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)), clipped.x0, clipped.y0,
                                clipped.x1, clipped.y1);
    work += static_cast<size_t>(clipped.Height()) + 1;
}

bool FillDrawer::Place(const Element *element, const FillCell &cell, const Affine &m, int level)
{
    ++work;
    if (cell.empty || !Shows(cell))
        return false;
    const PixelBox box = BoxOf(cell, m);
    if (!Inside(box))
        return false;
    if (view.depth >= 0 && level > view.depth) {
        if (frames.size() < kMaxFrames) {
            QPolygonF corners;
            for (const auto &corner : {std::make_pair(cell.minX, cell.minY), std::make_pair(cell.maxX, cell.minY),
                                       std::make_pair(cell.maxX, cell.maxY), std::make_pair(cell.minX, cell.maxY)}) {
                const PixelPoint p = m.Apply(corner.first, corner.second);
                corners << QPointF(p.x, p.y);
            }
            frames.push_back(CellFrame{corners, &element->name});
        }
        return false;
    }
    const double size = std::max(box.Width(), box.Height());
    if (size < 1) {
        Dot(cell, (box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2);
        return false;
    }
    // Past the work budget, small cells become dots too: the picture
    // still shows where they are and which pairs they draw.
    if (work > maxWork && size < 8 && cells.HasSets()) {
        Dot(cell, (box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2);
        return false;
    }
    if (size <= kGridCell && cells.HasSets()) {
        DrawGrid(cell, m, size);
        return false;
    }
    Frame frame;
    frame.element = element;
    frame.cell = &cell;
    frame.m = m;
    frame.level = level;
    frame.next = 0;
    frame.end = StepsOf(cell, *element);
    stack.push_back(frame);
    return true;
}

void FillDrawer::DrawGrid(const FillCell &cell, const Affine &m, double size)
{
    // As few parts as leave each a pixel or less: 2, 4 or 8 a side.
    const int parts = size <= 2 ? 2 : size <= 4 ? 4 : 8;
    const int level = parts == 2 ? 2 : parts == 4 ? 1 : 0;
    const double partWidth = (cell.maxX - cell.minX) / parts, partHeight = (cell.maxY - cell.minY) / parts;
    // Where part (0, 0)'s centre lands, and a part's step right and up.
    const PixelPoint origin = m.Apply(cell.minX + 0.5 * partWidth, cell.minY + 0.5 * partHeight);
    const PixelPoint right{m.a * partWidth, m.c * partWidth}, up{m.b * partHeight, m.d * partHeight};
    for (const CellGrid::Entry &entry : cells.GridOf(cell).pairs) {
        if (!visible[entry.pair])
            continue;
        for (uint64_t bits = entry.grids[level]; bits; bits &= bits - 1) {
            const int bit = __builtin_ctzll(bits), i = bit % parts, j = bit / parts;
            masks.SetPixel(entry.pair, PixelIndex(origin.x + i * right.x + j * up.x),
                           PixelIndex(origin.y + i * right.y + j * up.y));
        }
    }
    work += 4;
}

void FillDrawer::StartArray(Frame &frame, const Geometry &geometry, const FillCell &placed)
{
    const auto &array = static_cast<const ArefGeometry &>(geometry);
    frame.array = nullptr;
    if (array.columns < 1 || array.rows < 1 || geometry.points.size() < 3 || placed.empty || !Shows(placed))
        return;
    const double ox = geometry.points[0].x, oy = geometry.points[0].y;
    const double cx = (geometry.points[1].x - ox) / array.columns, cy = (geometry.points[1].y - oy) / array.columns;
    const double rx = (geometry.points[2].x - ox) / array.rows, ry = (geometry.points[2].y - oy) / array.rows;
    frame.base = frame.m.After(PlacementOf(geometry, ox, oy));
    const Affine &m = frame.m;
    frame.columnStep = PixelPoint{m.a * cx + m.b * cy, m.c * cx + m.d * cy};
    frame.rowStep = PixelPoint{m.a * rx + m.b * ry, m.c * rx + m.d * ry};
    Affine atOrigin = frame.base;
    atOrigin.e = atOrigin.f = 0;
    frame.placedBox = BoxOf(placed, atOrigin);
    const double placedSize = std::max(frame.placedBox.Width(), frame.placedBox.Height());
    const double columnLength = std::hypot(frame.columnStep.x, frame.columnStep.y);
    const double rowLength = std::hypot(frame.rowStep.x, frame.rowStep.y);
    const bool beyondDepth = view.depth >= 0 && frame.level + 1 > view.depth;
    // Placements closer than a pixel: the array is filled as bands of the
    // pairs its cell draws (one band per row or column, or one in all).
    const bool denseColumns = array.columns > 1 && columnLength < 1 && placedSize < 64;
    const bool denseRows = array.rows > 1 && rowLength < 1 && placedSize < 64;
    if (!beyondDepth && (denseColumns || denseRows) && cells.HasSets()) {
        const auto at = [&](double i, double j) {
            return PixelPoint{frame.base.e + i * frame.columnStep.x + j * frame.rowStep.x,
                              frame.base.f + i * frame.columnStep.y + j * frame.rowStep.y};
        };
        const auto band = [&](PixelPoint p, PixelPoint q) {
            Band(placed, PixelBox{std::min(p.x, q.x) + frame.placedBox.x0, std::min(p.y, q.y) + frame.placedBox.y0,
                                  std::max(p.x, q.x) + frame.placedBox.x1, std::max(p.y, q.y) + frame.placedBox.y1});
        };
        const int lastColumn = array.columns - 1, lastRow = array.rows - 1;
        if (denseColumns && denseRows) {
            PixelBox all{0, 0, 0, 0};
            bool first = true;
            for (int i : {0, lastColumn})
                for (int j : {0, lastRow}) {
                    const PixelPoint p = at(i, j);
                    all.x0 = first ? p.x : std::min(all.x0, p.x), all.x1 = first ? p.x : std::max(all.x1, p.x);
                    all.y0 = first ? p.y : std::min(all.y0, p.y), all.y1 = first ? p.y : std::max(all.y1, p.y);
                    first = false;
                }
            band(PixelPoint{all.x0, all.y0}, PixelPoint{all.x1, all.y1});
        } else if (denseColumns) {
            for (int j = 0; j <= lastRow && !view.Cancelled(); ++j)
                band(at(0, j), at(lastColumn, j));
        } else {
            for (int i = 0; i <= lastColumn && !view.Cancelled(); ++i)
                band(at(i, 0), at(i, lastRow));
        }
        return;
    }
    frame.array = &geometry;
    frame.placed = &placed;
    frame.columns = array.columns;
    frame.row = 0;
    frame.rowEnd = array.rows;
    frame.column = 0;
    frame.columnEnd = -1; // the row's columns are worked out when it starts
}

bool FillDrawer::NextOfArray(Frame &frame)
{
    while (frame.row < frame.rowEnd) {
        if (frame.columnEnd < 0) {
            // This row's columns within the widget, from each axis.
            const double rowX = frame.base.e + frame.row * frame.rowStep.x;
            const double rowY = frame.base.f + frame.row * frame.rowStep.y;
            double lo = 0, hi = frame.columns - 1;
            const auto limit = [&](double origin, double step, double boxLow, double boxHigh, double extent) {
                // extent: widget width or height. Placement i is inside when
                // origin + i step + boxHigh >= -1 and origin + i step + boxLow <= extent + 1.
                const double a = -1 - boxHigh - origin, b = extent + 1 - boxLow - origin;
                if (step == 0) {
                    if (a > 0 || b < 0)
                        hi = -1;
                    return;
                }
                double i0 = a / step, i1 = b / step;
                if (step < 0)
                    std::swap(i0, i1);
                lo = std::max(lo, std::ceil(i0 - 1e-9));
                hi = std::min(hi, std::floor(i1 + 1e-9));
            };
            limit(rowX, frame.columnStep.x, frame.placedBox.x0, frame.placedBox.x1, width);
            limit(rowY, frame.columnStep.y, frame.placedBox.y0, frame.placedBox.y1, height);
            if (lo > hi) {
                ++frame.row;
                continue;
            }
            frame.column = static_cast<int>(lo);
            frame.columnEnd = static_cast<int>(hi) + 1;
        }
        while (frame.column < frame.columnEnd) {
            if ((++work & 4095) == 0 && view.Cancelled())
                return false;
            const int i = frame.column++;
            Affine m = frame.base;
            m.e += i * frame.columnStep.x + frame.row * frame.rowStep.x;
            m.f += i * frame.columnStep.y + frame.row * frame.rowStep.y;
            const Element *placed = static_cast<const ArefGeometry *>(frame.array)->referencedElement;
            if (Place(placed, *frame.placed, m, frame.level + 1))
                return true;
        }
        ++frame.row;
        frame.columnEnd = -1;
    }
    frame.array = nullptr;
    return false;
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

void FillDrawer::DrawShape(const Geometry &geometry, size_t pair, const Affine &m, const PixelBox *box)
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
                const PixelPoint p = m.Apply(x0, y0), q = m.Apply(x1, y1);
                masks.FillRectangle(pair, p.x, p.y, q.x, q.y);
                return;
            }
            ring.clear();
            for (const auto &c : {std::make_pair(x0, y0), std::make_pair(x1, y0), std::make_pair(x1, y1),
                                  std::make_pair(x0, y1)})
                ring.push_back(m.Apply(c.first, c.second));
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
            ring.push_back(m.Apply(points[i].x, points[i].y));
        if (stride > 1) {
            ring.push_back(m.Apply(points.back().x, points.back().y));
        }
        if (WithinOnePixel(pair, ring))
            return;
        // The file repeats the first point at the end.
        if (ring.size() > 1 && points.front().x == points.back().x && points.front().y == points.back().y)
            ring.pop_back();
        if (DrawnSmall(pair))
            return;
        masks.FillPolygon(pair, ring.data(), ring.size());
        return;
    }
    case PATH: {
        const auto &path = static_cast<const PathGeometry &>(geometry);
        // A path that stays within a pixel, its width and ends included,
        // is that pixel.
        ring.clear();
        for (const Point &p : points)
            ring.push_back(m.Apply(p.x, p.y));
        const double reach = (std::fabs(double(path.width)) / 2
                              + std::max({0.0, double(path.beginExtension), double(path.endExtension)}))
            * std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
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
                masks.Line(pair, m.Apply(points[i].x, points[i].y), m.Apply(points[i + 1].x, points[i + 1].y));
            if (points.size() == 1) {
                const PixelPoint p = m.Apply(points[0].x, points[0].y);
                masks.SetPixel(pair, PixelIndex(p.x), PixelIndex(p.y));
            }
            return;
        }
        ring.clear();
        for (const OutlinePoint &p : outline)
            ring.push_back(m.Apply(p.x, p.y));
        if (DrawnSmall(pair))
            return;
        masks.FillPolygon(pair, ring.data(), ring.size());
        return;
    }
    case TEXT: {
        const auto &text = static_cast<const TextGeometry &>(geometry);
        const PixelPoint at = m.Apply(points[0].x, points[0].y);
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
        if (heightPixels >= 5 && heightPixels < 4.0 * std::max(width, height) && texts.size() < kMaxTexts
            && !text.text.empty() && at.x > -heightPixels * 64 && at.y > -heightPixels * 4
            && at.x < width + heightPixels * 64 && at.y < height + heightPixels * 4) {
            texts.push_back(TextMark{pair, at, heightPixels, std::atan2(sy, sx) * 180 / 3.14159265358979323846,
                                     text.presentation, &text.text});
            return;
        }
        Mark(pair, at);
        return;
    }
    default: return;
    }
}

void FillDrawer::Draw(const WorkItem &item)
{
    if (item.whole) {
        if (!Place(item.element, *item.cell, item.m, item.level))
            return;
    } else {
        Frame frame;
        frame.element = item.element;
        frame.cell = item.cell;
        frame.m = item.m;
        frame.level = item.level;
        frame.next = item.first;
        frame.end = item.last;
        stack.push_back(frame);
        if (item.rowLast > item.rowFirst) {
            // A part of one array: its rows from rowFirst to rowLast.
            Frame &part = stack.back();
            const Geometry &array = *item.element->geometries[GeometryOfStep(*item.cell, item.first)];
            part.next = item.first + 1;
            const FillCell *placed = cells.Of(static_cast<const ArefGeometry &>(array).referencedElement);
            if (placed)
                StartArray(part, array, *placed);
            if (part.array) {
                part.row = item.rowFirst;
                part.rowEnd = std::min(part.rowEnd, item.rowLast);
            }
        }
    }
    while (!stack.empty()) {
        if (view.Cancelled())
            return;
        Frame &frame = stack.back();
        if (frame.array) {
            if (NextOfArray(frame))
                continue;
            if (frame.array)
                return; // called off
            continue;
        }
        const FillCell &cell = *frame.cell;
        if (frame.next >= frame.end || frame.next >= StepsOf(cell, *frame.element)) {
            stack.pop_back();
            continue;
        }
        const size_t step = frame.next++;
        const size_t g = GeometryOfStep(cell, step);
        if (g == SIZE_MAX) {
            DrawBin(frame, cell.bins[step - cell.placements.size()]);
            if (view.Cancelled())
                return;
            continue;
        }
        const Geometry &geometry = *frame.element->geometries[g];
        if (geometry.kind == SREF || geometry.kind == AREF) {
            const Element *placed = geometry.kind == SREF ? static_cast<const SrefGeometry &>(geometry).referencedElement
                                                          : static_cast<const ArefGeometry &>(geometry).referencedElement;
            const FillCell *placedCell = placed ? cells.Of(placed) : nullptr;
            if (!placedCell || geometry.points.empty())
                continue;
            // A cell on the way down places itself: not followed again.
            if (!placedCell->bounded) {
                bool cycle = false;
                for (const Frame &open : stack)
                    cycle = cycle || open.element == placed;
                if (cycle)
                    continue;
            }
            if (geometry.kind == SREF) {
                const Affine placedM = frame.m.After(PlacementOf(geometry, geometry.points[0].x, geometry.points[0].y));
                const int level = frame.level + 1;
                Place(placed, *placedCell, placedM, level);
            } else {
                StartArray(frame, geometry, *placedCell);
            }
            continue;
        }
        const size_t before = work;
        DrawOwnShape(frame, g);
        if ((work >> 12) != (before >> 12) && view.Cancelled())
            return;
    }
}

void FillDrawer::DrawBin(const Frame &frame, const FillBin &bin)
{
    FillCell corners;
    corners.Add(bin.minX, bin.minY, bin.maxX, bin.maxY);
    ++work;
    if (!Inside(BoxOf(corners, frame.m)))
        return;
    for (uint32_t k = bin.first; k < bin.last; ++k)
        DrawOwnShape(frame, frame.cell->order[k]);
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

void FillDrawer::Merge(FillDrawer &other)
{
    texts.insert(texts.end(), other.texts.begin(), other.texts.end());
    frames.insert(frames.end(), other.frames.begin(), other.frames.end());
    if (texts.size() > kMaxTexts)
        texts.resize(kMaxTexts);
}

void FillDrawer::Mark(size_t pair, PixelPoint at)
{
    const int x = PixelIndex(at.x), y = PixelIndex(at.y);
    for (const auto &d : {std::make_pair(0, 0), std::make_pair(-1, -1), std::make_pair(1, -1), std::make_pair(-1, 1),
                          std::make_pair(1, 1)})
        masks.SetPixel(pair, x + d.first, y + d.second);
}

void FillDrawer::Finish(QPainter &painter, size_t threads)
{
    // More readable texts than a picture can show apart: marks, all of
    // them; likewise without a GUI application, which fonts need.
    const bool fonts = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (texts.size() > kMaxReadableTexts || !fonts) {
        for (const TextMark &mark : texts)
            Mark(mark.pair, mark.at);
        texts.clear();
    }
    const std::vector<uint32_t> &pairs = cells.Pairs().Pairs();
    std::vector<QRgb> colours(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        colours[i] = LayerColour(i).rgb();
    size_t solid = SIZE_MAX;
    if (view.highlightLayer >= 0) {
        const uint16_t index = cells.Pairs().IndexOf(static_cast<uint32_t>(view.highlightLayer));
        if (index != LayerPairTable::kNone)
            solid = index;
    }
    QImage *image = dynamic_cast<QImage *>(painter.device());
    const bool direct = image && painter.deviceTransform().isIdentity()
        && (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32
            || image->format() == QImage::Format_ARGB32_Premultiplied)
        && image->width() >= width && image->height() >= height;
    if (direct) {
        store.Compose(*image, colours, solid, threads);
    } else {
        QImage layer(width, height, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        store.Compose(layer, colours, solid, threads);
        painter.drawImage(0, 0, layer);
    }
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const TextMark &mark : texts) {
        QFont font = painter.font();
        font.setPixelSize(std::max(1, std::min(100000, static_cast<int>(mark.height))));
        painter.setFont(font);
        painter.setPen(QColor(colours[mark.pair]));
        const QString text = QString::fromStdString(*mark.text);
        const QFontMetricsF metrics(font);
        const double textWidth = metrics.horizontalAdvance(text);
        // GDSII presentation: bits 0-1 horizontal (left, centre, right),
        // bits 2-3 vertical (top, middle, bottom).
        const int horizontal = mark.presentation & 3, vertical = (mark.presentation >> 2) & 3;
        const double x = horizontal == 1 ? -textWidth / 2 : horizontal == 2 ? -textWidth : 0;
        const double y = vertical == 0 ? metrics.ascent() : vertical == 1 ? (metrics.ascent() - metrics.descent()) / 2 : -metrics.descent();
        painter.save();
        painter.translate(mark.at.x, mark.at.y);
        painter.rotate(mark.direction);
        painter.drawText(QPointF(x, y), text);
        painter.restore();
    }
    painter.setPen(QColor(160, 160, 160));
    painter.setBrush(Qt::NoBrush);
    QFont nameFont = painter.font();
    nameFont.setPixelSize(11);
    painter.setFont(nameFont);
    const QFontMetricsF nameMetrics = fonts ? QFontMetricsF(nameFont) : QFontMetricsF(QFont());
    for (const CellFrame &frame : frames) {
        painter.drawPolygon(frame.corners);
        const QRectF box = frame.corners.boundingRect();
        const QString name = QString::fromStdString(*frame.name);
        if (fonts && box.width() > nameMetrics.horizontalAdvance(name) + 4 && box.height() > nameMetrics.height() + 2)
            painter.drawText(box, Qt::AlignCenter, name);
    }
    painter.restore();
}

// Cuts the drawing into at least `wanted` items where it can: the
// largest item first, a cell entered into ranges of its geometries, a
// range of one placement into the placed cell, an array into runs of rows.
// Cells too small to be worth entering, culled or below the depth stay
// whole items, drawn as placements.
void SplitWork(std::vector<WorkItem> &items, size_t wanted, const FillCells &cells, const LayoutView &view, int width,
               int height)
{
    std::vector<WorkItem> done; // not to be cut further
    const auto size = [](const WorkItem &item) -> size_t {
        if (item.whole)
            return StepsOf(*item.cell, *item.element);
        if (item.rowLast > item.rowFirst)
            return static_cast<size_t>(item.rowLast - item.rowFirst);
        return item.last - item.first;
    };
    // `wanted` more items than the top cells, however many of those
    // there are: they may be many small ones beside one that holds all.
    const size_t enough = items.size() + wanted;
    // Largest first: `items` kept as a heap by size.
    const auto smaller = [&](const WorkItem &a, const WorkItem &b) { return size(a) < size(b); };
    std::make_heap(items.begin(), items.end(), smaller);
    const auto push = [&](const WorkItem &item) {
        items.push_back(item);
        std::push_heap(items.begin(), items.end(), smaller);
    };
    while (!items.empty() && items.size() + done.size() < enough) {
        std::pop_heap(items.begin(), items.end(), smaller);
        WorkItem item = items.back();
        items.pop_back();
        if (item.whole) {
            const PixelBox box = BoxOf(*item.cell, item.m);
            const bool large = std::max(box.Width(), box.Height()) >= 64;
            const bool inside = box.x1 >= 0 && box.y1 >= 0 && box.x0 <= width && box.y0 <= height;
            if (!large || !inside || (view.depth >= 0 && item.level > view.depth) || item.cell->empty) {
                done.push_back(item);
                continue;
            }
            item.whole = false;
            item.first = 0;
            item.last = StepsOf(*item.cell, *item.element);
        }
        if (item.rowLast > item.rowFirst) {
            const int rows = item.rowLast - item.rowFirst;
            if (rows < 2) {
                done.push_back(item);
                continue;
            }
            const int parts = static_cast<int>(std::min<size_t>(static_cast<size_t>(rows), wanted));
            for (int p = 0; p < parts; ++p) {
                WorkItem part = item;
                part.rowFirst = item.rowFirst + rows * p / parts;
                part.rowLast = item.rowFirst + rows * (p + 1) / parts;
                if (part.rowLast > part.rowFirst)
                    push(part);
            }
            continue;
        }
        const size_t count = item.last - item.first;
        if (count >= 2) {
            const size_t parts = std::min(count, wanted);
            for (size_t p = 0; p < parts; ++p) {
                WorkItem part = item;
                part.first = item.first + count * p / parts;
                part.last = item.first + count * (p + 1) / parts;
                if (part.last > part.first)
                    push(part);
            }
            continue;
        }
        const size_t g = GeometryOfStep(*item.cell, item.first);
        if (g == SIZE_MAX) {
            done.push_back(item);
            continue;
        }
        const Geometry &geometry = *item.element->geometries[g];
        const Element *placed = geometry.kind == SREF ? static_cast<const SrefGeometry &>(geometry).referencedElement
            : geometry.kind == AREF                    ? static_cast<const ArefGeometry &>(geometry).referencedElement
                                                       : nullptr;
        const FillCell *placedCell = placed ? cells.Of(placed) : nullptr;
        if (!placedCell || geometry.points.empty() || !placedCell->bounded) {
            done.push_back(item);
        } else if (geometry.kind == SREF) {
            push(WorkItem{placed, placedCell,
                                     item.m.After(PlacementOf(geometry, geometry.points[0].x, geometry.points[0].y)),
                                     item.level + 1, true});
        } else if (static_cast<const ArefGeometry &>(geometry).rows >= 2) {
            item.rowFirst = 0;
            item.rowLast = static_cast<const ArefGeometry &>(geometry).rows;
            push(item);
        } else {
            done.push_back(item);
        }
    }
    items.insert(items.end(), done.begin(), done.end());
}

} // namespace

bool FilledDrawingBox(FillMemory &memory, const Library &library, const Element *chosen, double box[4])
{
    if (memory.cells.BuiltFor() != &library)
        memory.cells.Build(library);
    bool empty = true;
    const auto add = [&](double x0, double y0, double x1, double y1) {
        if (empty) {
            box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
            empty = false;
            return;
        }
        box[0] = std::min(box[0], x0), box[1] = std::min(box[1], y0);
        box[2] = std::max(box[2], x1), box[3] = std::max(box[3], y1);
    };
    if (!chosen)
        add(library.minX, library.minY, library.maxX, library.maxY);
    for (const Element *element : library.elements) {
        if (chosen ? element != chosen : element->isReferenced || IsContextCell(*element))
            continue;
        const FillCell *cell = memory.cells.Of(element);
        if (cell && !cell->empty)
            add(std::floor(cell->minX), std::floor(cell->minY), std::ceil(cell->maxX), std::ceil(cell->maxY));
    }
    return !empty;
}

void PaintFilled(QPainter &painter, FillMemory &memory, const Library &library, const Element *chosen, int width,
                 int height, const LayoutViewFit &fit, const LayoutView &view, size_t fullWork)
{
    if (memory.cells.BuiltFor() != &library)
        memory.cells.Build(library);
    // A text of magnification 1 is a user unit high.
    const double textUnit = library.dbUnitInUserUnits > 0 ? 1 / library.dbUnitInUserUnits : 1000;
    // Large drawings are shared out between threads, all drawing into the
    // same masks.
    const size_t threads = memory.cells.Geometries() < 20000
        ? 1 : std::max<size_t>(1, std::min<size_t>(16, std::thread::hardware_concurrency()));
    MaskStore store(width, height, memory.cells.Pairs().Pairs().size(), &memory.spareMasks, threads > 1);
    FillDrawer drawer(memory, store, view, width, height, textUnit, fullWork);
    // The fit's mapping, then the view's zoom and shift; pixel centres are
    // at half pixels, so the fitted mapping's whole pixels are its edges.
    Affine m;
    const double s = fit.scale * view.zoom;
    m.a = s;
    m.d = -s;
    m.e = ((5.0 + fit.offsetX) - fit.minX * fit.scale) * view.zoom + view.shiftX;
    m.f = ((fit.viewHeight - 5.0 - fit.offsetY) + fit.minY * fit.scale) * view.zoom + view.shiftY;
    std::vector<WorkItem> items;
    for (const Element *element : library.elements)
        if (chosen ? element == chosen : !element->isReferenced && !IsContextCell(*element)) {
            const FillCell *cell = memory.cells.Of(element);
            if (cell)
                items.push_back(WorkItem{element, cell, m, 0, true});
        }
    if (threads > 1)
        SplitWork(items, threads * 8, memory.cells, view, width, height);
    std::vector<std::unique_ptr<FillDrawer>> helpers;
    for (size_t i = 1; i < threads; ++i)
        helpers.emplace_back(new FillDrawer(memory, store, view, width, height, textUnit, fullWork / threads + 1));
    std::atomic<size_t> next{0};
    const auto work = [&](FillDrawer &by) {
        for (size_t i = next++; i < items.size() && !view.Cancelled(); i = next++)
            by.Draw(items[i]);
    };
    std::vector<std::thread> running;
    for (auto &helper : helpers)
        running.emplace_back([&work, &helper] { work(*helper); });
    work(drawer);
    for (std::thread &thread : running)
        thread.join();
    if (view.Cancelled())
        return;
    for (auto &helper : helpers)
        drawer.Merge(*helper);
    drawer.Finish(painter, threads);
    // The frame of what is drawn, as the outline drawing has it.
    painter.save();
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    const Element *framed = chosen;
    double box[4] = {double(library.minX), double(library.minY), double(library.maxX), double(library.maxY)};
    if (framed) {
        const FillCell *cell = memory.cells.Of(framed);
        if (cell && !cell->empty)
            box[0] = cell->minX, box[1] = cell->minY, box[2] = cell->maxX, box[3] = cell->maxY;
    }
    const PixelPoint p = m.Apply(box[0], box[3]), q = m.Apply(box[2], box[1]);
    if (std::fabs(p.x) < 1e7 && std::fabs(p.y) < 1e7 && std::fabs(q.x) < 1e7 && std::fabs(q.y) < 1e7)
        painter.drawRect(QRectF(QPointF(std::floor(p.x) + 0.5, std::floor(p.y) + 0.5),
                                QPointF(std::floor(q.x) + 0.5, std::floor(q.y) + 0.5)));
    painter.restore();
}

} // namespace painter
