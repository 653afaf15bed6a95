// The geometric operations of the layout library (HealLayout and
// FlattenLayout): merged results against an area computed independently,
// the rules every result keeps (closed, simple, no repeated or collinear
// points, at most the maximum of points), the cases where engines differ,
// and, on the real files, KLayout's merge and flatten of the same input.

#include "GdsWriter.h"
#include "GeometryTestSupport.h"
#include "KLayoutRun.h"
#include "LayoutTestSupport.h"
#include "PlacedShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

extern "C" bool HealLayout(Layout *layout, const HealRequest *request, HealPairReport *reports, std::wstring *problem);
extern "C" bool FlattenLayout(Layout *layout, const FlattenRequest *request, std::wstring *problem);
extern "C" bool WriteLayoutToFile(std::wstring fileName, Layout *layout);
extern "C" bool CutLayout(Layout *layout, int32_t maxPoints, uint64_t *cut, std::wstring *problem);

namespace {

using namespace geometry_test;

namespace fs = std::filesystem;

HealPairReport HealFlat(Layout *layout, std::vector<int16_t> pairs, int maxPoints = 8000, int flat = 1)
{
    HealRequest request;
    request.pairs = pairs.data();
    request.pairCount = pairs.size() / 2;
    request.flat = flat;
    request.maxPoints = maxPoints;
    std::vector<HealPairReport> reports(request.pairCount);
    std::wstring problem;
    EXPECT_TRUE(HealLayout(layout, &request, reports.data(), &problem));
    return reports.empty() ? HealPairReport{} : reports.front();
}

} // namespace

// Overlapping rectangles running either way merge into polygons that do
// not overlap, with the area of their union (computed without the engine).
TEST(Heal, MergesRectanglesOfEitherOrientationToTheirUnion)
{
    Builder b;
    Element *top = b.AddElement("TOP");
    std::vector<std::array<int, 4>> rects;
    unsigned seed = 7;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int x = int(seed >> 8) % 2000, y = int(seed >> 4) % 2000;
        const int w = 1 + int(seed >> 20) % 300, h = 1 + int(seed >> 12) % 300;
        rects.push_back({x, y, x + w, y + h});
        if (i % 2)
            b.Add(top, 1, {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}); // clockwise
        else
            b.Rect(top, 1, x, y, x + w, y + h);
    }
    const HealPairReport report = HealFlat(b.layout.get(), {1, 0});
    EXPECT_EQ(report.shapesIn, 400u);
    EXPECT_EQ(CheckedArea(*top, 1), UnionArea(rects));
    EXPECT_EQ(report.polygonsOut, std::count_if(top->geometries.begin(), top->geometries.end(),
                                                [](const Geometry *g) { return g->layer == 1; }));
}

// Where engines differ, pinned down: what each case leaves, as area and
// boundaries.
TEST(Heal, CasesWhereEnginesDiffer)
{
    struct Case {
        const char *what;
        std::vector<std::vector<Point>> rings;
        long double area;
        size_t polygons;
    };
    const std::vector<Case> cases = {
        {"a self-crossing boundary fills both lobes", {{{0, 0}, {100, 100}, {100, 0}, {0, 100}}}, 5000, 2},
        {"a Manhattan figure eight fills both loops",
         {{{0, 0}, {20, 0}, {20, 20}, {10, 20}, {10, -10}, {0, -10}}}, 200 + 100, 2},
        {"a boundary without area goes", {{{0, 0}, {100, 0}, {50, 0}}}, 0, 0},
        {"a spike is cut off", {{{0, 0}, {10, 0}, {10, 5}, {30, 5}, {10, 5}, {10, 10}, {0, 10}}}, 100, 1},
        {"a frame's hole is joined to its outline by a cut",
         {{{0, 0}, {30, 0}, {30, 10}, {0, 10}}, {{0, 20}, {30, 20}, {30, 30}, {0, 30}}, {{0, 10}, {10, 10}, {10, 20}, {0, 20}},
          {{20, 10}, {30, 10}, {30, 20}, {20, 20}}},
         800, 1},
        {"a slanted hole keeps its points",
         {{{0, 0}, {1000, 0}, {0, 1000}, {0, 100}, {100, 100}, {103, 500}, {500, 103}, {100, 100}, {0, 100}}},
         500000 - 79995.5L, 1},
        {"squares touching at a corner", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}}, 200, 2},
        {"45-degree shapes merge", {{{0, 0}, {20, 0}, {20, 20}}, {{0, 0}, {20, 20}, {0, 20}}}, 400, 1},
        {"coordinates at the ends of the range",
         {{{2147483000, 0}, {2147483646, 0}, {2147483646, 100}, {2147483000, 100}},
          {{-2147483646, 0}, {-2147483000, 0}, {-2147483000, 100}, {-2147483646, 100}}},
         2 * 646.0L * 100, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Builder b;
        Element *top = b.AddElement("TOP");
        for (const auto &ring : c.rings)
            b.Add(top, 3, ring);
        const HealPairReport report = HealFlat(b.layout.get(), {3, 0});
        EXPECT_EQ(CheckedArea(*top, 3), c.area);
        EXPECT_EQ(report.polygonsOut, c.polygons);
    }
}

// A result over the maximum of points is cut into pieces under it that
// cover the same area.
TEST(Heal, LargeResultsAreCutUnderTheMaximumOfPoints)
{
    Builder b;
    Element *top = b.AddElement("TOP");
    // A comb: one polygon of 4 x 2,500 + 4 points.
    std::vector<std::array<int, 4>> rects{{0, 0, 50000, 10}};
    for (int i = 0; i < 2500; ++i)
        rects.push_back({i * 20, 0, i * 20 + 10, 100});
    for (const auto &r : rects)
        b.Rect(top, 5, r[0], r[1], r[2], r[3]);
    const HealPairReport report = HealFlat(b.layout.get(), {5, 0}, 1000);
    EXPECT_GT(report.polygonsOut, 10u);
    EXPECT_EQ(CheckedArea(*top, 5, 1000), UnionArea(rects));
}

// For writers: a boundary over the maximum becomes pieces under it over
// the same area, with its properties; a long path becomes consecutive
// paths joined at shared points; shapes under the maximum stay as they are.
TEST(Cut, BoundariesAndPathsOverTheMaximumOfPoints)
{
    Builder b;
    Element *top = b.AddElement("TOP");
    std::vector<Point> comb{{0, 0}};
    for (int i = 0; i < 2500; ++i) {
        comb.push_back({i * 20, 100});
        comb.push_back({i * 20 + 10, 100});
        comb.push_back({i * 20 + 10, 10});
        comb.push_back({i * 20 + 20, 10});
    }
    comb.push_back({50000, 0});
    BoundaryGeometry *big = b.Add(top, 4, comb);
    big->properties = {{1, "net"}};
    const long double area = std::abs(Area(big->points)); // the comb runs clockwise
    b.Rect(top, 4, 0, -50, 10, -40);
    auto *path = new PathGeometry;
    path->layer = 6;
    path->width = 4;
    path->pathType = 2;
    for (int i = 0; i < 2600; ++i)
        path->points.push_back({i * 10, (i % 2) * 10});
    top->geometries.push_back(path);
    b.Index(path);

    uint64_t cut = 0;
    std::wstring problem;
    ASSERT_TRUE(CutLayout(b.layout.get(), 1000, &cut, &problem));
    EXPECT_EQ(cut, 2u);
    EXPECT_EQ(CheckedArea(*top, 4, 1000), area + 100);
    std::vector<const PathGeometry *> paths;
    for (const Geometry *geometry : top->geometries) {
        if (geometry->kind == BOUNDARY && geometry->points.size() > 5) {
            EXPECT_EQ(geometry->properties.size(), 1u);
        }
        if (geometry->kind == PATH)
            paths.push_back(static_cast<const PathGeometry *>(geometry));
    }
    ASSERT_EQ(paths.size(), 3u);
    size_t points = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_LE(paths[i]->points.size(), 1000u);
        points += paths[i]->points.size();
        if (i > 0) {
            EXPECT_EQ(paths[i]->points.front().x, paths[i - 1]->points.back().x);
            EXPECT_EQ(paths[i - 1]->endExtension, 0);
        }
    }
    EXPECT_EQ(points, 2600u + 2u);
    EXPECT_EQ(paths.front()->beginExtension, 2);
    EXPECT_EQ(paths.back()->endExtension, 2);
}

// Flat: the shapes of placed cells (turned, mirrored, magnified) merge into
// the top cell and leave the cells below; per cell: each on its own.
TEST(Heal, FlatTakesPlacedShapesIntoTheTopCellPerCellKeepsThemApart)
{
    for (int flat : {1, 0}) {
        SCOPED_TRACE(flat ? "flat" : "per cell");
        Builder b;
        Element *top = b.AddElement("TOP");
        Element *leaf = b.AddElement("LEAF");
        b.Rect(leaf, 1, 0, 0, 10, 20);
        b.Rect(leaf, 1, 5, 0, 15, 20);
        b.Rect(top, 1, 0, 0, 10, 10);
        b.Place(top, leaf, 100, 0, 90);
        b.Place(top, leaf, 0, 100, 0, int16_t(0x8000), 2);
        const HealPairReport report = HealFlat(b.layout.get(), {1, 0}, 8000, flat);
        if (flat) {
            EXPECT_EQ(report.shapesIn, 5u);
            EXPECT_EQ(CheckedArea(*top, 1), 100 + 300 + 4 * 300);
            EXPECT_EQ(CheckedArea(*leaf, 1), 0);
        } else {
            EXPECT_EQ(report.shapesIn, 3u);
            EXPECT_EQ(CheckedArea(*top, 1), 100);
            EXPECT_EQ(CheckedArea(*leaf, 1), 300);
        }
        EXPECT_EQ(b.library->layers.size(), 1u);
    }
}

// Flatten: the top cell gets what its references place (texts too), the
// cells below go; to a depth, deeper references stay, moved.
TEST(Flatten, PlacesEverythingOrToADepth)
{
    for (int depth : {-1, 1}) {
        SCOPED_TRACE(depth);
        Builder b;
        Element *top = b.AddElement("TOP");
        Element *mid = b.AddElement("MID");
        Element *leaf = b.AddElement("LEAF");
        b.Rect(leaf, 2, 0, 0, 10, 5);
        auto *text = new TextGeometry;
        text->layer = 2;
        text->text = "pin";
        text->points = {{1, 1}};
        leaf->geometries.push_back(text);
        b.Index(text);
        b.Place(mid, leaf, 0, 0, 90);
        b.Place(top, mid, 100, 0);
        b.Place(top, mid, 200, 0, 0, int16_t(0x8000));
        const std::map<int16_t, placed::LayerExtent> before = placed::PlacedShapesPerLayer(*b.layout);
        FlattenRequest request;
        request.depth = depth;
        std::wstring problem;
        ASSERT_TRUE(FlattenLayout(b.layout.get(), &request, &problem));
        EXPECT_EQ(placed::PlacedShapesPerLayer(*b.layout).at(2).shapes, before.at(2).shapes);
        EXPECT_EQ(placed::PlacedShapesPerLayer(*b.layout).at(2).minX, before.at(2).minX);
        EXPECT_EQ(placed::PlacedShapesPerLayer(*b.layout).at(2).maxY, before.at(2).maxY);
        if (depth < 0) {
            ASSERT_EQ(b.library->elements.size(), 1u);
            EXPECT_EQ(top->geometries.size(), 4u);
        } else {
            EXPECT_EQ(b.library->elements.size(), 2u); // MID went, LEAF is placed by TOP now
            EXPECT_EQ(top->geometries.size(), 2u);
        }
    }
}

namespace {

std::string KLayoutJudges(const fs::path &original, const fs::path &ours, const char *mode)
{
    return KLayoutSays("klayout -b -r '" QUENLO_KLAYOUT_GEOMETRY_SCRIPT "' -rd a='" + original.string() + "' -rd b='"
                       + ours.string() + "' -rd mode=" + mode);
}

using GeometryKLayout = KLayoutFileTest;

} // namespace

// Every layer of every real file merged flat equals KLayout's merge of it.
TEST_P(GeometryKLayout, HealMergesAsKLayoutMerges)
{
    const std::vector<int16_t> pairs = AllPairs();
    HealRequest request;
    request.pairs = pairs.data();
    request.pairCount = pairs.size() / 2;
    request.flat = 1;
    std::vector<HealPairReport> reports(request.pairCount);
    std::wstring problem;
    ASSERT_TRUE(HealLayout(layout.get(), &request, reports.data(), &problem));
    const fs::path out = dir / "healed.gds";
    ASSERT_TRUE(WriteLayoutToFile(Utf8ToWide(out.string()), layout.get()));
    EXPECT_EQ(KLayoutJudges(GetParam().path, out, "merge"), "differences 0\n");
}

// Flattened, every layer of every real file has KLayout's flattened shapes.
TEST_P(GeometryKLayout, FlattenPlacesAsKLayoutFlattens)
{
    FlattenRequest request;
    std::wstring problem;
    ASSERT_TRUE(FlattenLayout(layout.get(), &request, &problem));
    const fs::path out = dir / "flat.gds";
    ASSERT_TRUE(WriteLayoutToFile(Utf8ToWide(out.string()), layout.get()));
    EXPECT_EQ(KLayoutJudges(GetParam().path, out, "flatten"), "differences 0\n");
}

// Shapes where engines differ, in one generated file, judged by KLayout:
// bow-ties and a Manhattan figure eight, a boundary of no area, squares
// touching at a corner, 45-degree and slanted overlaps, a star of 8,000
// points, a comb of 100,000, a hole made of crossings; healed flat, and then cut at 1,000 points as Export cuts, each
// against KLayout's merge of the original (the cut of slanted edges within
// rounding).
TEST(GeometryKLayoutGenerated, CasesWhereEnginesDifferMergeAsKLayoutMerges)
{
    if (!HaveKLayout())
        GTEST_SKIP() << "klayout is not installed";
    const fs::path dir = fs::temp_directory_path() / ("quenlo-geometry-generated-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    gdsw::GdsWriter gds;
    gds.Header().BeginLibrary("LIB");
    gds.BeginStructure("TOP");
    for (int i = 0; i < 20; ++i) {
        const int x = i * 300;
        gds.Boundary(1, {{x, 0}, {x + 200, 200}, {x + 200, 0}, {x, 200}, {x, 0}});                       // bow-tie
        gds.Boundary(1, {{x, 400}, {x + 40, 400}, {x + 40, 440}, {x + 20, 440}, {x + 20, 380}, {x, 380}, {x, 400}});
        gds.Boundary(1, {{x, 600}, {x + 100, 600}, {x + 50, 600}, {x, 600}});                            // no area
        gds.Boundary(1, {{x, 800}, {x + 50, 800}, {x + 50, 850}, {x, 850}, {x, 800}});
        gds.Boundary(1, {{x + 50, 850}, {x + 100, 850}, {x + 100, 900}, {x + 50, 900}, {x + 50, 850}});  // corner
        gds.Boundary(1, {{x, 1000}, {x + 100, 1000}, {x + 100, 1100}, {x, 1000}});                      // 45 degrees
        gds.Boundary(1, {{x + 30, 1000}, {x + 130, 1000}, {x + 30, 1100}, {x + 30, 1000}});
        gds.Boundary(1, {{x, 1200}, {x + 170, 1230}, {x + 60, 1310}, {x, 1200}});                       // any angle
        gds.Boundary(1, {{x + 20, 1290}, {x + 120, 1190}, {x + 150, 1320}, {x + 20, 1290}});
    }
    std::vector<gdsw::Pt> star;
    for (int k = 0; k < 8000; ++k) {
        const double angle = 2 * M_PI * k / 8000, radius = k % 2 ? 3000 : 2600;
        star.push_back({int32_t(10000 + std::lround(radius * std::cos(angle))), int32_t(5000 + std::lround(radius * std::sin(angle)))});
    }
    star.push_back(star.front());
    gds.Boundary(1, star);
    // A polygon of 100,000 points, a comb whose teeth slant, beside it.
    std::vector<gdsw::Pt> comb;
    for (int k = 0; k < 25000; ++k) {
        const int x = 20000 + 5 * k;
        comb.push_back({x, 0});
        comb.push_back({x + 1, 700 + (k % 7) * 10});
        comb.push_back({x + 3, 700 + (k % 5) * 10});
        comb.push_back({x + 4, 0});
    }
    comb.push_back({20000 + 5 * 25000, -50});
    comb.push_back({20000, -50});
    comb.push_back(comb.front());
    gds.Boundary(1, comb);
    // Slanted triangles whose union holds a hole made of crossing points
    // (from the generated 200 k polygons): the engine's own joining of the
    // hole moved one of its vertices by more than a unit.
    const std::vector<std::vector<gdsw::Pt>> crossing{
        {{1903619, 686019}, {1900120, 687215}, {1905208, 688551}},
        {{1907028, 692458}, {1907506, 695612}, {1911033, 695406}, {1909204, 693932}},
        {{1905634, 690717}, {1902011, 692646}, {1906010, 694285}},
        {{1901673, 689603}, {1899990, 689693}, {1903108, 690306}},
        {{1905786, 687741}, {1904118, 689483}, {1906984, 689057}},
        {{1901548, 687076}, {1897991, 687139}, {1899384, 689942}, {1900692, 688633}},
        {{1902940, 687796}, {1898846, 690029}, {1903354, 691625}},
        {{1907116, 681182}, {1904434, 681802}, {1906620, 683271}}};
    for (std::vector<gdsw::Pt> ring : crossing) {
        ring.push_back(ring.front());
        gds.Boundary(1, ring);
    }
    gds.EndStructure();
    gds.EndLibrary();
    const fs::path original = dir / "generated.gds";
    {
        std::ofstream out(original, std::ios::binary);
        out.write(reinterpret_cast<const char *>(gds.Data().data()), std::streamsize(gds.Size()));
    }
    LayoutPtr layout(CreateLayoutFromFile(Utf8ToWide(original.string())));
    ASSERT_NE(layout, nullptr);
    ASSERT_FALSE(layout->libraries.empty());
    HealFlat(layout.get(), {1, 0});
    const fs::path healed = dir / "healed.gds";
    ASSERT_TRUE(WriteLayoutToFile(Utf8ToWide(healed.string()), layout.get()));
    EXPECT_EQ(KLayoutJudges(original, healed, "merge"), "differences 0\n");

    uint64_t cut = 0;
    std::wstring problem;
    ASSERT_TRUE(CutLayout(layout.get(), 1000, &cut, &problem));
    EXPECT_GE(cut, 1u);
    const fs::path written = dir / "cut.gds";
    ASSERT_TRUE(WriteLayoutToFile(Utf8ToWide(written.string()), layout.get()));
    // A slanted edge crosses a cut between grid points: both pieces round
    // the crossing alike, so they tile, within a unit of the original.
    EXPECT_EQ(KLayoutJudges(original, written, "merge"), "differences 0\n");
    std::error_code error;
    fs::remove_all(dir, error);
}

INSTANTIATE_TEST_SUITE_P(RealFiles, GeometryKLayout, ::testing::ValuesIn(RealGdsFiles()),
                         [](const ::testing::TestParamInfo<RealFile> &info) { return info.param.label; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GeometryKLayout);
