#include "LayoutReduction.h"

#include "GeometryDatatype.h"
#include "Layout.h"
#include "LayerExpression.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

bool IsReference(const Geometry *geometry)
{
    return geometry->kind == SREF || geometry->kind == AREF;
}

void ClearPlacedElement(Geometry *geometry)
{
    if (geometry->kind == SREF)
        static_cast<SrefGeometry *>(geometry)->referencedElement = nullptr;
    else if (geometry->kind == AREF)
        static_cast<ArefGeometry *>(geometry)->referencedElement = nullptr;
}

class LayerSelection {
public:
    explicit LayerSelection(const LayerExpression &expression) : expression(expression) {}

    // A reference's own layer never counts.
    bool Keeps(const Geometry *geometry) const
    {
        return !IsReference(geometry) && expression.Selects(geometry->layer, DatatypeOf(geometry));
    }

private:
    const LayerExpression &expression;
};

// The elements of the whole layout that hold a kept geometry at any depth:
// themselves, or through the elements they place, in any library. Worked
// out once on the layout as it was, so neither the order of the elements
// nor the removals change what a reference sees: the elements holding a kept
// geometry directly are marked, then the references are walked backwards
// from them. Each element and reference is visited once, so the time is
// linear and cycles end the walk like any other marked element.
std::unordered_set<const Element *> ElementsReachingKeptGeometry(const Layout &layout,
                                                                  const LayerSelection &selection)
{
    std::unordered_map<const Element *, std::vector<const Element *>> placedBy;
    std::vector<const Element *> pending;
    std::unordered_set<const Element *> reaching;
    for (const Library *library : layout.libraries)
        for (const Element *element : library->elements) {
            bool holds = false;
            for (const Geometry *geometry : element->geometries) {
                if (const Element *placed = PlacedElement(*geometry))
                    placedBy[placed].push_back(element);
                else
                    holds = holds || selection.Keeps(geometry);
            }
            if (holds && reaching.insert(element).second)
                pending.push_back(element);
        }
    while (!pending.empty()) {
        const Element *element = pending.back();
        pending.pop_back();
        auto parents = placedBy.find(element);
        if (parents == placedBy.end())
            continue;
        for (const Element *parent : parents->second)
            if (reaching.insert(parent).second)
                pending.push_back(parent);
    }
    return reaching;
}

template <typename T, typename Predicate>
void EraseIf(std::vector<T> &items, Predicate predicate)
{
    items.erase(std::remove_if(items.begin(), items.end(), predicate), items.end());
}

void RecomputeIsReferenced(Layout &layout)
{
    for (Library *library : layout.libraries)
        for (Element *element : library->elements)
            element->isReferenced = false;
    for (Library *library : layout.libraries)
        for (Element *element : library->elements)
            for (Geometry *geometry : element->geometries)
                if (Element *placed = PlacedElement(*geometry))
                    placed->isReferenced = true;
}

} // namespace

void ReduceLayoutToLayers(Layout *layout, const QVector<int> &selectedLayers)
{
    ReduceLayoutToSelection(layout, LayerExpression::OfLayers(selectedLayers));
}

void ReduceLayoutToSelection(Layout *layout, const LayerExpression &kept)
{
    if (!layout || layout->libraries.empty())
        return;
    Library &library = *layout->libraries.front();
    const LayerSelection selection(kept);
    const std::unordered_set<const Element *> reaching = ElementsReachingKeptGeometry(*layout, selection);

    // A layer entry keeps the shapes that stay, and goes when none does:
    // with a whole layer selected that is all of its shapes, with some of
    // its datatypes those. Done first, while every geometry is alive.
    for (Layer &layer : library.layers)
        EraseIf(layer.geometries, [&](const Geometry *geometry) { return !selection.Keeps(geometry); });
    EraseIf(library.layers, [](const Layer &layer) { return layer.geometries.empty(); });

    for (Element *element : library.elements) {
        EraseIf(element->geometries, [&](Geometry *geometry) {
            const bool stays = IsReference(geometry) ? reaching.count(PlacedElement(*geometry)) != 0
                                                     : selection.Keeps(geometry);
            if (stays)
                return false;
            DeleteGeometry(geometry);
            return true;
        });
    }

    // An element that reaches a kept geometry keeps it or a reference to it,
    // so only elements that reach none are left empty here.
    std::unordered_set<const Element *> removedElements;
    EraseIf(library.elements, [&](Element *element) {
        if (!element->geometries.empty())
            return false;
        removedElements.insert(element);
        delete element;
        return true;
    });

    // References of the first library to a removed element went with it (it
    // reached no kept shape); those of other libraries become unresolved.
    if (!removedElements.empty()) {
        for (Library *other : layout->libraries)
            for (Element *element : other->elements)
                for (Geometry *geometry : element->geometries)
                    if (removedElements.count(PlacedElement(*geometry)))
                        ClearPlacedElement(geometry);
    }

    RecomputeIsReferenced(*layout);
}

QStringList LayerDatatypePairs(const Layout &layout)
{
    std::set<std::pair<int, int>> pairs;
    if (!layout.libraries.empty())
        for (const Layer &layer : layout.libraries.front()->layers)
            for (const Geometry *geometry : layer.geometries)
                pairs.emplace(geometry->layer, DatatypeOf(geometry));
    QStringList texts;
    for (const auto &pair : pairs)
        texts << QStringLiteral("%1/%2").arg(pair.first).arg(pair.second);
    return texts;
}

QVector<int16_t> SelectedLayerDatatypePairs(const Layout &layout, const LayerExpression &selection)
{
    QVector<int16_t> selected;
    for (const QString &pair : LayerDatatypePairs(layout)) {
        const int slash = pair.indexOf(QLatin1Char('/'));
        const int layer = pair.left(slash).toInt(), datatype = pair.mid(slash + 1).toInt();
        if (selection.Selects(layer, datatype))
            selected << int16_t(layer) << int16_t(datatype);
    }
    return selected;
}
