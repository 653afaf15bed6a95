#include "FillCells.h"

#include "PathOutline.h"
#include "PlacedTransform.h"

#include <algorithm>
#include <cmath>

namespace painter {

namespace {

const Element *PlacedElement(const Geometry &geometry)
{
    if (geometry.kind == SREF)
        return static_cast<const SrefGeometry &>(geometry).referencedElement;
    if (geometry.kind == AREF)
        return static_cast<const ArefGeometry &>(geometry).referencedElement;
    return nullptr;
}

// The placements' box of a placed cell's box, for an SREF or an AREF.
void AddPlaced(FillCell &into, const FillCell &placed, const Geometry &geometry)
{
    if (placed.empty || geometry.points.empty())
        return;
    int16_t strans = 0;
    double magnification = 1, angle = 0;
    if (geometry.kind == SREF) {
        const auto &single = static_cast<const SrefGeometry &>(geometry);
        strans = single.strans, magnification = single.magnification, angle = single.angle;
    } else {
        const auto &array = static_cast<const ArefGeometry &>(geometry);
        strans = array.strans, magnification = array.magnification, angle = array.angle;
        if (array.columns < 1 || array.rows < 1 || geometry.points.size() < 3)
            return;
    }
    const Transform t = Transform::Placement(strans, magnification, angle, 0, 0);
    double left = 0, right = 0, bottom = 0, top = 0;
    bool first = true;
    for (double x : {placed.minX, placed.maxX})
        for (double y : {placed.minY, placed.maxY}) {
            double tx = 0, ty = 0;
            t.Apply(x, y, tx, ty);
            left = first ? tx : std::min(left, tx), right = first ? tx : std::max(right, tx);
            bottom = first ? ty : std::min(bottom, ty), top = first ? ty : std::max(top, ty);
            first = false;
        }
    // An array's placements span the parallelogram of its three points
    // less one step; its corners bound them.
    std::vector<std::pair<double, double>> origins{{double(geometry.points[0].x), double(geometry.points[0].y)}};
    if (geometry.kind == AREF) {
        const auto &array = static_cast<const ArefGeometry &>(geometry);
        const double ox = geometry.points[0].x, oy = geometry.points[0].y;
        const double cx = (geometry.points[1].x - ox) / array.columns, cy = (geometry.points[1].y - oy) / array.columns;
        const double rx = (geometry.points[2].x - ox) / array.rows, ry = (geometry.points[2].y - oy) / array.rows;
        const double lastColumn = array.columns - 1, lastRow = array.rows - 1;
        origins = {{ox, oy},
                   {ox + cx * lastColumn, oy + cy * lastColumn},
                   {ox + rx * lastRow, oy + ry * lastRow},
                   {ox + cx * lastColumn + rx * lastRow, oy + cy * lastColumn + ry * lastRow}};
    }
    for (const auto &origin : origins)
        into.Add(origin.first + left, origin.second + bottom, origin.first + right, origin.second + top);
    into.bounded = into.bounded && placed.bounded;
}

} // namespace

void FillCells::Build(const Library &source)
{
    library = &source;
    pairs.Build(source);
    index.clear();
    cells.assign(source.elements.size(), FillCell());
    for (size_t i = 0; i < source.elements.size(); ++i)
        index.emplace(source.elements[i], i);
    const size_t pairCount = pairs.Pairs().size();
    wordsPerSet = (pairCount + 63) / 64;
    // Beyond 64 M words the sets are not worth their memory.
    if (wordsPerSet * cells.size() > (size_t(1) << 26))
        wordsPerSet = 0;
    sets.assign(wordsPerSet * cells.size(), 0);

    // Own shapes first.
    for (size_t i = 0; i < cells.size(); ++i) {
        FillCell &cell = cells[i];
        cell.firstWord = i * wordsPerSet;
        const Element &element = *source.elements[i];
        cell.pairOf.assign(element.geometries.size(), LayerPairTable::kNone);
        for (size_t g = 0; g < element.geometries.size(); ++g) {
            const Geometry &geometry = *element.geometries[g];
            if (geometry.kind == SREF || geometry.kind == AREF || geometry.points.empty())
                continue;
            const uint16_t pair = pairs.IndexOf(LayerPairOf(geometry));
            cell.pairOf[g] = pair;
            if (wordsPerSet && pair != LayerPairTable::kNone)
                sets[cell.firstWord + pair / 64] |= uint64_t(1) << (pair % 64);
            if (geometry.kind == PATH && static_cast<const PathGeometry &>(geometry).width != 0) {
                for (const OutlinePoint &p : PathOutline(static_cast<const PathGeometry &>(geometry)))
                    cell.Add(p.x, p.y, p.x, p.y);
                continue;
            }
            for (const Point &p : geometry.points)
                cell.Add(p.x, p.y, p.x, p.y);
        }
    }
    // Then what they place, children before parents (post-order without
    // recursion); a cell met again on the way down places itself.
    enum : uint8_t { Unseen, Open, Done };
    std::vector<uint8_t> state(cells.size(), Unseen);
    struct Visit {
        size_t cell;
        size_t next;
    };
    std::vector<Visit> stack;
    for (size_t root = 0; root < cells.size(); ++root) {
        if (state[root] != Unseen)
            continue;
        stack.push_back(Visit{root, 0});
        state[root] = Open;
        while (!stack.empty()) {
            Visit &visit = stack.back();
            const Element &element = *source.elements[visit.cell];
            if (visit.next == element.geometries.size()) {
                state[visit.cell] = Done;
                const size_t done = visit.cell;
                stack.pop_back();
                if (!stack.empty()) {
                    const size_t parent = stack.back().cell;
                    const Geometry &geometry = *source.elements[parent]->geometries[stack.back().next - 1];
                    AddPlaced(cells[parent], cells[done], geometry);
                    for (size_t w = 0; w < wordsPerSet; ++w)
                        sets[cells[parent].firstWord + w] |= sets[cells[done].firstWord + w];
                }
                continue;
            }
            const Geometry &geometry = *element.geometries[visit.next++];
            const Element *placed = PlacedElement(geometry);
            const auto found = placed ? index.find(placed) : index.end();
            if (found == index.end())
                continue;
            const size_t child = found->second;
            if (state[child] == Open) {
                cells[visit.cell].bounded = false;
                continue;
            }
            if (state[child] == Done) {
                AddPlaced(cells[visit.cell], cells[child], geometry);
                cells[visit.cell].bounded = cells[visit.cell].bounded && cells[child].bounded;
                for (size_t w = 0; w < wordsPerSet; ++w)
                    sets[cells[visit.cell].firstWord + w] |= sets[cells[child].firstWord + w];
                continue;
            }
            state[child] = Open;
            stack.push_back(Visit{child, 0});
        }
    }
}

} // namespace painter
