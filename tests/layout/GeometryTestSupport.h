/*
 * Builds layouts in memory or loads them from disk, then measures and checks the polygons a
 * geometric operation leaves. A hand-made layout grows through Builder, which enters each boundary
 * both in its element and in the library's per-layer lists. CheckedArea walks an element's
 * boundaries on one layer and sums their signed areas from Area, so a test can compare the total
 * with UnionArea of the input rectangles. For files on disk, RealGdsFiles supplies the test
 * parameters, and KLayoutFileTest loads one per test and lists its layer and type pairs for the
 * heal request.
 */
#pragma once

// What the tests of the geometric operations share: a builder of small
// layouts, areas computed without any polygon library, the rules every
// result keeps, and a fixture that reads a real file into a folder of its
// own for KLayout to judge. The real files come from
// QUENLO_GDS_TESTDATA_DIR.

#include "KLayoutRun.h"
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace geometry_test {

namespace fs = std::filesystem;

// Each object made here with new goes straight into a list of the layout, and nothing in this
// struct deletes it.
struct Builder {
    LayoutPtr layout = NewLayout();
    Library *library = nullptr;

    Builder()
    {
        library = new Library;
        library->name = "LIB";
        layout->libraries.push_back(library);
    }
    Element *AddElement(const std::string &name)
    {
        auto *element = new Element;
        element->name = name;
        library->elements.push_back(element);
        return element;
    }
    // Takes an open ring and closes it by repeating the first point, so {0,0}, {10,0}, {10,5} is
    // stored as four points. Passing a ring that is already closed would store its first point
    // twice in a row at the end. An empty list stays empty.
    BoundaryGeometry *Add(Element *element, int16_t layer, std::vector<Point> points, int16_t datatype = 0)
    {
        auto *boundary = new BoundaryGeometry;
        boundary->layer = layer;
        boundary->dataType = datatype;
        if (!points.empty())
            points.push_back(points.front());
        boundary->points = std::move(points);
        element->geometries.push_back(boundary);
        Index(boundary);
        return boundary;
    }
    void Rect(Element *element, int16_t layer, int x0, int y0, int x1, int y1)
    {
        Add(element, layer, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    }
    // Files a shape under its layer number alone, whatever its datatype, creating the layer on
    // first use. A test that pushes a path or text into an element itself must call this too, or
    // the layer lists lack the shape.
    void Index(Geometry *geometry)
    {
        for (Layer &layer : library->layers)
            if (layer.number == geometry->layer) {
                layer.geometries.push_back(geometry);
                return;
            }
        library->layers.push_back(Layer{geometry->layer, {}, {geometry}});
    }
    // The child is recorded both by name and by pointer, and marked as referenced. References are
    // not entered in the layer lists.
    SrefGeometry *Place(Element *parent, Element *child, int x, int y, double angle = 0, int16_t strans = 0,
                        double magnification = 1)
    {
        auto *reference = new SrefGeometry;
        reference->structureName = child->name;
        reference->referencedElement = child;
        reference->points = {{x, y}};
        reference->angle = angle;
        reference->strans = strans;
        reference->magnification = magnification;
        parent->geometries.push_back(reference);
        child->isReferenced = true;
        return reference;
    }
};

// Shoelace sum, positive for a counterclockwise ring. The last point must repeat the first, or the
// closing edge is missed. For 0,0 10,0 10,5 0,5 0,0 the terms are 0, 50, 50, 0, giving 50. The
// casts come before the products, which could overflow int.
inline long double Area(const std::vector<Point> &closed)
{
    long double area = 0;
    for (size_t i = 0; i + 1 < closed.size(); ++i)
        area += (long double)closed[i].x * closed[i + 1].y - (long double)closed[i + 1].x * closed[i].y;
    return area / 2;
}

// The area covered by axis-parallel rectangles, by compressing coordinates:
// independent of any polygon library.
inline long double UnionArea(const std::vector<std::array<int, 4>> &rects)
{
    // The distinct edges form a grid in which a rectangle covers a cell wholly or not at all.
    // Rectangles 0,0,10,10 and 5,0,15,10 give columns 0, 5, 10, 15 and three cells of 50, so 150.
    // Each rectangle needs its lower corner first.
    std::set<int> xs, ys;
    for (const auto &r : rects) {
        xs.insert(r[0]), xs.insert(r[2]);
        ys.insert(r[1]), ys.insert(r[3]);
    }
    const std::vector<int> X(xs.begin(), xs.end()), Y(ys.begin(), ys.end());
    long double area = 0;
    for (size_t i = 0; i + 1 < X.size(); ++i)
        for (size_t j = 0; j + 1 < Y.size(); ++j)
            for (const auto &r : rects)
                if (r[0] <= X[i] && X[i + 1] <= r[2] && r[1] <= Y[j] && Y[j + 1] <= r[3]) {
                    area += (long double)(X[i + 1] - X[i]) * (Y[j + 1] - Y[j]);
                    // One covering rectangle is enough; going on would count overlaps twice.
                    break;
                }
    return area;
}

// What a result must be: each boundary closed, at most `maxPoints` points
// besides the closing one, no repeated points, no point in the middle of a
// straight run; returns the total area, or -1 with a failure.
inline long double CheckedArea(const Element &element, int16_t layer, size_t maxPoints = 8000)
{
    long double total = 0;
    for (const Geometry *geometry : element.geometries) {
        if (geometry->layer != layer)
            continue;
        EXPECT_EQ(geometry->kind, BOUNDARY);
        const std::vector<Point> &p = geometry->points;
        EXPECT_GE(p.size(), 4u);
        EXPECT_TRUE(p.front().x == p.back().x && p.front().y == p.back().y) << "not closed";
        EXPECT_LE(p.size() - 1, maxPoints);
        const size_t n = p.size() - 1;
        for (size_t i = 0; i < n; ++i) {
            // Indices wrap over the n distinct points, so the corner at the closing point is
            // checked as well.
            const Point &a = p[(i + n - 1) % n], &b = p[i], &c = p[(i + 1) % n];
            EXPECT_FALSE(a.x == b.x && a.y == b.y) << "repeated point";
            // Zero cross means the three points lie on one line, and a positive dot that the run
            // goes on the same way. For 0,0 5,0 10,0 cross is 0 and dot 25, so the middle point is
            // reported.
            const long double cross = (long double)(b.x - a.x) * (c.y - b.y) - (long double)(b.y - a.y) * (c.x - b.x);
            const long double dot = (long double)(b.x - a.x) * (c.x - b.x) + (long double)(b.y - a.y) * (c.y - b.y);
            EXPECT_FALSE(cross == 0 && dot > 0) << "collinear point " << b.x << "," << b.y;
        }
        const long double area = Area(p);
        EXPECT_GT(area, 0) << "a boundary runs clockwise or has no area";
        total += area;
    }
    return total;
}

struct RealFile {
    std::string label;
    fs::path path;
};

// A folder that cannot be opened yields an empty list instead of an exception, and so no
// parameterized tests.
inline std::vector<RealFile> RealGdsFiles()
{
    std::vector<RealFile> files;
    const fs::path folder(QUENLO_GDS_TESTDATA_DIR);
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".gds") {
            std::string label = entry.path().stem().string();
            // The label becomes part of a gtest name, which takes only letters, digits and
            // underscores: "a-b.v2" turns into "a_b_v2". Labels must also be unique, so stems may
            // not differ in punctuation alone.
            std::replace_if(label.begin(), label.end(), [](char c) { return !std::isalnum((unsigned char)c); }, '_');
            files.push_back({label, entry.path()});
        }
    // Directory order is unspecified; sorting keeps the test order stable.
    std::sort(files.begin(), files.end(), [](const RealFile &a, const RealFile &b) { return a.label < b.label; });
    return files;
}

class KLayoutFileTest : public ::testing::TestWithParam<RealFile> {
protected:
    void SetUp() override
    {
        if (!HaveKLayout())
            GTEST_SKIP() << "klayout is not installed";
        // One folder per test and process: ctest runs them side by side.
        std::string name = "quenlo-geometry-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())
                         + "-" + std::to_string(::getpid());
        // Names of parameterized tests contain a slash, which would otherwise make a nested
        // folder.
        std::replace(name.begin(), name.end(), '/', '-');
        dir = fs::temp_directory_path() / name;
        fs::create_directories(dir);
        layout.reset(CreateLayoutFromFile(Utf8ToWide(GetParam().path.string())));
        ASSERT_NE(layout, nullptr);
    }
    // Runs after a skipped SetUp too, when dir is still empty and there is nothing to remove.
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(dir, error);
    }
    // Returns layer and type alternating, so shapes on 1/0, 1/0 and 2/5 give 1, 0, 2, 5, and the
    // pair count is half the size. The set drops duplicates and sorts. Only the first library is
    // read, and it must exist.
    std::vector<int16_t> AllPairs() const
    {
        std::set<std::pair<int, int>> pairs;
        for (const Element *element : layout->libraries.front()->elements)
            for (const Geometry *geometry : element->geometries)
                if (geometry->kind == BOUNDARY || geometry->kind == PATH || geometry->kind == BOX)
                    pairs.emplace(geometry->layer, geometry->kind == BOUNDARY ? static_cast<const BoundaryGeometry *>(geometry)->dataType
                                                   : geometry->kind == PATH ? static_cast<const PathGeometry *>(geometry)->dataType
                                                                            : static_cast<const BoxGeometry *>(geometry)->boxType);
        std::vector<int16_t> flat;
        for (const auto &pair : pairs)
            flat.push_back(int16_t(pair.first)), flat.push_back(int16_t(pair.second));
        return flat;
    }
    fs::path dir;
    LayoutPtr layout;
};


} // namespace geometry_test
