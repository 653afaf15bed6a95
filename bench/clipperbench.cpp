// clipperbench FILE OUT [TILES] : the other candidate for shapes at any
// angle, measured as bench/geombench.sh measures ours: reads FILE with the
// layout library, merges layer 1/0 of its top cell with Clipper 6.4.2
// (libpolyclipping, non-zero rule) cut into TILES x TILES tiles (default 16;
// 1: whole), and writes the result as boundaries to OUT. Prints "merge=MS
// polygons=N area=A" on standard error (holes counted negative). Holes are
// written as Clipper gives them, apart from their outlines, which a GDSII
// reader takes as filled: OUT shows where pieces lie, its area is not the
// result's.

#include "Layout.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

extern "C" Layout *CreateLayoutFromFile(std::wstring fileName);
extern "C" bool WriteLayoutToFile(std::wstring fileName, Layout *layout);

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: clipperbench FILE OUT [TILES]\n");
        return 2;
    }
    const std::string in = argv[1], out = argv[2];
    const int tiles = argc > 3 ? std::max(1, std::atoi(argv[3])) : 16;
    Layout *layout = CreateLayoutFromFile(std::wstring(in.begin(), in.end()));
    if (!layout || layout->libraries.empty())
        return 1;
    Element *top = nullptr;
    for (Element *element : layout->libraries.front()->elements)
        if (!element->isReferenced)
            top = element;
    ClipperLib::Paths paths;
    long long minX = LLONG_MAX, minY = LLONG_MAX, maxX = LLONG_MIN, maxY = LLONG_MIN;
    for (const Geometry *geometry : top->geometries) {
        if (geometry->kind != BOUNDARY || geometry->layer != 1)
            continue;
        ClipperLib::Path path;
        for (const Point &p : geometry->points) {
            path.push_back({p.x, p.y});
            minX = std::min<long long>(minX, p.x), maxX = std::max<long long>(maxX, p.x);
            minY = std::min<long long>(minY, p.y), maxY = std::max<long long>(maxY, p.y);
        }
        paths.push_back(std::move(path));
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    ClipperLib::Paths result;
    const long long w = (maxX - minX) / tiles + 1, h = (maxY - minY) / tiles + 1;
    std::vector<ClipperLib::IntRect> bounds;
    for (const ClipperLib::Path &path : paths) {
        ClipperLib::IntRect r{LLONG_MAX, LLONG_MAX, LLONG_MIN, LLONG_MIN};
        for (const ClipperLib::IntPoint &p : path)
            r.left = std::min(r.left, p.X), r.right = std::max(r.right, p.X), r.top = std::min(r.top, p.Y),
            r.bottom = std::max(r.bottom, p.Y);
        bounds.push_back(r);
    }
    for (int tx = 0; tx < tiles; ++tx)
        for (int ty = 0; ty < tiles; ++ty) {
            const long long x0 = minX + tx * w, y0 = minY + ty * h, x1 = x0 + w, y1 = y0 + h;
            // Merged inside the tile: the subjects' union, cut to the tile.
            ClipperLib::Paths merged;
            ClipperLib::Clipper unite;
            for (size_t i = 0; i < paths.size(); ++i)
                if (bounds[i].right >= x0 && bounds[i].left <= x1 && bounds[i].bottom >= y0 && bounds[i].top <= y1)
                    unite.AddPath(paths[i], ClipperLib::ptSubject, true);
            unite.Execute(ClipperLib::ctUnion, merged, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            ClipperLib::Clipper cut;
            cut.AddPaths(merged, ClipperLib::ptSubject, true);
            cut.AddPath({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, ClipperLib::ptClip, true);
            ClipperLib::Paths piece;
            cut.Execute(ClipperLib::ctIntersection, piece, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            result.insert(result.end(), piece.begin(), piece.end());
        }
    const long long ms = (long long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The result replaces layer 1/0 of the top cell: outlines counter-
    // clockwise, holes clockwise, which KLayout's region takes as such.
    top->geometries.erase(std::remove_if(top->geometries.begin(), top->geometries.end(),
                                         [](Geometry *g) {
                                             if (g->kind != BOUNDARY || g->layer != 1)
                                                 return false;
                                             DeleteGeometry(g);
                                             return true;
                                         }),
                          top->geometries.end());
    for (const ClipperLib::Path &path : result) {
        auto *boundary = new BoundaryGeometry;
        boundary->layer = 1;
        for (const ClipperLib::IntPoint &p : path)
            boundary->points.push_back({int(p.X), int(p.Y)});
        boundary->points.push_back(boundary->points.front());
        top->geometries.push_back(boundary);
    }
    for (Layer &layer : layout->libraries.front()->layers)
        layer.geometries.clear();
    WriteLayoutToFile(std::wstring(out.begin(), out.end()), layout);
    double area = 0;
    for (const ClipperLib::Path &path : result)
        area += ClipperLib::Area(path); // holes count negative
    std::fprintf(stderr, "merge=%lld polygons=%zu area=%.0f\n", ms, result.size(), area);
    return 0;
}
