#include "LayoutReduction.h"

#include "Layout.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

class LayerSelection {
public:
    explicit LayerSelection(const QVector<int> &numbers) : numbers(numbers.begin(), numbers.end()) {}

    bool Matches(int16_t layer) const { return numbers.count(layer) != 0; }
    // A reference's own layer never counts.
    bool Keeps(const Geometry *geometry) const { return geometry->kind != SREF && Matches(geometry->layer); }

    bool HoldsKeptGeometry(const Element *element) const
    {
        return std::any_of(element->geometries.begin(), element->geometries.end(),
                           [this](const Geometry *geometry) { return Keeps(geometry); });
    }

private:
    std::unordered_set<int> numbers;
};

// Whether an element directly holds a geometry that stays, decided once per
// element on the layout as it was, so that neither the order of the elements
// nor the removals made so far change what a reference sees.
class KeptContent {
public:
    KeptContent(const LayerSelection &selection, const Library &reduced) : selection(selection)
    {
        holds.reserve(reduced.elements.size());
        for (const Element *element : reduced.elements)
            holds.emplace(element, selection.HoldsKeptGeometry(element));
    }

    bool Holds(const Element *element)
    {
        if (!element)
            return false;
        auto found = holds.find(element);
        if (found != holds.end())
            return found->second;
        // An element of another library: those are never changed, so it can
        // be looked at now.
        return holds.emplace(element, selection.HoldsKeptGeometry(element)).first->second;
    }

private:
    const LayerSelection &selection;
    std::unordered_map<const Element *, bool> holds;
};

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
                if (geometry->kind == SREF) {
                    Element *placed = static_cast<SrefGeometry *>(geometry)->referencedElement;
                    if (placed)
                        placed->isReferenced = true;
                }
}

} // namespace

void ReduceLayoutToLayers(Layout *layout, const QVector<int> &selectedLayers)
{
    if (!layout || layout->libraries.empty())
        return;
    Library &library = *layout->libraries.front();
    const LayerSelection selection(selectedLayers);
    KeptContent content(selection, library);

    for (Element *element : library.elements) {
        EraseIf(element->geometries, [&](Geometry *geometry) {
            const bool stays = geometry->kind == SREF
                ? content.Holds(static_cast<SrefGeometry *>(geometry)->referencedElement)
                : selection.Keeps(geometry);
            if (stays)
                return false;
            DeleteGeometry(geometry);
            return true;
        });
    }

    std::unordered_set<const Element *> removedElements;
    EraseIf(library.elements, [&](Element *element) {
        if (!element->geometries.empty())
            return false;
        removedElements.insert(element);
        delete element;
        return true;
    });

    // A layer entry lists only shapes on its own layer, and on a selected
    // layer every shape stays: the entries that remain point only at kept
    // geometries, and the others go whole.
    EraseIf(library.layers, [&](const Layer &layer) { return !selection.Matches(layer.number); });

    // References of the first library to a removed element went with it (it
    // held no kept shape); those of other libraries become unresolved.
    if (!removedElements.empty()) {
        for (Library *other : layout->libraries)
            for (Element *element : other->elements)
                for (Geometry *geometry : element->geometries)
                    if (geometry->kind == SREF) {
                        auto *reference = static_cast<SrefGeometry *>(geometry);
                        if (removedElements.count(reference->referencedElement))
                            reference->referencedElement = nullptr;
                    }
    }

    RecomputeIsReferenced(*layout);
}
