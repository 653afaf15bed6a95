#include "BoundaryBoxes.h"

#include "Layout.h"

#include <unordered_map>

namespace {

bool IsRectangle(const std::vector<Point> &p)
{
    if (p.size() != 5 || p[4].x != p[0].x || p[4].y != p[0].y || p[0].x == p[2].x || p[0].y == p[2].y)
        return false;
    // Either the first side is horizontal and the second vertical, or the
    // other way round; the last two close the same way.
    const bool horizontalFirst = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
    const bool verticalFirst = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
    return horizontalFirst || verticalFirst;
}

} // namespace

size_t ConvertRectanglesToBoxes(Layout *layout)
{
    if (!layout)
        return 0;
    size_t converted = 0;
    for (Library *library : layout->libraries) {
        std::unordered_map<const Geometry *, Geometry *> replaced;
        for (Element *element : library->elements) {
            for (Geometry *&geometry : element->geometries) {
                if (geometry->kind != BOUNDARY || !IsRectangle(geometry->points))
                    continue;
                auto *boundary = static_cast<BoundaryGeometry *>(geometry);
                auto *box = new BoxGeometry;
                box->layer = boundary->layer;
                box->boxType = boundary->dataType;
                box->madeFromBoundary = true;
                box->properties = std::move(boundary->properties);
                box->points = std::move(boundary->points);
                replaced.emplace(boundary, box);
                geometry = box;
                ++converted;
            }
        }
        if (replaced.empty())
            continue;
        for (Layer &layer : library->layers)
            for (Geometry *&listed : layer.geometries)
                if (auto found = replaced.find(listed); found != replaced.end())
                    listed = found->second;
        // Released only now, so that no new record can take an old one's
        // address while the index is still being mended.
        for (const auto &entry : replaced)
            DeleteGeometry(const_cast<Geometry *>(entry.first));
    }
    return converted;
}
