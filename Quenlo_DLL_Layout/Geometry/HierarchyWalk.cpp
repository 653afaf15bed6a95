/*
 * Finds, builds and deletes shapes by layer/datatype pair in the layout model. PairsOf makes the
 * set that the other functions filter by; FlatRingsOf gathers outlines through the hierarchy with
 * Walk, while OwnRingsOf stays within one cell and its own coordinates.
 */
#include "HierarchyWalk.h"

#include "GeometryDatatype.h"
#include "ShapeOutline.h"

namespace geometry {

Pair PairOf(const Geometry &geometry)
{
    return {geometry.layer, DatatypeOf(&geometry)};
}

bool IsReference(const Geometry &geometry)
{
    return geometry.kind == SREF || geometry.kind == AREF;
}

std::set<Pair> PairsOf(const int16_t *pairs, size_t count)
{
    // `pairs` holds two numbers per pair: 1, 0, 5, 2 with a count of 2 gives (1, 0) and (5, 2).
    // Null gives an empty set, and duplicates collapse.
    std::set<Pair> set;
    for (size_t i = 0; pairs && i < count; ++i)
        set.emplace(pairs[2 * i], pairs[2 * i + 1]);
    return set;
}

std::vector<Element *> TopElements(const Library &library)
{
    std::vector<Element *> tops;
    // The flag is read as it stands, not worked out from the references, so it must be current.
    for (Element *element : library.elements)
        if (!element->isReferenced && !IsContextCell(*element))
            tops.push_back(element);
    return tops;
}

std::vector<Ring> FlatRingsOf(const Element &top, const std::set<Pair> &pairs)
{
    std::vector<Ring> rings;
    std::vector<const Element *> path;
    Ring ring;
    auto visit = [&](const Element *element, const Placement &placement) {
        for (const Geometry *geometry : element->geometries)
            if (HasOutline(*geometry) && pairs.count(PairOf(*geometry)) && OutlineOf(*geometry, placement, &ring))
                rings.push_back(ring);
    };
    // Starts with the default placement at `top`; a cell placed three times adds its outlines
    // three times, each where that placement puts it.
    Walk(&top, Placement(), path, visit);
    return rings;
}

std::vector<Ring> OwnRingsOf(const Element &element, const std::set<Pair> &pairs)
{
    std::vector<Ring> rings;
    Ring ring;
    for (const Geometry *geometry : element.geometries)
        if (HasOutline(*geometry) && pairs.count(PairOf(*geometry)) && OutlineOf(*geometry, Placement(), &ring))
            rings.push_back(ring);
    return rings;
}

// The caller owns the returned geometry. The ring must not be empty, since its first point is
// repeated at the end to close the boundary: four corners become five points.
BoundaryGeometry *BoundaryOf(Ring ring, const Pair &pair)
{
    auto *boundary = new BoundaryGeometry;
    boundary->layer = int16_t(pair.first);
    boundary->dataType = int16_t(pair.second);
    ring.push_back(ring.front());
    boundary->points = std::move(ring);
    return boundary;
}

void RemoveShapes(Element &element, const std::set<Pair> &pairs)
{
    auto &geometries = element.geometries;
    geometries.erase(std::remove_if(geometries.begin(), geometries.end(),
                                    [&](Geometry *geometry) {
                                        if (!HasOutline(*geometry) || !pairs.count(PairOf(*geometry)))
                                            return false;
                                        // Deleting inside the predicate works because remove_if
                                        // applies it exactly once to each element; erase then
                                        // drops the leftover tail, so no released pointer stays in
                                        // the list.
                                        DeleteGeometry(geometry);
                                        return true;
                                    }),
                     geometries.end());
}

} // namespace geometry
