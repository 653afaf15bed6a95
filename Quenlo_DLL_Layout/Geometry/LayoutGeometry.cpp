/*
 * Heals, cuts and flattens the shapes of a layout in place, and restores the data derived from
 * them. Heal turns shapes into rings, passes them through Process and puts them back as
 * boundaries; Cut splits shapes with too many points; Flatten copies placed shapes up into the top
 * cells through Expand or a hierarchy walk. Elements own their geometries by raw pointer, while
 * the layer index merely lists them, so it has to be rebuilt after shapes are freed or replaced.
 * The referenced flags come before the boxes, because the library's box is taken from unreferenced
 * elements.
 */
#include "LayoutGeometry.h"

#include "GeometryDatatype.h"
#include "HierarchyWalk.h"
#include "Layout.h"
#include "Placement.h"
#include "PolygonEngine.h"
#include "ShapeOutline.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace geometry {

namespace {

// Rounds to the nearest multiple of `grid`, halves away from zero: with a grid of 10, 24 becomes
// 20, 25 becomes 30 and -25 becomes -30. The early return also keeps a grid of zero out of the
// division.
void Snap(Ring &ring, int grid)
{
    if (grid <= 1)
        return;
    for (Point &p : ring) {
        p.x = int(std::llround(double(p.x) / grid) * grid);
        p.y = int(std::llround(double(p.y) / grid) * grid);
    }
}

// The rings of one pair as the request wants them.
std::vector<Ring> Process(std::vector<Ring> rings, const HealRequest &request)
{
    // Snapping comes first, so that merging and tidying see the moved points and can deal with
    // edges that now coincide.
    for (Ring &ring : rings)
        Snap(ring, request.snapGrid);
    MergeOptions options;
    options.maxPoints = request.maxPoints > 0 ? size_t(request.maxPoints) : 8000;
    options.fillEveryLobe = request.repair != 0;
    // Merging takes the rings together, so touching shapes can become one; it takes precedence
    // over the ring-by-ring handling below.
    if (request.merge)
        return Merge(std::move(rings), options);
    std::vector<Ring> out;
    for (Ring &ring : rings) {
        if (request.repair) {
            // Each ring is merged by itself, which repairs it without joining it to its
            // neighbours. One ring may give several pieces.
            for (Ring &piece : Merge({ring}, options))
                out.push_back(std::move(piece));
        } else {
            Tidy(ring);
            // Snapping and tidying can collapse a small shape to a line or a point; fewer than
            // three points enclose nothing, so it is dropped.
            if (ring.size() >= 3)
                out.push_back(std::move(ring));
        }
    }
    return out;
}

// A copy of `geometry` moved by `placement` (not a reference).
Geometry *PlacedCopy(const Geometry &geometry, const Placement &placement)
{
    // True for turns by multiples of 90 degrees, mirrored or not: at 90 degrees a and d are 0, at
    // 180 b and c are. Comparing with zero exactly works because right angles get exact sines and
    // cosines.
    const bool keepsAxes = (placement.b == 0 && placement.c == 0) || (placement.a == 0 && placement.d == 0);
    // Limits a coordinate to the int range less one at either end, so that a far placement pins
    // the point to the edge instead of wrapping around to the other side.
    const auto map = [&](std::vector<Point> &points) {
        for (Point &p : points)
            p = Point{int(std::max<int64_t>(INT_MIN + 1, std::min<int64_t>(INT_MAX - 1, placement.X(p.x, p.y)))),
                      int(std::max<int64_t>(INT_MIN + 1, std::min<int64_t>(INT_MAX - 1, placement.Y(p.x, p.y))))};
    };
    switch (geometry.kind) {
    case BOUNDARY: {
        auto *copy = new BoundaryGeometry(static_cast<const BoundaryGeometry &>(geometry));
        map(copy->points);
        return copy;
    }
    case PATH: {
        auto *copy = new PathGeometry(static_cast<const PathGeometry &>(geometry));
        map(copy->points);
        // Turning and mirroring act on the points alone, but the width and both extensions are
        // lengths and must grow with the magnification: a width of 100 placed at 1.5 becomes 150.
        copy->width = int32_t(std::llround(copy->width * placement.magnification));
        copy->beginExtension = int32_t(std::llround(copy->beginExtension * placement.magnification));
        copy->endExtension = int32_t(std::llround(copy->endExtension * placement.magnification));
        return copy;
    }
    case BOX: {
        const auto &box = static_cast<const BoxGeometry &>(geometry);
        Ring ring;
        OutlineOf(box, placement, &ring);
        if (keepsAxes) {
            auto *copy = new BoxGeometry(box);
            // The first point is repeated to close the ring, as the stored point list expects.
            ring.push_back(ring.front());
            copy->points = ring;
            return copy;
        }
        // Turned by other than right angles: no longer a box.
        auto *boundary = new BoundaryGeometry;
        boundary->layer = box.layer;
        // The box type takes the place of the datatype, so the shape stays on the same layer and
        // type numbers.
        boundary->dataType = box.boxType;
        boundary->properties = box.properties;
        ring.push_back(ring.front());
        boundary->points = ring;
        return boundary;
    }
    case TEXT: {
        auto *copy = new TextGeometry(static_cast<const TextGeometry &>(geometry));
        if (copy->points.empty())
            return copy;
        // The text's own orientation is composed with the placement's, the text's applying first.
        // The anchor serves just to build `own`; the stored points are moved separately by `map`.
        const Placement own = Placement::Of(copy->strans, copy->magnification, copy->angle, copy->points[0]);
        const Placement at = placement.After(own);
        // Bit 0x8000 holds the reflection and is the one bit rewritten; the other flags stay. A
        // mirrored text in a mirrored placement ends up with the bit cleared.
        copy->strans = int16_t((uint16_t(copy->strans) & ~0x8000u) | (at.reflected ? 0x8000u : 0u));
        copy->magnification = at.magnification;
        copy->angle = at.angle;
        map(copy->points);
        return copy;
    }
    // References and unknown kinds give null, which the callers check before storing the copy.
    default: return nullptr;
    }
}

// A reference of `element` moved by `placement`: its own map after it.
Geometry *PlacedReference(const Geometry &reference, const Placement &placement)
{
    // Generic, because single and array references share these fields. The points are mapped one
    // by one, so an array's column and row corners turn and scale together with its origin.
    const auto compose = [&](auto *copy) {
        // The origin is left at zero since only the orientation and magnification of the composed
        // map are used.
        const Placement own = Placement::Of(copy->strans, copy->magnification, copy->angle, Point{0, 0});
        const Placement at = placement.After(own);
        copy->strans = int16_t((uint16_t(copy->strans) & ~0x8000u) | (at.reflected ? 0x8000u : 0u));
        copy->magnification = at.magnification;
        copy->angle = at.angle;
        for (Point &p : copy->points)
            p = Point{int(placement.X(p.x, p.y)), int(placement.Y(p.x, p.y))};
    };
    if (reference.kind == SREF) {
        auto *copy = new SrefGeometry(static_cast<const SrefGeometry &>(reference));
        compose(copy);
        return copy;
    }
    // Whatever is not an SREF is taken for an AREF, so the caller must have made sure that it
    // holds a reference.
    auto *copy = new ArefGeometry(static_cast<const ArefGeometry &>(reference));
    compose(copy);
    return copy;
}

// Appends to `into` what `element` places at `placement`, following
// references `depth` more levels (-1: all); references deeper stay
// references, moved.
void Expand(const Element &element, const Placement &placement, int depth, std::vector<const Element *> &path,
            std::vector<Geometry *> &into)
{
    // `path` lists the elements being expanded right now. Meeting one again means a cell that
    // contains itself, and stopping here ends the recursion. A cell placed twice side by side is
    // still expanded twice, as it leaves the path at the end.
    if (std::find(path.begin(), path.end(), &element) != path.end())
        return;
    path.push_back(&element);
    for (const Geometry *geometry : element.geometries) {
        if (!IsReference(*geometry)) {
            // The copies belong to whoever takes `into`; the element read from keeps its own
            // shapes, since other placements may need them.
            if (Geometry *copy = PlacedCopy(*geometry, placement))
                into.push_back(copy);
            continue;
        }
        const Element *placed = PlacedElement(*geometry);
        if (!placed)
            continue;
        // At the last level the reference is kept whole, so an array stays one array and is not
        // split into its placements.
        if (depth == 0) {
            into.push_back(PlacedReference(*geometry, placement));
            continue;
        }
        // The inner placement applies first, then the one collected so far. A negative depth stays
        // -1 and so has no end but the bottom of the hierarchy.
        for (const Placement &at : PlacementsOf(*geometry))
            Expand(*placed, placement.After(at), depth < 0 ? -1 : depth - 1, path, into);
    }
    path.pop_back();
}

// Releases the elements of the first library that nothing places any more
// and that were placed before, with what they hold.
void RemoveUnplaced(Layout &layout, const std::unordered_set<const Element *> &wasPlaced)
{
    // The flags still describe the layout before references were taken out.
    RecomputeIsReferenced(layout);
    bool removed = true;
    // Removing a cell takes away its references too, which can orphan the cells it placed. With A
    // placing B and B placing C, losing A's last reference removes A in the first pass, B in the
    // second and C in the third.
    while (removed) {
        removed = false;
        Library &library = *layout.libraries.front();
        auto &elements = library.elements;
        std::unordered_set<const Element *> gone;
        // `wasPlaced` spares the cells that were top cells from the start: they are unreferenced
        // as well, but hold the result.
        for (Element *element : elements)
            if (!element->isReferenced && wasPlaced.count(element))
                gone.insert(element);
        if (gone.empty())
            break;
        for (Library *other : layout.libraries)
            for (Element *element : other->elements)
                for (Geometry *geometry : element->geometries)
                    if (gone.count(PlacedElement(*geometry))) {
                        if (geometry->kind == SREF)
                            static_cast<SrefGeometry *>(geometry)->referencedElement = nullptr;
                        else
                            static_cast<ArefGeometry *>(geometry)->referencedElement = nullptr;
                    }
        // The predicate frees the element as it goes. That works because remove_if calls it
        // exactly once per element, and the pointers left behind the new end are erased without
        // being followed.
        elements.erase(std::remove_if(elements.begin(), elements.end(),
                                      [&](Element *element) {
                                          if (!gone.count(element))
                                              return false;
                                          for (Geometry *geometry : element->geometries)
                                              DeleteGeometry(geometry);
                                          delete element;
                                          return true;
                                      }),
                       elements.end());
        removed = true;
        RecomputeIsReferenced(layout);
    }
}

} // namespace

// Builds the new list beside the old one, which is still needed at the end to tell emptied entries
// from those that were empty before.
void RebuildLayerIndex(Library &library)
{
    std::map<int, size_t> entryOf;
    std::vector<Layer> layers;
    for (Layer &layer : library.layers) {
        // Maps a layer number to its position in `layers`. If a number occurs twice, the first
        // entry gets the shapes.
        entryOf.emplace(layer.number, layers.size());
        layers.push_back(Layer{layer.number, layer.name, {}});
    }
    for (Element *element : library.elements) {
        for (Geometry *geometry : element->geometries) {
            // References lie on no layer.
            if (IsReference(*geometry))
                continue;
            auto found = entryOf.find(geometry->layer);
            if (found == entryOf.end()) {
                // A layer without an entry gets one with an empty name, and later shapes find it
                // through `entryOf`.
                found = entryOf.emplace(geometry->layer, layers.size()).first;
                layers.push_back(Layer{geometry->layer, {}, {}});
            }
            layers[found->second].geometries.push_back(geometry);
        }
    }
    // An entry that lost all its shapes goes; one that never had any stays.
    std::set<int> hadShapes;
    // The old lists may point to shapes already freed, so they may be asked whether they are
    // empty, but their pointers must not be followed.
    for (const Layer &layer : library.layers)
        if (!layer.geometries.empty())
            hadShapes.insert(layer.number);
    layers.erase(std::remove_if(layers.begin(), layers.end(),
                                [&](const Layer &layer) { return layer.geometries.empty() && hadShapes.count(layer.number); }),
                 layers.end());
    library.layers = std::move(layers);
}

// Looks through all libraries before setting a flag, since a reference in one may place an element
// of another. References without a target count for nothing.
void RecomputeIsReferenced(Layout &layout)
{
    std::unordered_set<const Element *> placed;
    for (const Library *library : layout.libraries)
        for (const Element *element : library->elements)
            for (const Geometry *geometry : element->geometries)
                if (const Element *target = PlacedElement(*geometry))
                    placed.insert(target);
    for (Library *library : layout.libraries)
        for (Element *element : library->elements)
            element->isReferenced = placed.count(element) != 0;
}

// Needs up-to-date isReferenced flags. RemoveUnplaced renews them for Flatten, while Heal moves no
// references and so can use them as they are.
void RecomputeBoxes(Library &library)
{
    bool anyTop = false;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (Element *element : library.elements) {
        bool seeded = false;
        for (const Geometry *geometry : element->geometries) {
            if (IsReference(*geometry))
                continue;
            for (const Point &p : geometry->points) {
                // The first point replaces the old box outright; widening the old one could not
                // shrink it after shapes were removed.
                if (!seeded) {
                    element->minX = element->maxX = p.x;
                    element->minY = element->maxY = p.y;
                    seeded = true;
                }
                element->minX = std::min(element->minX, p.x);
                element->maxX = std::max(element->maxX, p.x);
                element->minY = std::min(element->minY, p.y);
                element->maxY = std::max(element->maxY, p.y);
            }
        }
        if (!seeded)
            element->minX = element->minY = element->maxX = element->maxY = 0;
        // An element without points has a box of zeros that must not count: with shapes from 1000
        // to 2000 elsewhere, it would pull the library's minimum down to 0.
        if (element->isReferenced || !seeded)
            continue;
        if (!anyTop) {
            minX = element->minX, minY = element->minY, maxX = element->maxX, maxY = element->maxY;
            anyTop = true;
        }
        minX = std::min(minX, element->minX);
        minY = std::min(minY, element->minY);
        maxX = std::max(maxX, element->maxX);
        maxY = std::max(maxY, element->maxY);
    }
    library.minX = minX, library.minY = minY, library.maxX = maxX, library.maxY = maxY;
}

// Handles the pairs one after another. `reports` may be null; otherwise it needs `pairCount`
// entries. False means there is no first library to work on.
bool Heal(Layout &layout, const HealRequest &request, HealPairReport *reports)
{
    if (layout.libraries.empty() || !layout.libraries.front())
        return false;
    Library &library = *layout.libraries.front();
    for (size_t k = 0; k < request.pairCount; ++k) {
        // The pairs lie flat in the array, layer then datatype, so pair 1 is read from entries 2
        // and 3.
        const Pair pair{request.pairs[2 * k], request.pairs[2 * k + 1]};
        const std::set<Pair> only{pair};
        HealPairReport report;
        if (request.flat) {
            // The rings of all top cells are gathered before a shape goes, because a lower cell
            // may be placed under several of them and each needs its shapes.
            std::unordered_map<Element *, std::vector<Ring>> gathered;
            for (Element *top : TopElements(library))
                gathered[top] = FlatRingsOf(*top, only);
            // Lower cells lose the pair too; their shapes are now part of the top cells' rings and
            // would otherwise appear twice.
            for (Element *element : library.elements)
                RemoveShapes(*element, only);
            for (auto &entry : gathered) {
                report.shapesIn += entry.second.size();
                for (Ring &ring : Process(std::move(entry.second), request)) {
                    entry.first->geometries.push_back(BoundaryOf(std::move(ring), pair));
                    ++report.polygonsOut;
                }
            }
        } else {
            for (Element *element : library.elements) {
                std::vector<Ring> rings = OwnRingsOf(*element, only);
                // A cell with no rings on this pair is left untouched.
                if (rings.empty())
                    continue;
                report.shapesIn += rings.size();
                // The rings are held by value, so the shapes they came from can go before the
                // healed ones are added.
                RemoveShapes(*element, only);
                for (Ring &piece : Process(std::move(rings), request)) {
                    element->geometries.push_back(BoundaryOf(std::move(piece), pair));
                    ++report.polygonsOut;
                }
            }
        }
        if (reports)
            reports[k] = report;
    }
    RebuildLayerIndex(library);
    RecomputeBoxes(library);
    return true;
}

// Replaces long shapes by several shorter ones in every library, at the same position in the
// element's list. The count is of shapes taken apart, not of the parts made.
uint64_t Cut(Layout &layout, size_t maxPoints)
{
    maxPoints = std::max<size_t>(maxPoints, 8);
    uint64_t cut = 0;
    for (Library *library : layout.libraries) {
        bool changed = false;
        for (Element *element : library->elements) {
            std::vector<Geometry *> kept;
            kept.reserve(element->geometries.size());
            for (Geometry *geometry : element->geometries) {
                const size_t points = geometry->points.size();
                // A boundary repeats its first point at the end, hence the one extra: with a limit
                // of 200, a ring stored with 201 points stays and one with 202 is cut. A path has
                // no closing point.
                if (geometry->kind == BOUNDARY && points > maxPoints + 1) {
                    const auto &boundary = static_cast<const BoundaryGeometry &>(*geometry);
                    MergeOptions options;
                    options.maxPoints = maxPoints;
                    for (Ring &piece : Merge({boundary.points}, options)) {
                        BoundaryGeometry *part = BoundaryOf(std::move(piece), PairOf(boundary));
                        part->properties = boundary.properties;
                        kept.push_back(part);
                    }
                    // `boundary` refers to this same object, so it can be freed only after its
                    // points, pair and properties have been read for the parts.
                    DeleteGeometry(geometry);
                    ++cut;
                    changed = true;
                    continue;
                }
                if (geometry->kind == PATH && points > maxPoints) {
                    // Consecutive paths sharing their joints; the ends
                    // inside stop flush at the joint.
                    const auto &path = static_cast<const PathGeometry &>(*geometry);
                    // Steps by one less than the limit so that neighbouring parts share a point.
                    // With 10 points and a limit of 8, the parts hold points 0 to 7 and 7 to 9.
                    // The condition stops a part of a single point: with 15 points the second part
                    // ends at point 14, and a start at 14 is refused.
                    for (size_t from = 0; from + 1 < points; from += maxPoints - 1) {
                        auto *part = new PathGeometry(path);
                        const size_t to = std::min(points, from + maxPoints);
                        part->points.assign(path.points.begin() + long(from), path.points.begin() + long(to));
                        const bool first = from == 0, last = to == points;
                        // Type 0 ends flush already and needs no change. Other types would extend
                        // at the joints as well, so the parts turn into type 4, which gives each
                        // end its own extension.
                        if (path.pathType != 0 && !(first && last)) {
                            // The path's own ends keep their extension.
                            const int32_t begin = path.pathType == 4 ? path.beginExtension : path.width / 2;
                            const int32_t end = path.pathType == 4 ? path.endExtension : path.width / 2;
                            part->pathType = 4;
                            part->beginExtension = first ? begin : 0;
                            part->endExtension = last ? end : 0;
                        }
                        kept.push_back(part);
                    }
                    DeleteGeometry(geometry);
                    ++cut;
                    changed = true;
                    continue;
                }
                kept.push_back(geometry);
            }
            // The old list goes away with `kept`; its pointers have either been carried over or
            // freed.
            element->geometries.swap(kept);
        }
        // The layer index still lists the shapes freed above.
        if (changed)
            RebuildLayerIndex(*library);
    }
    return cut;
}

// Without pairs, everything is flattened down to `depth`; with pairs, the shapes on those pairs
// move up and the references stay. Expects isReferenced to be right on entry, as the top cells and
// `wasPlaced` depend on it.
bool Flatten(Layout &layout, const FlattenRequest &request)
{
    if (layout.libraries.empty() || !layout.libraries.front())
        return false;
    Library &library = *layout.libraries.front();
    // Taken before a reference goes, so that cells orphaned by the flattening can be told from
    // those nothing placed before.
    std::unordered_set<const Element *> wasPlaced;
    for (const Element *element : library.elements)
        if (element->isReferenced)
            wasPlaced.insert(element);
    const std::vector<Element *> tops = TopElements(library);

    if (!request.pairs) {
        for (Element *top : tops) {
            std::vector<Geometry *> flat;
            // Starting the path with the top cell stops a hierarchy that leads back to it.
            std::vector<const Element *> path{top};
            for (Geometry *geometry : top->geometries) {
                const Element *placed = PlacedElement(*geometry);
                // The cell's own shapes keep their objects, as do references without a target, and
                // with depth 0 nothing is expanded.
                if (!IsReference(*geometry) || !placed || request.depth == 0) {
                    flat.push_back(geometry);
                    continue;
                }
                // Expanding this reference uses up one level: depth 1 calls Expand with 0, so
                // references inside the placed cell are kept, moved to their new place.
                for (const Placement &at : PlacementsOf(*geometry))
                    Expand(*placed, at, request.depth < 0 ? -1 : request.depth - 1, path, flat);
                DeleteGeometry(geometry);
            }
            // Collected in a separate list because the loop above runs over `geometries`.
            top->geometries = std::move(flat);
        }
    } else {
        // Selected layers only, to all depths: their shapes and texts go up
        // into each top cell and from the cells below.
        const std::set<Pair> pairs = PairsOf(request.pairs, request.pairCount);
        // Copies for all top cells are made before the originals below are freed, as several top
        // cells may share a lower cell.
        std::unordered_map<Element *, std::vector<Geometry *>> gathered;
        for (Element *top : tops) {
            std::vector<Geometry *> &into = gathered[top];
            for (const Geometry *geometry : top->geometries) {
                const Element *placed = PlacedElement(*geometry);
                // Shapes of the top cell itself already lie where they belong and are passed over
                // here.
                if (!placed)
                    continue;
                for (const Placement &at : PlacementsOf(*geometry)) {
                    std::vector<const Element *> path{top};
                    auto visit = [&](const Element *element, const Placement &placement) {
                        for (const Geometry *shape : element->geometries)
                            if (!IsReference(*shape) && pairs.count(PairOf(*shape)))
                                if (Geometry *copy = PlacedCopy(*shape, placement))
                                    into.push_back(copy);
                    };
                    Walk(placed, at, path, visit);
                }
            }
        }
        for (Element *element : library.elements) {
            // Top cells keep their own shapes on the chosen pairs. The lower cells lose theirs,
            // which now exist as copies above.
            if (!element->isReferenced)
                continue;
            auto &geometries = element->geometries;
            geometries.erase(std::remove_if(geometries.begin(), geometries.end(),
                                            [&](Geometry *geometry) {
                                                if (IsReference(*geometry) || !pairs.count(PairOf(*geometry)))
                                                    return false;
                                                DeleteGeometry(geometry);
                                                return true;
                                            }),
                             geometries.end());
        }
        // The top cells take over ownership of the copies.
        for (auto &entry : gathered)
            entry.first->geometries.insert(entry.first->geometries.end(), entry.second.begin(), entry.second.end());
    }
    // Must come before the two calls below: the index would otherwise list shapes about to be
    // freed, and the boxes need the renewed flags.
    RemoveUnplaced(layout, wasPlaced);
    RebuildLayerIndex(library);
    RecomputeBoxes(library);
    return true;
}

} // namespace geometry
