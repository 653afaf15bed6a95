/*
 * Combines, sizes and compares shapes of a layout's first library as sets of rings. Boolean and
 * SizeShapes give Produce a callback that yields a cell's result rings; Produce gathers the
 * results of the cells before it removes or adds a shape, so an output pair may also be an input.
 * Both then rebuild the layer index and the boxes, which the new boundaries leave out of date.
 * Compare leaves its two inputs alone and puts the differences into a new layout.
 */
#include "LayerOperations.h"

#include "HierarchyWalk.h"
#include "LayoutGeometry.h"
#include "PolygonSizing.h"

#include <cmath>
#include <functional>
#include <map>

namespace geometry {

namespace {

// An unknown code falls through to And, together with the code for And itself.
Operation OperationOf(int32_t operation)
{
    switch (operation) {
    case BOOLEAN_OR: return Operation::Or;
    case BOOLEAN_XOR: return Operation::Xor;
    case BOOLEAN_NOT: return Operation::Not;
    default: return Operation::And;
    }
}

// Zero or a negative limit means 8000 points for a polygon.
MergeOptions OptionsOf(int32_t maxPoints)
{
    MergeOptions options;
    options.maxPoints = maxPoints > 0 ? size_t(maxPoints) : 8000;
    return options;
}

// Runs `make` on each cell's shapes (flat: each top cell's through its
// hierarchy) and puts its rings in as the output pair's boundaries, after
// the pair's old shapes went (replace; flat: from every cell).
using MakeRings = std::function<std::vector<Ring>(const Element &element, bool flat, uint64_t &shapesIn)>;
// Works in two passes, since `make` reads the same elements whose shape lists the second pass
// changes. Adding to `shapesIn` is left to `make`; the polygons put out are counted here.
void Produce(Library &library, bool flat, bool replace, const Pair &out, const MakeRings &make, HealPairReport &report)
{
    const std::set<Pair> only{out};
    std::vector<std::pair<Element *, std::vector<Ring>>> made;
    const std::vector<Element *> cells = flat ? TopElements(library) : library.elements;
    for (Element *element : cells) {
        // Context cells are neither read nor written, and their old shapes stay as well.
        if (IsContextCell(*element))
            continue;
        std::vector<Ring> rings = make(*element, flat, report.shapesIn);
        made.emplace_back(element, std::move(rings));
    }
    // The removal goes over the whole library even when flat output lands in the top cells alone:
    // shapes left in lower cells would show through the references on top of the result.
    if (replace)
        for (Element *element : library.elements)
            if (!IsContextCell(*element))
                RemoveShapes(*element, only);
    for (auto &[element, rings] : made) {
        for (Ring &ring : rings)
            element->geometries.push_back(BoundaryOf(std::move(ring), out));
        // Moving the single rings out does not shorten the vector, so its size is still the number
        // of boundaries added.
        report.polygonsOut += rings.size();
    }
}

std::vector<Ring> RingsOf(const Element &element, bool flat, const std::set<Pair> &pairs)
{
    return flat ? FlatRingsOf(element, pairs) : OwnRingsOf(element, pairs);
}

} // namespace

// Rules run in the given order on the same library. `reports` may be null; otherwise it needs room
// for `ruleCount` entries, one written per rule.
bool Boolean(Layout &layout, const BooleanRequest &request, HealPairReport *reports)
{
    if (layout.libraries.empty() || !layout.libraries.front())
        return false;
    Library &library = *layout.libraries.front();
    const MergeOptions options = OptionsOf(request.maxPoints);
    for (size_t k = 0; k < request.ruleCount; ++k) {
        const BooleanRule &rule = request.rules[k];
        const std::set<Pair> a = PairsOf(rule.aPairs, rule.aCount), b = PairsOf(rule.bPairs, rule.bCount);
        HealPairReport report;
        Produce(library, request.flat != 0, request.replace != 0, {rule.outLayer, rule.outDatatype},
                [&](const Element &element, bool flat, uint64_t &shapesIn) {
                    std::vector<Ring> ra = RingsOf(element, flat, a), rb = RingsOf(element, flat, b);
                    shapesIn += ra.size() + rb.size();
                    return Combine(std::move(ra), std::move(rb), OperationOf(rule.operation), options);
                },
                report);
        if (reports)
            reports[k] = report;
        // The next rule may read this one's output.
        RebuildLayerIndex(library);
    }
    // The boxes wait until the last rule is done, unlike the layer index, which is renewed after
    // each one.
    RecomputeBoxes(library);
    return true;
}

// On failure `problem` holds the reason, and neither the library nor `report` has been written to.
bool SizeShapes(Layout &layout, const SizeRequest &request, HealPairReport *report, std::string &problem)
{
    if (layout.libraries.empty() || !layout.libraries.front()) {
        problem = "the layout has no library";
        return false;
    }
    Library &library = *layout.libraries.front();
    SizeOptions options;
    options.dx = request.dx;
    options.dy = request.dy;
    options.mode = request.mode;
    options.merge = OptionsOf(request.maxPoints);
    const std::set<Pair> pairs = PairsOf(request.pairs, request.pairCount);
    // Sized into a list first: the output may be one of the inputs, and a
    // failure must leave the layout as it was.
    std::map<const Element *, std::vector<Ring>> sized;
    uint64_t shapesIn = 0;
    for (const Element *element : request.flat ? TopElements(library) : library.elements) {
        if (IsContextCell(*element))
            continue;
        std::vector<Ring> rings = RingsOf(*element, request.flat != 0, pairs);
        shapesIn += rings.size();
        // Indexing `sized` creates the cell's entry, which Size fills. Returning here is harmless
        // to the layout because Produce has not run yet.
        if (!Size(std::move(rings), options, sized[element], problem))
            return false;
    }
    HealPairReport made;
    // Produce visits the same cells as the loop above, given the same `flat` flag, so each list
    // can be moved out on its single use.
    Produce(library, request.flat != 0, request.replace != 0, {request.outLayer, request.outDatatype},
            [&](const Element &element, bool, uint64_t &) { return std::move(sized[&element]); }, made);
    // The callback ignored its counter, so the count taken while sizing goes in here.
    made.shapesIn = shapesIn;
    if (report)
        *report = made;
    RebuildLayerIndex(library);
    RecomputeBoxes(library);
    return true;
}

// The caller owns the layout returned. Top cells are matched by name, and one without a partner in
// the other layout is passed over.
Layout *Compare(const Layout &a, const Layout &b, size_t maxPoints, std::string &problem)
{
    if (a.libraries.empty() || !a.libraries.front() || b.libraries.empty() || !b.libraries.front()) {
        problem = "a layout has no library";
        return nullptr;
    }
    const Library &la = *a.libraries.front(), &lb = *b.libraries.front();
    // The tolerance is relative: for a unit of 1e-9 m, a difference above 1e-18 m is refused. A
    // unit that is zero or negative on either side skips the test.
    if (la.dbUnitInMeters > 0 && lb.dbUnitInMeters > 0
        && std::abs(la.dbUnitInMeters - lb.dbUnitInMeters) > 1e-9 * la.dbUnitInMeters) {
        problem = "the layouts have different database units";
        return nullptr;
    }
    auto *layout = new Layout;
    layout->fileType = 1;
    auto *library = new Library;
    layout->libraries.push_back(library);
    library->name = la.name;
    library->dbUnitInUserUnits = la.dbUnitInUserUnits;
    library->dbUnitInMeters = la.dbUnitInMeters;
    MergeOptions options;
    options.maxPoints = maxPoints;
    // With two top cells of the same name, emplace keeps the first.
    std::map<std::string, const Element *> theirs;
    for (const Element *top : TopElements(lb))
        theirs.emplace(top->name, top);
    // Collects the pairs used by shapes anywhere below a top cell. The placement is ignored, as a
    // shape's position does not change its pair, and texts are left out.
    const auto pairsIn = [](const Element &top) {
        std::set<Pair> pairs;
        std::vector<const Element *> path;
        auto visit = [&pairs](const Element *element, const Placement &) {
            for (const Geometry *geometry : element->geometries)
                if (!IsReference(*geometry) && geometry->kind != TEXT)
                    pairs.insert(PairOf(*geometry));
        };
        Walk(&top, Placement(), path, visit);
        return pairs;
    };
    for (const Element *mine : TopElements(la)) {
        const auto found = theirs.find(mine->name);
        if (found == theirs.end())
            continue;
        auto *cell = new Element;
        cell->name = mine->name;
        // Added before the comparison, so a cell without differences still appears in the result,
        // empty.
        library->elements.push_back(cell);
        // The union of both sides' pairs is needed: a pair used in one layout alone would
        // otherwise go unnoticed, though its shapes are a difference in full.
        std::set<Pair> pairs = pairsIn(*mine);
        for (const Pair &pair : pairsIn(*found->second))
            pairs.insert(pair);
        for (const Pair &pair : pairs) {
            const std::set<Pair> only{pair};
            for (Ring &ring : Combine(FlatRingsOf(*mine, only), FlatRingsOf(*found->second, only), Operation::Xor, options))
                cell->geometries.push_back(BoundaryOf(std::move(ring), pair));
        }
    }
    // The new library starts without layer entries, so this creates them in the order the shapes
    // are met.
    RebuildLayerIndex(*library);
    RecomputeBoxes(*library);
    return layout;
}

} // namespace geometry
