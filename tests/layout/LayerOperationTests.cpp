// Booleans, sizing and the comparison of layouts (BooleanLayout,
// SizeLayout, CompareLayouts): results against areas computed without a
// polygon library and against KLayout's corners, the rules every result
// keeps, and, on generated data and the real files, KLayout's own booleans,
// sizing and XOR of the same input.

#include "GdsWriter.h"
#include "GeometryTestSupport.h"
#include "KLayoutRun.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

extern "C" bool BooleanLayout(Layout *layout, const BooleanRequest *request, HealPairReport *reports,
                              std::wstring *problem);
extern "C" bool SizeLayout(Layout *layout, const SizeRequest *request, HealPairReport *report, std::wstring *problem);
extern "C" Layout *CompareLayouts(const Layout *a, const Layout *b, int32_t maxPoints, std::wstring *problem);
extern "C" bool WriteLayoutToFile(std::wstring fileName, Layout *layout);

namespace {

using namespace geometry_test;

struct Rule {
    std::vector<int16_t> a, b;
    int32_t operation;
    int16_t out;
};

bool RunBoolean(Layout *layout, const std::vector<Rule> &rules, int flat = 1, int replace = 1,
                std::vector<HealPairReport> *reports = nullptr)
{
    std::vector<BooleanRule> raw;
    for (const Rule &rule : rules) {
        BooleanRule r;
        r.aPairs = rule.a.data(), r.aCount = rule.a.size() / 2;
        r.bPairs = rule.b.data(), r.bCount = rule.b.size() / 2;
        r.operation = rule.operation;
        r.outLayer = rule.out;
        raw.push_back(r);
    }
    BooleanRequest request;
    request.rules = raw.data();
    request.ruleCount = raw.size();
    request.flat = flat;
    request.replace = replace;
    std::vector<HealPairReport> made(raw.size());
    std::wstring problem;
    const bool done = BooleanLayout(layout, &request, made.data(), &problem);
    if (reports)
        *reports = made;
    return done;
}

bool RunSize(Layout *layout, std::vector<int16_t> pairs, int dx, int dy, int mode, int16_t out, std::wstring *problem)
{
    SizeRequest request;
    request.pairs = pairs.data();
    request.pairCount = pairs.size() / 2;
    request.dx = dx, request.dy = dy, request.mode = mode;
    request.outLayer = out;
    HealPairReport report;
    return SizeLayout(layout, &request, &report, problem);
}

using Rect = std::array<int, 4>;

// The area of `a` op `b` for rectangles, cell by cell of the compressed
// coordinates.
long double OperatedArea(const std::vector<Rect> &a, const std::vector<Rect> &b, int32_t operation)
{
    std::set<int> xs, ys;
    for (const auto *rects : {&a, &b})
        for (const Rect &r : *rects)
            xs.insert(r[0]), xs.insert(r[2]), ys.insert(r[1]), ys.insert(r[3]);
    const std::vector<int> X(xs.begin(), xs.end()), Y(ys.begin(), ys.end());
    const auto covers = [](const std::vector<Rect> &rects, int x0, int y0, int x1, int y1) {
        return std::any_of(rects.begin(), rects.end(),
                           [&](const Rect &r) { return r[0] <= x0 && x1 <= r[2] && r[1] <= y0 && y1 <= r[3]; });
    };
    long double area = 0;
    for (size_t i = 0; i + 1 < X.size(); ++i)
        for (size_t j = 0; j + 1 < Y.size(); ++j) {
            const bool inA = covers(a, X[i], Y[j], X[i + 1], Y[j + 1]), inB = covers(b, X[i], Y[j], X[i + 1], Y[j + 1]);
            const bool in = operation == BOOLEAN_AND ? inA && inB
                          : operation == BOOLEAN_OR  ? inA || inB
                          : operation == BOOLEAN_XOR ? inA != inB
                                                     : inA && !inB;
            if (in)
                area += (long double)(X[i + 1] - X[i]) * (Y[j + 1] - Y[j]);
        }
    return area;
}

std::vector<Rect> RandomRects(unsigned seed, int count, int span, int size)
{
    std::vector<Rect> rects;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int x = int(seed >> 8) % span, y = int(seed >> 3) % span;
        seed = seed * 1103515245u + 12345u;
        rects.push_back({x, y, x + 1 + int(seed >> 9) % size, y + 1 + int(seed >> 4) % size});
    }
    return rects;
}

std::vector<Point> Points(const Element &element, int16_t layer)
{
    for (const Geometry *geometry : element.geometries)
        if (geometry->layer == layer)
            return geometry->points;
    return {};
}

} // namespace

// Each operation on random overlapping rectangles (some running clockwise)
// has the area computed cell by cell, in valid non-overlapping polygons.
TEST(Boolean, EachOperationOnRectanglesHasTheAreaComputedWithoutTheEngine)
{
    const std::vector<Rect> a = RandomRects(3, 150, 1000, 200), b = RandomRects(11, 150, 1000, 200);
    for (int32_t operation : {BOOLEAN_AND, BOOLEAN_OR, BOOLEAN_XOR, BOOLEAN_NOT}) {
        SCOPED_TRACE(operation);
        Builder builder;
        Element *top = builder.AddElement("TOP");
        for (size_t k = 0; k < a.size(); ++k) {
            const Rect &r = a[k];
            if (k % 3)
                builder.Rect(top, 1, r[0], r[1], r[2], r[3]);
            else
                builder.Add(top, 1, {{r[0], r[1]}, {r[0], r[3]}, {r[2], r[3]}, {r[2], r[1]}});
        }
        for (const Rect &r : b)
            builder.Rect(top, 2, r[0], r[1], r[2], r[3]);
        std::vector<HealPairReport> reports;
        ASSERT_TRUE(RunBoolean(builder.layout.get(), {{{1, 0}, {2, 0}, operation, 100}}, 1, 1, &reports));
        EXPECT_EQ(CheckedArea(*top, 100), OperatedArea(a, b, operation));
        EXPECT_EQ(reports[0].shapesIn, a.size() + b.size());
        EXPECT_EQ(std::count_if(top->geometries.begin(), top->geometries.end(), [](const Geometry *g) { return g->layer == 1; }),
                  ptrdiff_t(a.size()))
            << "an operand changed";
    }
}

// A later rule reads an earlier one's output; replace takes the output
// pair's old shapes away, add keeps them; an empty operand is no shape.
TEST(Boolean, RulesInOrderReplaceOrAddAndEmptyOperands)
{
    struct Case {
        const char *what;
        std::vector<Rule> rules;
        int replace;
        long double area; // of layer 100
    };
    const std::vector<Case> cases = {
        {"the second rule uses the first one's output",
         {{{1, 0}, {2, 0}, BOOLEAN_AND, 100}, {{100, 0}, {3, 0}, BOOLEAN_NOT, 100}}, 1, 50 * 100},
        {"replaced", {{{1, 0}, {2, 0}, BOOLEAN_AND, 100}}, 1, 100 * 100},
        {"added to what was there", {{{1, 0}, {2, 0}, BOOLEAN_AND, 100}}, 0, 100 * 100 + 10 * 10},
        {"AND with nothing is nothing", {{{1, 0}, {7, 0}, BOOLEAN_AND, 100}}, 1, 0},
        {"OR with nothing is the merge", {{{7, 0}, {1, 0}, BOOLEAN_OR, 100}}, 1, 200 * 200},
        {"NOT nothing is the merge", {{{1, 0}, {7, 0}, BOOLEAN_NOT, 100}}, 1, 200 * 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Builder builder;
        Element *top = builder.AddElement("TOP");
        builder.Rect(top, 1, 0, 0, 200, 200);
        builder.Rect(top, 2, 100, 100, 300, 300);
        builder.Rect(top, 3, 100, 150, 200, 200);
        builder.Rect(top, 100, 1000, 1000, 1010, 1010);
        ASSERT_TRUE(RunBoolean(builder.layout.get(), c.rules, 1, c.replace));
        EXPECT_EQ(CheckedArea(*top, 100), c.area);
    }
}

// Flat, the top cell gets the result of its whole hierarchy; per cell, each
// cell's own shapes are combined where they are.
TEST(Boolean, FlatOrPerCell)
{
    for (int flat : {1, 0}) {
        SCOPED_TRACE(flat);
        Builder builder;
        Element *top = builder.AddElement("TOP");
        Element *leaf = builder.AddElement("LEAF");
        builder.Rect(leaf, 1, 0, 0, 100, 100);
        builder.Rect(leaf, 2, 50, 0, 150, 100);
        builder.Rect(top, 2, 1000, 0, 1100, 100);
        builder.Place(top, leaf, 1000, 0);
        ASSERT_TRUE(RunBoolean(builder.layout.get(), {{{1, 0}, {2, 0}, BOOLEAN_AND, 100}}, flat));
        EXPECT_EQ(CheckedArea(*top, 100), flat ? 100 * 100 : 0);
        EXPECT_EQ(CheckedArea(*leaf, 100), flat ? 0 : 50 * 100);
    }
}

// A square and a slanted triangle grown by 100 in each corner mode have
// KLayout's corners (its sized(100, mode) of the same shapes, measured).
TEST(Size, CornerModesAsKLayoutSizes)
{
    struct Case {
        std::vector<Point> shape;
        int mode;
        std::vector<Point> expected; // KLayout's outline
    };
    const std::vector<Point> square{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    const std::vector<Point> triangle{{0, 0}, {1000, 0}, {0, 300}};
    const std::vector<Case> cases = {
        {square, 0, {{0, -100}, {1000, -100}, {1100, 0}, {1100, 1000}, {1000, 1100}, {0, 1100}, {-100, 1000}, {-100, 0}}},
        {square, 1, {{-41, -100}, {1041, -100}, {1100, -41}, {1100, 1041}, {1041, 1100}, {-41, 1100}, {-100, 1041}, {-100, -41}}},
        {square, 2, {{-100, -100}, {1100, -100}, {1100, 1100}, {-100, 1100}}},
        {square, 5, {{-100, -100}, {1100, -100}, {1100, 1100}, {-100, 1100}}},
        {triangle, 0, {{0, -100}, {1000, -100}, {1029, 96}, {29, 396}, {-100, 300}, {-100, 0}}},
        {triangle, 2, {{-100, -100}, {1100, -100}, {1125, 67}, {-67, 425}, {-100, 400}}},
        {triangle, 3, {{-100, -100}, {1241, -100}, {1260, 26}, {-100, 434}}},
        {triangle, 4, {{-100, -100}, {1681, -100}, {-100, 434}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        Builder builder;
        Element *top = builder.AddElement("TOP");
        builder.Add(top, 1, c.shape);
        std::wstring problem;
        ASSERT_TRUE(RunSize(builder.layout.get(), {1, 0}, 100, 100, c.mode, 2, &problem));
        std::vector<Point> got = Points(*top, 2);
        ASSERT_FALSE(got.empty());
        got.pop_back();
        // Cut corners lie on irrational points, which KLayout and we may
        // round apart by a unit; a moved edge may keep a point of ours
        // within a unit of its line.
        const auto near = [](const Point &p, const std::vector<Point> &ring, double slack) {
            for (size_t k = 0; k < ring.size(); ++k) {
                const Point &a = ring[k], &b = ring[(k + 1) % ring.size()];
                const double ex = b.x - a.x, ey = b.y - a.y, length2 = ex * ex + ey * ey;
                const double t = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / length2, 0.0, 1.0);
                if (std::hypot(a.x + t * ex - p.x, a.y + t * ey - p.y) <= slack)
                    return true;
            }
            return false;
        };
        for (const Point &p : c.expected)
            EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const Point &q) {
                return std::abs(q.x - p.x) <= 1 && std::abs(q.y - p.y) <= 1;
            })) << "no point at " << p.x << "," << p.y;
        for (const Point &q : got)
            EXPECT_TRUE(near(q, c.expected, 1.5)) << q.x << "," << q.y << " is off KLayout's outline";
    }
}

// Shrinking takes away what is thinner than twice the distance: a small
// square vanishes, a dumbbell splits at its bar; x and y apart; distances
// of different signs, and shapes too near the end of the range, are refused
// and leave the layout as it was.
TEST(Size, ShrinkVanishesAndSplitsAndBadRequestsAreRefused)
{
    Builder builder;
    Element *top = builder.AddElement("TOP");
    builder.Rect(top, 1, 0, 0, 150, 150);           // vanishes at -100
    builder.Rect(top, 1, 1000, 0, 1300, 300);       // dumbbell: two squares
    builder.Rect(top, 1, 1300, 100, 1700, 250);     // and a bar 150 thick
    builder.Rect(top, 1, 1700, 0, 2000, 300);
    std::wstring problem;
    ASSERT_TRUE(RunSize(builder.layout.get(), {1, 0}, -100, -100, 2, 2, &problem));
    size_t pieces = 0;
    for (const Geometry *g : top->geometries)
        pieces += g->layer == 2;
    EXPECT_EQ(pieces, 2u);
    EXPECT_EQ(CheckedArea(*top, 2), 2 * 100 * 100);

    ASSERT_TRUE(RunSize(builder.layout.get(), {1, 0}, 10, 0, 2, 3, &problem));
    EXPECT_EQ(CheckedArea(*top, 3), 170 * 150 + 2 * 320 * 300 + 380 * 150); // the bar between the squares is shorter

    const size_t before = top->geometries.size();
    EXPECT_FALSE(RunSize(builder.layout.get(), {1, 0}, 10, -10, 2, 4, &problem));
    EXPECT_NE(problem.find(L"sign"), std::wstring::npos);
    builder.Rect(top, 5, 2147483000, 0, 2147483600, 100);
    EXPECT_FALSE(RunSize(builder.layout.get(), {5, 0}, 100, 100, 2, 6, &problem));
    EXPECT_NE(problem.find(L"range"), std::wstring::npos);
    EXPECT_EQ(top->geometries.size(), before + 1);
}

// A layout against itself has no difference; against a copy with one layer
// changed, only that layer differs, by the change; top cells on one side
// only are left out; other database units are refused.
TEST(Compare, DifferencesPerLayerOfTopCellsOfTheSameName)
{
    const auto make = [](int shift) {
        auto builder = std::make_unique<Builder>();
        Element *top = builder->AddElement("TOP");
        Element *leaf = builder->AddElement("LEAF");
        builder->Rect(leaf, 1, 0, 0, 100, 100);
        builder->Rect(top, 2, 0, 0, 50 + shift, 50);
        builder->Place(top, leaf, 10, 10);
        builder->AddElement(shift ? "ONLY_B" : "ONLY_A");
        builder->library->dbUnitInMeters = 1e-9;
        return builder;
    };
    const auto a = make(0), b = make(30);
    std::wstring problem;
    LayoutPtr same(CompareLayouts(a->layout.get(), a->layout.get(), 8000, &problem));
    ASSERT_NE(same, nullptr);
    ASSERT_EQ(same->libraries.front()->elements.size(), 2u); // TOP and ONLY_A
    for (const Element *element : same->libraries.front()->elements)
        EXPECT_TRUE(element->geometries.empty());

    LayoutPtr diff(CompareLayouts(a->layout.get(), b->layout.get(), 8000, &problem));
    ASSERT_NE(diff, nullptr);
    const Element &top = *diff->libraries.front()->elements.front();
    EXPECT_EQ(top.name, "TOP");
    EXPECT_EQ(CheckedArea(top, 1), 0);
    EXPECT_EQ(CheckedArea(top, 2), 30 * 50);

    b->library->dbUnitInMeters = 1e-8;
    EXPECT_EQ(CompareLayouts(a->layout.get(), b->layout.get(), 8000, &problem), nullptr);
    EXPECT_NE(problem.find(L"units"), std::wstring::npos);
}

namespace {

std::string KLayoutJudgesOperation(const fs::path &original, const fs::path &ours, const std::string &arguments)
{
    return KLayoutSays("klayout -b -r '" QUENLO_KLAYOUT_LAYER_OPS_SCRIPT "' -rd a='" + original.string() + "' -rd b='"
                       + ours.string() + "' " + arguments);
}

void Write(const gdsw::GdsWriter &gds, const fs::path &path)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(gds.Data().data()), std::streamsize(gds.Size()));
}

// Random overlapping shapes on layers 1 and 2: rectangles, 45-degree
// triangles, and triangles at any angle.
void GeneratedShapes(gdsw::GdsWriter &gds, bool manhattan)
{
    unsigned seed = 99;
    const auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % unsigned(range));
    };
    for (int16_t layer : {1, 2})
        for (int i = 0; i < 1500; ++i) {
            const int x = next(20000), y = next(20000), w = 50 + next(600), h = 50 + next(600);
            const int kind = manhattan ? 0 : next(3);
            if (kind == 0)
                gds.Rect(layer, x, y, x + w, y + h);
            else if (kind == 1)
                gds.Boundary(layer, {{x, y}, {x + w, y}, {x, y + w}, {x, y}});
            else {
                const gdsw::Pt b{x + w, y + next(300)}, c{x + next(400), y + h};
                // Slivers under a few units wide are left out: where they
                // touch other shapes, KLayout's merge cuts pieces off them
                // and ours does not, and sizing makes that wide.
                const double area2 = std::abs(double(b.x - x) * (c.y - y) - double(b.y - y) * (c.x - x));
                const double longest = std::max({std::hypot(b.x - x, b.y - y), std::hypot(c.x - x, c.y - y),
                                                 std::hypot(c.x - b.x, c.y - b.y)});
                if (area2 >= 8 * longest)
                    gds.Boundary(layer, {{x, y}, b, c, {x, y}});
            }
        }
}

} // namespace

// Generated data, Manhattan and at any angle: every boolean, and sizing in
// each corner mode, grow and shrink, as KLayout computes them.
TEST(LayerOperationsKLayout, GeneratedDataAsKLayoutComputes)
{
    if (!HaveKLayout())
        GTEST_SKIP() << "klayout is not installed";
    const fs::path dir = fs::temp_directory_path() / ("quenlo-layer-ops-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (bool manhattan : {true, false}) {
        gdsw::GdsWriter gds;
        gds.Header().BeginLibrary("LIB");
        gds.BeginStructure("TOP");
        GeneratedShapes(gds, manhattan);
        gds.EndStructure();
        gds.EndLibrary();
        const fs::path original = dir / (manhattan ? "manhattan.gds" : "general.gds");
        Write(gds, original);
        const char *names[] = {"and", "or", "xor", "not"};
        for (int32_t operation : {BOOLEAN_AND, BOOLEAN_OR, BOOLEAN_XOR, BOOLEAN_NOT}) {
            SCOPED_TRACE(std::string(names[operation]) + (manhattan ? " manhattan" : " general"));
            LayoutPtr layout(CreateLayoutFromFile(Utf8ToWide(original.string())));
            ASSERT_TRUE(RunBoolean(layout.get(), {{{1, 0}, {2, 0}, operation, 100}}));
            const fs::path ours = dir / "ours.gds";
            ASSERT_TRUE(WriteLayoutToFile(Utf8ToWide(ours.string()), layout.get()));
            EXPECT_EQ(KLayoutJudgesOperation(original, ours,
                                             std::string("-rd op=") + names[operation] + " -rd ina=1/0 -rd inb=2/0 -rd out=100/0"),
                      "differences 0\n");
        }
        for (const auto &[distance, mode] : std::vector<std::pair<int, int>>{{50, 2}, {-40, 2}, {30, 0}, {30, 1}, {40, 3}, {-30, 4}, {25, 5}}) {
            SCOPED_TRACE("size " + std::to_string(distance) + " mode " + std::to_string(mode) + (manhattan ? " manhattan" : " general"));
            LayoutPtr layout(CreateLayoutFromFile(Utf8ToWide(original.string())));
            std::wstring problem;
            ASSERT_TRUE(RunSize(layout.get(), {1, 0}, distance, distance, mode, 101, &problem));
            const fs::path ours = dir / "ours.gds";
            ASSERT_TRUE(WriteLayoutToFile(Utf8ToWide(ours.string()), layout.get()));
            const std::string judged = KLayoutJudgesOperation(
                original, ours,
                "-rd op=size -rd ina=1/0 -rd out=101/0 -rd dx=" + std::to_string(distance) + " -rd dy=" + std::to_string(distance)
                    + " -rd mode=" + std::to_string(mode));
            if (manhattan || distance < 0) {
                EXPECT_EQ(judged, "differences 0\n");
                continue;
            }
            // Where a slanted edge passes within a unit of another shape's
            // vertex, KLayout's merge snaps the crossing onto the vertex
            // and ours keeps both, a notch of a unit; grown, its corner
            // differs. Of the 3,000 shapes a place or two are so.
            long long polygons = 0, area = 0;
            if (judged != "differences 0\n") {
                ASSERT_EQ(std::sscanf(judged.c_str(), "TOP 101/0: XOR has %lld polygons, area %lld", &polygons, &area), 2) << judged;
                EXPECT_LE(polygons, 2) << judged;
                EXPECT_LE(area, polygons * distance * distance) << judged;
            }
        }
    }
    std::error_code error;
    fs::remove_all(dir, error);
}

namespace {

using LayerOperationsRealFiles = KLayoutFileTest;

// The pairs of the layout with the most shapes, most first. Shapes without
// extent across both axes (lines drawn as boundaries or boxes) add nothing
// to any operation, as in a merge (paths of width 0 among them); KLayout
// grows a region of one such shape into a rectangle (its box, enlarged),
// which we do not.
std::vector<std::pair<int16_t, int16_t>> BusiestPairs(const Layout &layout)
{
    const auto hasExtent = [](const Geometry &geometry) {
        if (geometry.kind == PATH)
            return static_cast<const PathGeometry &>(geometry).width != 0;
        int minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
        for (const Point &p : geometry.points) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        return maxX > minX && maxY > minY;
    };
    std::map<std::pair<int16_t, int16_t>, size_t> counts;
    for (const Element *element : layout.libraries.front()->elements)
        for (const Geometry *geometry : element->geometries)
            if ((geometry->kind == BOUNDARY || geometry->kind == PATH || geometry->kind == BOX) && hasExtent(*geometry))
                ++counts[{geometry->layer, geometry->kind == BOUNDARY ? static_cast<const BoundaryGeometry *>(geometry)->dataType
                                           : geometry->kind == PATH   ? static_cast<const PathGeometry *>(geometry)->dataType
                                                                      : static_cast<const BoxGeometry *>(geometry)->boxType}];
    std::vector<std::pair<size_t, std::pair<int16_t, int16_t>>> ranked;
    for (const auto &[pair, count] : counts)
        ranked.push_back({count, pair});
    std::sort(ranked.rbegin(), ranked.rend());
    std::vector<std::pair<int16_t, int16_t>> pairs;
    for (const auto &entry : ranked)
        pairs.push_back(entry.second);
    return pairs;
}

std::string PairText(const std::pair<int16_t, int16_t> &pair)
{
    return std::to_string(pair.first) + "/" + std::to_string(pair.second);
}

} // namespace

// On every real file, the two busiest layers through each top cell's
// hierarchy: AND, XOR, NOT and the first one grown by 50 units, each as
// KLayout computes it; and a file compared with itself differs nowhere.
TEST_P(LayerOperationsRealFiles, AsKLayoutComputes)
{
    const auto pairs = BusiestPairs(*layout);
    if (pairs.empty())
        GTEST_SKIP() << "no shapes";
    const auto a = pairs[0], b = pairs.size() > 1 ? pairs[1] : pairs[0];
    const std::string operands = " -rd ina=" + PairText(a) + " -rd inb=" + PairText(b) + " -rd out=1000/0";
    const char *names[] = {"and", "or", "xor", "not"};
    for (int32_t operation : {BOOLEAN_AND, BOOLEAN_XOR, BOOLEAN_NOT}) {
        SCOPED_TRACE(names[operation]);
        LayoutPtr copy(CreateLayoutFromFile(Utf8ToWide(GetParam().path.string())));
        ASSERT_TRUE(RunBoolean(copy.get(), {{{a.first, a.second}, {b.first, b.second}, operation, 1000}}));
        const fs::path ours = dir / "ours.gds";
        ASSERT_TRUE(WriteLayoutToFile(Utf8ToWide(ours.string()), copy.get()));
        EXPECT_EQ(KLayoutJudgesOperation(GetParam().path, ours, std::string("-rd op=") + names[operation] + operands),
                  "differences 0\n");
    }
    {
        SCOPED_TRACE("size " + PairText(a));
        LayoutPtr copy(CreateLayoutFromFile(Utf8ToWide(GetParam().path.string())));
        std::wstring problem;
        ASSERT_TRUE(RunSize(copy.get(), {a.first, a.second}, 50, 50, 2, 1000, &problem));
        const fs::path ours = dir / "ours.gds";
        ASSERT_TRUE(WriteLayoutToFile(Utf8ToWide(ours.string()), copy.get()));
        EXPECT_EQ(KLayoutJudgesOperation(GetParam().path, ours,
                                         "-rd op=size -rd ina=" + PairText(a) + " -rd out=1000/0 -rd dx=50 -rd dy=50 -rd mode=2"),
                  "differences 0\n");
    }
    std::wstring problem;
    LayoutPtr same(CompareLayouts(layout.get(), layout.get(), 8000, &problem));
    ASSERT_NE(same, nullptr);
    for (const Element *element : same->libraries.front()->elements)
        EXPECT_TRUE(element->geometries.empty()) << element->name;
}

INSTANTIATE_TEST_SUITE_P(RealFiles, LayerOperationsRealFiles, ::testing::ValuesIn(RealGdsFiles()),
                         [](const ::testing::TestParamInfo<RealFile> &info) { return info.param.label; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LayerOperationsRealFiles);
