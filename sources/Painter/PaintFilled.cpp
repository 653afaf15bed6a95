#include "PaintFilled.h"

#include "FillDrawer.h"
#include "FillPlacement.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <system_error>
#include <thread>

namespace painter {

namespace {

// An item's likely work: the widget pixels its cell covers (clipped to the
// widget), by the share of the cell's steps it takes.
double WeightOf(const WorkItem &item, int width, int height)
{
    const PixelBox box = BoxOf(*item.cell, item.m);
    const double w = std::max(0.0, std::min<double>(box.x1, width) - std::max(box.x0, 0.0));
    const double h = std::max(0.0, std::min<double>(box.y1, height) - std::max(box.y0, 0.0));
    const double area = (w + 1) * (h + 1);
    const double steps = std::max<size_t>(1, StepsOf(*item.cell, *item.element));
    if (item.whole)
        return area;
    if (item.rowLast > item.rowFirst)
        return area / steps * (item.rowLast - item.rowFirst);
    return area * (item.last - item.first) / steps;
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
    const auto size = [&](const WorkItem &item) { return WeightOf(item, width, height); };
    // `wanted` more items than the top cells, however many of those
    // there are: they may be many small ones beside one that holds all.
    const size_t enough = items.size() + wanted;
    // Largest first: `items` kept as a heap by size, worked out once each.
    const auto smaller = [](const WorkItem &a, const WorkItem &b) { return a.weight < b.weight; };
    for (WorkItem &item : items)
        item.weight = size(item);
    std::make_heap(items.begin(), items.end(), smaller);
    const auto push = [&](WorkItem item) {
        item.weight = size(item);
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
        // Runs of [first, last), each given to a copy of the item by `set`.
        const auto cut = [&](size_t first, size_t last, auto set) {
            const size_t count = last - first, parts = std::min(count, wanted);
            for (size_t p = 0; p < parts; ++p) {
                WorkItem part = item;
                set(part, first + count * p / parts, first + count * (p + 1) / parts);
                push(part);
            }
        };
        if (item.rowLast > item.rowFirst) {
            if (item.rowLast - item.rowFirst < 2) {
                done.push_back(item);
                continue;
            }
            cut(static_cast<size_t>(item.rowFirst), static_cast<size_t>(item.rowLast), [](WorkItem &part, size_t a, size_t b) {
                part.rowFirst = static_cast<int>(a);
                part.rowLast = static_cast<int>(b);
            });
            continue;
        }
        if (item.last - item.first >= 2) {
            cut(item.first, item.last, [](WorkItem &part, size_t a, size_t b) {
                part.first = a;
                part.last = b;
            });
            continue;
        }
        const size_t g = GeometryOfStep(*item.cell, item.first);
        if (g == SIZE_MAX) {
            done.push_back(item);
            continue;
        }
        const Geometry &geometry = *item.element->geometries[g];
        const Element *placed = PlacedElement(geometry);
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
    PaintCounts met;
    FillDrawer drawer(memory, store, view, width, height, textUnit, met);
    // The fit's mapping, then the view's zoom and shift; pixel centres are
    // at half pixels, so the fitted mapping's whole pixels are its edges.
    Transform m;
    m.translation = false; // a map to pixels, never whole
    const double s = fit.scale * view.zoom;
    m.a = s;
    m.d = -s;
    m.dx = ((5.0 + fit.offsetX) - fit.minX * fit.scale) * view.zoom + view.shiftX;
    m.dy = ((fit.viewHeight - 5.0 - fit.offsetY) + fit.minY * fit.scale) * view.zoom + view.shiftY;
    std::vector<WorkItem> items;
    for (const Element *element : library.elements)
        if (chosen ? element == chosen : !element->isReferenced && !IsContextCell(*element)) {
            const FillCell *cell = memory.cells.Of(element);
            if (cell)
                items.push_back(WorkItem{element, cell, m, 0, true});
        }
    if (threads > 1)
        SplitWork(items, threads * 8, memory.cells, view, width, height);
    // The work before small cells become dots, shared out by the items'
    // weights: the same picture whichever thread draws which item.
    double weights = 0;
    for (WorkItem &item : items) {
        item.weight = WeightOf(item, width, height);
        weights += item.weight;
    }
    for (WorkItem &item : items)
        item.budget = static_cast<size_t>(static_cast<double>(fullWork) * 8 * (weights > 0 ? item.weight / weights : 1));
    std::vector<std::unique_ptr<FillDrawer>> helpers;
    for (size_t i = 1; i < threads; ++i)
        helpers.emplace_back(new FillDrawer(memory, store, view, width, height, textUnit, met));
    std::atomic<size_t> next{0};
    const auto work = [&](FillDrawer &by) {
        for (size_t i = next++; i < items.size() && !view.Cancelled(); i = next++)
            by.Draw(items[i], i);
    };
    std::vector<std::thread> running;
    // Without a thread to be had, the calling one does the rest.
    try {
        for (auto &helper : helpers)
            running.emplace_back([&work, &helper] { work(*helper); });
    } catch (const std::system_error &) {
    }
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
    const PixelPoint p = ToPixels(m, box[0], box[3]), q = ToPixels(m, box[2], box[1]);
    if (std::fabs(p.x) < 1e7 && std::fabs(p.y) < 1e7 && std::fabs(q.x) < 1e7 && std::fabs(q.y) < 1e7)
        painter.drawRect(QRectF(QPointF(std::floor(p.x) + 0.5, std::floor(p.y) + 0.5),
                                QPointF(std::floor(q.x) + 0.5, std::floor(q.y) + 0.5)));
    painter.restore();
}

} // namespace painter
