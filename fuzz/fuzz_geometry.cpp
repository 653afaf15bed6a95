// Fuzz target: random layouts through Heal (flat and per cell, with the
// options the bytes choose, then at times the writer's Cut), Flatten, and
// Size followed by a Boolean and a Compare. Every result must be valid: each
// boundary closed, of three points or more, at most the maximum of points,
// without repeated points, running counter-clockwise with area. When every
// input shape is an axis-parallel rectangle placed without turning, the
// merged area must equal the area of their union computed independently
// (by compressed coordinates), and so must a growth of them (their grown
// union) and each boolean of the grown layer with the original; Flatten
// must keep the count of shapes; a layout compared with itself differs
// nowhere.

#include "Layout.h"
#include "LayoutLibraryApi.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

extern "C" bool HealLayout(Layout *layout, const HealRequest *request, HealPairReport *reports, std::wstring *problem);
extern "C" bool FlattenLayout(Layout *layout, const FlattenRequest *request, std::wstring *problem);
extern "C" bool CutLayout(Layout *layout, int32_t maxPoints, uint64_t *cut, std::wstring *problem);
extern "C" bool BooleanLayout(Layout *layout, const BooleanRequest *request, HealPairReport *reports,
                              std::wstring *problem);
extern "C" bool SizeLayout(Layout *layout, const SizeRequest *request, HealPairReport *report, std::wstring *problem);
extern "C" Layout *CompareLayouts(const Layout *a, const Layout *b, int32_t maxPoints, std::wstring *problem);

namespace {

[[noreturn]] void Fail(const char *why)
{
    std::fprintf(stderr, "fuzz_geometry: %s\n", why);
    std::abort();
}

class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : data(data), size(size) {}
    bool More() const { return at < size; }
    int Next(int range) { return range <= 1 ? 0 : (at < size ? data[at++] : 0) % range; }
    int Coordinate()
    {
        // Mostly small, sometimes near the ends of the 32-bit range.
        const int kind = Next(16);
        const int value = Next(256) * 4 + Next(4);
        if (kind == 0)
            return 2147483000 + value % 640;
        if (kind == 1)
            return -2147483000 - value % 640;
        return value;
    }

private:
    const uint8_t *data;
    size_t size;
    size_t at = 0;
};

struct Rect {
    long long x0, y0, x1, y1;
};

long double UnionArea(const std::vector<Rect> &rects)
{
    std::set<long long> xs, ys;
    for (const Rect &r : rects)
        xs.insert(r.x0), xs.insert(r.x1), ys.insert(r.y0), ys.insert(r.y1);
    const std::vector<long long> X(xs.begin(), xs.end()), Y(ys.begin(), ys.end());
    long double area = 0;
    for (size_t i = 0; i + 1 < X.size(); ++i)
        for (size_t j = 0; j + 1 < Y.size(); ++j)
            for (const Rect &r : rects)
                if (r.x0 <= X[i] && X[i + 1] <= r.x1 && r.y0 <= Y[j] && Y[j + 1] <= r.y1) {
                    area += (long double)(X[i + 1] - X[i]) * (Y[j + 1] - Y[j]);
                    break;
                }
    return area;
}

void Index(Library &library, Geometry *geometry)
{
    for (Layer &layer : library.layers)
        if (layer.number == geometry->layer) {
            layer.geometries.push_back(geometry);
            return;
        }
    library.layers.push_back(Layer{geometry->layer, {}, {geometry}});
}

// Checks every boundary of `layer`; the area of them all.
long double CheckedArea(const Layout &layout, size_t maxPoints, int16_t layer = 1)
{
    long double total = 0;
    for (const Element *element : layout.libraries.front()->elements)
        for (const Geometry *geometry : element->geometries) {
            if (geometry->kind != BOUNDARY || geometry->layer != layer)
                continue;
            const std::vector<Point> &p = geometry->points;
            if (p.size() < 4 || p.size() - 1 > maxPoints || p.front().x != p.back().x || p.front().y != p.back().y)
                Fail("a boundary is open, too short or over the maximum of points");
            long double area = 0;
            for (size_t i = 0; i + 1 < p.size(); ++i) {
                if (p[i].x == p[i + 1].x && p[i].y == p[i + 1].y)
                    Fail("a repeated point");
                area += (long double)p[i].x * p[i + 1].y - (long double)p[i + 1].x * p[i].y;
            }
            if (area <= 0)
                Fail("a boundary runs clockwise or has no area");
            total += area / 2;
        }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Bytes bytes(data, size);
    auto *layout = new Layout;
    auto *library = new Library;
    layout->libraries.push_back(library);
    auto *top = new Element;
    top->name = "TOP";
    auto *cell = new Element;
    cell->name = "CELL";
    library->elements = {top, cell};
    std::vector<Rect> rects;
    bool onlyRects = true;
    const bool placeCell = bytes.Next(2) == 1;
    const int shapes = 1 + bytes.Next(24);
    for (int i = 0; i < shapes && bytes.More(); ++i) {
        Element *owner = placeCell && bytes.Next(3) == 0 ? cell : top;
        auto *boundary = new BoundaryGeometry;
        boundary->layer = 1;
        if (bytes.Next(3) == 0) {
            // Any ring: slanted, crossing itself, degenerate.
            onlyRects = false;
            const int points = 3 + bytes.Next(9);
            for (int k = 0; k < points; ++k)
                boundary->points.push_back(Point{bytes.Coordinate(), bytes.Coordinate()});
        } else {
            int x0 = bytes.Coordinate(), y0 = bytes.Coordinate(), x1 = bytes.Coordinate(), y1 = bytes.Coordinate();
            if (x0 > x1)
                std::swap(x0, x1);
            if (y0 > y1)
                std::swap(y0, y1);
            // Either way round.
            if (bytes.Next(2))
                boundary->points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            else
                boundary->points = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
            // Where it lands in the top cell: the cell is placed at (1000, 2000).
            if (owner == cell)
                rects.push_back({x0 + 1000LL, y0 + 2000LL, x1 + 1000LL, y1 + 2000LL});
            else
                rects.push_back({x0, y0, x1, y1});
        }
        boundary->points.push_back(boundary->points.front());
        owner->geometries.push_back(boundary);
        Index(*library, boundary);
    }
    if (placeCell) {
        auto *reference = new SrefGeometry;
        reference->structureName = "CELL";
        reference->referencedElement = cell;
        reference->points = {{1000, 2000}};
        top->geometries.push_back(reference);
        cell->isReferenced = true;
    }
    // Near the ends of the range a placed copy leaves the 32-bit plane.
    for (const Rect &r : rects)
        if (r.x1 > 2147483000LL || r.y1 > 2147483000LL || r.x0 < -2147483000LL || r.y0 < -2147483000LL)
            onlyRects = false;

    const int16_t pairs[] = {1, 0};
    HealRequest request;
    request.pairs = pairs;
    request.pairCount = 1;
    request.flat = placeCell ? 1 : bytes.Next(2);
    request.merge = bytes.Next(4) != 0;
    request.repair = bytes.Next(4) != 0;
    request.maxPoints = 8 + bytes.Next(64);
    const bool exact = onlyRects && request.merge && request.flat;
    HealPairReport report;
    std::wstring problem;
    const auto shapeCount = [&] {
        size_t count = 0;
        for (const Element *element : layout->libraries.front()->elements)
            for (const Geometry *geometry : element->geometries)
                count += geometry->kind != SREF;
        return count;
    };
    const int operation = bytes.Next(4);
    if (operation == 1) {
        // Layer 1 sized into layer 2, then a boolean of the two into 3.
        SizeRequest size;
        size.pairs = pairs;
        size.pairCount = 1;
        size.dx = size.dy = int(bytes.Next(81)) - 40;
        size.mode = bytes.Next(6);
        size.outLayer = 2;
        size.flat = request.flat;
        size.maxPoints = request.maxPoints;
        if (!SizeLayout(layout, &size, &report, &problem)) {
            if (problem.find(L"range") == std::wstring::npos)
                Fail("size failed");
            DeleteLayout(layout);
            return 0;
        }
        const long double grown = CheckedArea(*layout, size_t(size.maxPoints), 2);
        const bool exactSize = onlyRects && request.flat && size.dx >= 0 && size.mode >= 2;
        std::vector<Rect> bigger;
        for (const Rect &r : rects)
            if (r.x0 < r.x1 && r.y0 < r.y1) // a shape without area grows into nothing
                bigger.push_back({r.x0 - size.dx, r.y0 - size.dy, r.x1 + size.dx, r.y1 + size.dy});
        if (exactSize && grown != UnionArea(bigger))
            Fail("the grown area is not the union of the grown rectangles");
        const int16_t a[] = {1, 0}, b[] = {2, 0};
        BooleanRule rule;
        rule.aPairs = a, rule.aCount = 1, rule.bPairs = b, rule.bCount = 1;
        rule.operation = bytes.Next(4);
        rule.outLayer = 3;
        BooleanRequest boolean;
        boolean.rules = &rule;
        boolean.ruleCount = 1;
        boolean.flat = request.flat;
        boolean.maxPoints = request.maxPoints;
        if (!BooleanLayout(layout, &boolean, &report, &problem))
            Fail("boolean failed");
        const long double area = CheckedArea(*layout, size_t(boolean.maxPoints), 3);
        if (exactSize) {
            const long double original = UnionArea(rects);
            const long double expected = rule.operation == BOOLEAN_AND ? original
                                       : rule.operation == BOOLEAN_OR  ? grown
                                       : rule.operation == BOOLEAN_XOR ? grown - original
                                                                       : 0;
            if (area != expected)
                Fail("a boolean with the grown layer has the wrong area");
        }
        Layout *difference = CompareLayouts(layout, layout, request.maxPoints, &problem);
        if (!difference)
            Fail("compare failed");
        for (const Element *element : difference->libraries.front()->elements)
            if (!element->geometries.empty())
                Fail("a layout differs from itself");
        DeleteLayout(difference);
    } else if (operation == 0) {
        // Each cell is placed once at most: flattened, every shape is there once.
        const size_t before = shapeCount();
        FlattenRequest flatten;
        if (!FlattenLayout(layout, &flatten, &problem) || shapeCount() != before)
            Fail("flatten lost or added shapes");
        for (const Geometry *geometry : top->geometries)
            if (geometry->kind == SREF)
                Fail("flatten left a reference");
    } else {
        if (!HealLayout(layout, &request, &report, &problem))
            Fail("heal failed");
        // The writer's cut of what is left over a smaller maximum.
        if (bytes.Next(2)) {
            request.maxPoints = 8 + bytes.Next(16);
            if (!CutLayout(layout, request.maxPoints, nullptr, &problem))
                Fail("cut failed");
        }
        // Without merge and repair the shapes stay as they were (snapped).
        const bool checked = request.merge || request.repair;
        const long double area = checked ? CheckedArea(*layout, size_t(request.maxPoints)) : 0;
        if (exact && area != UnionArea(rects)) {
            std::fprintf(stderr, "merged %.0Lf, union %.0Lf, %zu rectangles, placed %d\n", area, UnionArea(rects),
                         rects.size(), int(placeCell));
            for (const Rect &r : rects)
                std::fprintf(stderr, "  %lld %lld %lld %lld\n", r.x0, r.y0, r.x1, r.y1);
            Fail("the merged area is not the union's");
        }
    }
    DeleteLayout(layout);
    return 0;
}
