#pragma once

// The extents of elements, each worked out once without recursion, and the
// compact copies of placed cells' shapes (LeafShapes) a paint draws from.

#include <unordered_set>
#include "DrawnExtent.h"
#include "LayoutPaintThread.h"
#include "LayoutPainter.h"
#include "Layout.h"
#include "PaintArithmetic.h"
#include "PixelCodes.h"
#include "PlacedTransform.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace painter {

// The points of an element's shapes as DrawShape maps them, gathered
// while its extent is worked out, so that its compact copy (see
// LeafShapes) is made without reading every shape's record again.
struct RawShapes {
    std::vector<Point> rects;        // first and third point of each rectangle
    std::vector<Point> chains;       // each point of each chain
    std::vector<uint64_t> chainStarts; // bit k set where chain point k begins a chain

    void Clear()
    {
        rects.clear();
        chains.clear();
        chainStarts.clear();
    }

    void AddChain(const Point *points, size_t count)
    {
        const size_t first = chains.size();
        chainStarts.resize((first + count + 63) / 64, 0);
        chainStarts[first / 64] |= uint64_t(1) << (first % 64);
        chains.insert(chains.end(), points, points + count);
    }
};

// Adds the points the drawing maps for every shape of `element`, as
// AddDrawnPoints does; with `chains`, also the box of each long chain, at the
// chain's index (left empty when there is none); with `raw`, the shapes'
// points. False when the element has a reference.
inline bool AddElementShapes(const Element &element, Extent &extent, std::vector<ChainBox> *chains, RawShapes *raw = nullptr)
{
    int32_t minX = std::numeric_limits<int32_t>::max(), minY = minX;
    int32_t maxX = std::numeric_limits<int32_t>::min(), maxY = maxX;
    const std::vector<Geometry *> &geometries = element.geometries;
    bool references = false;
    size_t outlines = 0;
    for (size_t i = 0; i < geometries.size(); ++i) {
        const Geometry &geometry = *geometries[i];
        if (!IsDrawnShape(geometry)) {
            references = references || geometry.kind == SREF || geometry.kind == AREF;
            continue;
        }
        const size_t count = geometry.points.size();
        const Point *points = geometry.points.data();
        if (IsDrawnAsRectangle(geometry)) {
            ++outlines;
            if (raw) {
                raw->rects.push_back(points[0]);
                raw->rects.push_back(points[2]);
            }
            minX = std::min({minX, points[0].x, points[2].x});
            maxX = std::max({maxX, points[0].x, points[2].x});
            minY = std::min({minY, points[0].y, points[2].y});
            maxY = std::max({maxY, points[0].y, points[2].y});
            continue;
        }
        outlines += count - 1;
        if (raw)
            raw->AddChain(points, count);
        const ChainBox box = BoxOfPoints(points, count);
        minX = std::min(minX, box.minX);
        maxX = std::max(maxX, box.maxX);
        minY = std::min(minY, box.minY);
        maxY = std::max(maxY, box.maxY);
        if (chains && count >= kLongChain) {
            if (chains->empty())
                chains->resize(geometries.size());
            (*chains)[i] = box;
        }
    }
    if (minX <= maxX) {
        extent.Add(minX, minY);
        extent.Add(maxX, maxY);
    }
    extent.outlines = outlines;
    return !references;
}

// Where a reference places its element: one placement for a structure
// reference, columns x rows for an array, the one at (column, row) moved
// from the origin by column steps and row steps. Both the drawing and the
// extents below go through this, so it is the one place that decides where
// a placed element lands.
struct Placement {
    const Element *element = nullptr; // null: the geometry places nothing
    int16_t strans = 0;
    double magnification = 1.0;
    double angle = 0.0;
    Point origin;
    int columns = 1;
    int rows = 1;
    double columnX = 0, columnY = 0, rowX = 0, rowY = 0;

    bool IsArray() const { return columns != 1 || rows != 1; }

    Transform At(int column, int row) const
    {
        return Transform::Placement(strans, magnification, angle, origin.x + column * columnX + row * rowX,
                                    origin.y + column * columnY + row * rowY);
    }
};

inline Placement PlacementOf(const Geometry &geometry)
{
    Placement placement;
    if (geometry.kind == SREF && !geometry.points.empty()) {
        const auto &single = static_cast<const SrefGeometry &>(geometry);
        placement.element = single.referencedElement;
        placement.strans = single.strans;
        placement.magnification = single.magnification;
        placement.angle = single.angle;
        placement.origin = single.points[0];
    } else if (geometry.kind == AREF) {
        const auto &array = static_cast<const ArefGeometry &>(geometry);
        // Without a column and a row, or without its three points, an array
        // places nothing.
        if (array.columns < 1 || array.rows < 1 || array.points.size() < 3)
            return placement;
        placement.element = array.referencedElement;
        placement.strans = array.strans;
        placement.magnification = array.magnification;
        placement.angle = array.angle;
        placement.origin = array.points[0];
        placement.columns = array.columns;
        placement.rows = array.rows;
        placement.columnX = (double(array.points[1].x) - array.points[0].x) / array.columns;
        placement.columnY = (double(array.points[1].y) - array.points[0].y) / array.columns;
        placement.rowX = (double(array.points[2].x) - array.points[0].x) / array.rows;
        placement.rowY = (double(array.points[2].y) - array.points[0].y) / array.rows;
    }
    return placement;
}

// Adds where `placement` puts an element of extent `placed`. The corners of
// an array's lattice bound all of its placements.
inline void AddPlacement(Extent &into, const Extent &placed, const Placement &placement)
{
    if (!placement.IsArray()) {
        into.AddPlaced(placed, placement.At(0, 0));
        return;
    }
    for (int column : {0, placement.columns - 1})
        for (int row : {0, placement.rows - 1})
            into.AddPlaced(placed, placement.At(column, row));
}

// The shapes of an element as DrawShape maps them: rectangles by their
// first and third points, line chains by their points. Read again at every
// placement, so kept compact: as 16-bit offsets from the element's lowest
// point when its extent spans at most 65,535 units (nearly every placed
// cell), else as whole pairs of points.
struct LeafShapes {
    struct Pair {
        int32_t x0, y0, x1, y1;
    };

    bool packed = false;
    int32_t baseX = 0, baseY = 0;
    std::vector<uint16_t> rectPoints;  // packed: x0, y0, x1, y1 of each rectangle
    std::vector<uint16_t> chainPoints; // packed: x, y of each point of each chain
    std::vector<uint64_t> chainStarts; // packed: bit k set where chain point k begins a chain
    std::vector<Pair> rects;           // else
    std::vector<Pair> lines;           // else: each line of each chain
    // From the shapes gathered with the extent (see AddElementShapes).
    LeafShapes(const RawShapes &raw, const Extent &extent) { Pack(raw, extent); }

    LeafShapes(const Element &element, const Extent &extent)
    {
        RawShapes raw;
        for (const Geometry *geometry : element.geometries) {
            if (!IsDrawnShape(*geometry))
                continue;
            const std::vector<Point> &points = geometry->points;
            if (IsDrawnAsRectangle(*geometry)) {
                raw.rects.push_back(points[0]);
                raw.rects.push_back(points[2]);
            } else {
                raw.AddChain(points.data(), points.size());
            }
        }
        Pack(raw, extent);
    }

    // Calls `f` with each rectangle, then `g` with each line, until one
    // returns false.
    template <typename F, typename G>
    void Visit(F f, G g) const
    {
        if (!packed) {
            for (const Pair &rect : rects)
                if (!f(rect))
                    return;
            for (const Pair &line : lines)
                if (!g(line))
                    return;
            return;
        }
        for (size_t i = 0; i + 3 < rectPoints.size(); i += 4)
            if (!f(Pair{baseX + rectPoints[i], baseY + rectPoints[i + 1], baseX + rectPoints[i + 2],
                        baseY + rectPoints[i + 3]}))
                return;
        const size_t count = chainPoints.size() / 2;
        for (size_t k = 1; k < count; ++k) {
            if (chainStarts[k / 64] >> (k % 64) & 1)
                continue;
            if (!g(Pair{baseX + chainPoints[2 * k - 2], baseY + chainPoints[2 * k - 1], baseX + chainPoints[2 * k],
                        baseY + chainPoints[2 * k + 1]}))
                return;
        }
    }

private:
    void Pack(const RawShapes &raw, const Extent &extent)
    {
        packed = extent.bounded && !extent.empty && extent.maxX - extent.minX <= 0xffff
            && extent.maxY - extent.minY <= 0xffff;
        auto begins = [&](size_t k) { return raw.chainStarts[k / 64] >> (k % 64) & 1; };
        if (!packed) {
            for (size_t k = 0; k + 1 < raw.rects.size(); k += 2)
                rects.push_back(Pair{raw.rects[k].x, raw.rects[k].y, raw.rects[k + 1].x, raw.rects[k + 1].y});
            for (size_t k = 1; k < raw.chains.size(); ++k)
                if (!begins(k))
                    lines.push_back(Pair{raw.chains[k - 1].x, raw.chains[k - 1].y, raw.chains[k].x, raw.chains[k].y});
            return;
        }
        baseX = static_cast<int32_t>(extent.minX);
        baseY = static_cast<int32_t>(extent.minY);
        const uint32_t x0 = static_cast<uint32_t>(baseX), y0 = static_cast<uint32_t>(baseY);
        rectPoints.resize(2 * raw.rects.size());
        for (size_t k = 0; k < raw.rects.size(); ++k) {
            rectPoints[2 * k] = static_cast<uint16_t>(uint32_t(raw.rects[k].x) - x0);
            rectPoints[2 * k + 1] = static_cast<uint16_t>(uint32_t(raw.rects[k].y) - y0);
        }
        chainPoints.resize(2 * raw.chains.size());
        for (size_t k = 0; k < raw.chains.size(); ++k) {
            chainPoints[2 * k] = static_cast<uint16_t>(uint32_t(raw.chains[k].x) - x0);
            chainPoints[2 * k + 1] = static_cast<uint16_t>(uint32_t(raw.chains[k].y) - y0);
        }
        chainStarts.assign(raw.chainStarts.begin(), raw.chainStarts.end());
        chainStarts.resize((raw.chains.size() + 63) / 64, 0);
    }
};

// Extents of elements, each worked out once, without recursion.
class ExtentTable {
public:
    // Asked while extents are worked out, so a paint that is called off
    // stops here too; null between paints, as a kept table outlives them.
    void WatchCancel(const LayoutView *paintView) { view = paintView; }

    // With `into`, each placed element that places nothing gets its compact
    // copy made as soon as its extent is worked out, while its shapes are
    // fresh in the cache; null between paints.
    void PackLeavesInto(std::unordered_map<const Element *, LeafShapes> *into) { leaves = into; }

    const Extent &Of(const Element *root)
    {
        auto known = extents.find(root);
        if (known != extents.end())
            return known->second;
        struct Visit {
            const Element *element;
            size_t next;
            Extent extent;
        };
        std::vector<Visit> stack;
        std::unordered_set<const Element *> open;
        auto push = [&](const Element *element) {
            Visit visit{element, 0, Extent()};
            std::vector<ChainBox> boxes;
            const bool placesNothing = AddElementShapes(*element, visit.extent, &boxes);
            if (!boxes.empty())
                chainBoxes[element] = std::move(boxes);
            if (leaves && placesNothing && element->isReferenced && !leaves->count(element))
                visit.extent.leaf = &leaves->emplace(element, LeafShapes(*element, visit.extent)).first->second;
            stack.push_back(visit);
            open.insert(element);
        };
        push(root);
        while (!stack.empty()) {
            if (view && view->Cancelled()) {
                // The paint is given up: any extent will do, and only whole
                // ones are kept.
                static const Extent placeholder;
                return placeholder;
            }
            Visit &visit = stack.back();
            if (visit.next == visit.element->geometries.size()) {
                const Element *done = visit.element;
                const Extent extent = visit.extent;
                extents[done] = extent;
                open.erase(done);
                stack.pop_back();
                if (!stack.empty()) {
                    const Visit &parent = stack.back();
                    AddPlacement(stack.back().extent, extent, PlacementOf(*parent.element->geometries[parent.next - 1]));
                }
                continue;
            }
            const Geometry *geometry = visit.element->geometries[visit.next++];
            const Placement placement = PlacementOf(*geometry);
            if (!placement.element)
                continue;
            visit.extent.placesNothing = false;
            if (open.count(placement.element)) {
                visit.extent.bounded = false;
                continue;
            }
            known = extents.find(placement.element);
            if (known != extents.end()) {
                AddPlacement(visit.extent, known->second, placement);
                continue;
            }
            push(placement.element); // may move `visit`
        }
        return extents[root];
    }

    // Whether every element worked out so far draws within a box: without
    // cycles and without coordinates that wrap around.
    bool AllBounded() const
    {
        for (const auto &entry : extents)
            if (!entry.second.bounded)
                return false;
        return true;
    }

    bool Knows(const Element *element) const { return extents.count(element) != 0; }

    // Works out, on two threads, the extents (and compact copies, see
    // PackLeavesInto) of the elements of `library` that place nothing, which
    // are most of the work of the extents of a large hierarchy; Of then
    // finds them known. Elements that place others are left to Of.
    void PrepareLeaves(const Library &library)
    {
        std::vector<const Element *> todo;
        size_t shapes = 0;
        for (const Element *element : library.elements)
            if (element && !Knows(element)) {
                todo.push_back(element);
                shapes += element->geometries.size();
            }
        if (todo.size() < 64 || shapes < 20000)
            return;
        struct Result {
            const Element *element;
            Extent extent;
            std::vector<ChainBox> boxes;
            std::unique_ptr<LeafShapes> leaf;
        };
        const bool pack = leaves != nullptr;
        auto work = [&](size_t from, size_t to, std::vector<Result> &results) {
            RawShapes raw;
            for (size_t i = from; i < to; ++i) {
                if (i % 256 == 0 && view && view->Cancelled())
                    return;
                Result result{todo[i], Extent(), {}, nullptr};
                const bool packing = pack && todo[i]->isReferenced;
                raw.Clear();
                if (!AddElementShapes(*todo[i], result.extent, &result.boxes, packing ? &raw : nullptr))
                    continue;
                if (packing)
                    result.leaf.reset(new LeafShapes(raw, result.extent));
                results.push_back(std::move(result));
            }
        };
        // Halves of about the same number of geometries.
        size_t half = 0;
        for (size_t sum = 0; half < todo.size() && 2 * sum < shapes; ++half)
            sum += todo[half]->geometries.size();
        std::vector<Result> first, second;
        LayoutPaintThread::Instance().Run([&] { work(half, todo.size(), second); }, [&] { work(0, half, first); });
        if (view && view->Cancelled())
            return;
        for (std::vector<Result> *results : {&first, &second})
            for (Result &result : *results) {
                if (!result.boxes.empty())
                    chainBoxes[result.element] = std::move(result.boxes);
                if (result.leaf)
                    result.extent.leaf =
                        &leaves->emplace(result.element, std::move(*result.leaf)).first->second;
                extents[result.element] = result.extent;
            }
    }

    // Takes the extent of an element that places nothing, and the boxes of
    // its long chains, as a paint worked them out while it drew.
    void Adopt(const Element *element, const Extent &extent, std::vector<ChainBox> &&boxes)
    {
        extents[element] = extent;
        if (!boxes.empty())
            chainBoxes[element] = std::move(boxes);
    }

    // The boxes of the long chains of an element whose extent is worked
    // out, by geometry index; null when it has none.
    const std::vector<ChainBox> *ChainBoxesOf(const Element *element) const
    {
        const auto found = chainBoxes.find(element);
        return found == chainBoxes.end() ? nullptr : &found->second;
    }

private:
    const LayoutView *view = nullptr;
    std::unordered_map<const Element *, LeafShapes> *leaves = nullptr;
    std::unordered_map<const Element *, Extent> extents;
    std::unordered_map<const Element *, std::vector<ChainBox>> chainBoxes;
};

} // namespace painter
