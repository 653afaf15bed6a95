#include "LayoutOperations.h"

#include "Layout.h"

#include <algorithm>
#include <memory>
#include <new>
#include <thread>
#include <string_view>
#include <unordered_map>

namespace {

// Structure and array references place an element and lie on no layer; they
// are resolved, indexed and boxed alike.
bool IsReference(const Geometry &geometry) { return geometry.kind == SREF || geometry.kind == AREF; }

// The name a reference gives and the link it holds, for either kind.
struct ReferenceLink {
    const std::string *structureName;
    Element **referencedElement;
};

ReferenceLink LinkOf(Geometry &reference)
{
    if (reference.kind == AREF) {
        auto &array = static_cast<ArefGeometry &>(reference);
        return {&array.structureName, &array.referencedElement};
    }
    auto &single = static_cast<SrefGeometry &>(reference);
    return {&single.structureName, &single.referencedElement};
}

// Layer number -> position in a library's layer list, for one library at a
// time. Made once per call and reset entry by entry, so a file with very many
// libraries does not pay for the whole table each time.
class LayerSlots {
public:
    LayerSlots() : slots(65536, -1) {}

    int &operator[](int16_t number) { return slots[static_cast<uint16_t>(number)]; }

    void Reset(const std::vector<Layer> &layers)
    {
        for (const Layer &layer : layers)
            (*this)[layer.number] = -1;
    }

private:
    std::vector<int> slots;
};

void BuildLayerIndex(Library &library, LayerSlots &slots)
{
    auto &layers = library.layers;
    // The first entry of a number wins, as a search from the front would.
    for (size_t i = layers.size(); i-- > 0;)
        slots[layers[i].number] = static_cast<int>(i);

    // Count first, so that each pointer list is allocated once, exactly.
    std::vector<size_t> added(layers.size(), 0);
    for (const Element *element : library.elements) {
        for (const Geometry *geometry : element->geometries) {
            if (IsReference(*geometry))
                continue;
            int &slot = slots[geometry->layer];
            if (slot < 0) {
                slot = static_cast<int>(layers.size());
                layers.emplace_back();
                layers.back().number = geometry->layer;
                added.push_back(0);
            }
            ++added[slot];
        }
    }
    for (size_t i = 0; i < layers.size(); ++i)
        layers[i].geometries.reserve(layers[i].geometries.size() + added[i]);
    for (const Element *element : library.elements)
        for (Geometry *geometry : element->geometries)
            if (!IsReference(*geometry))
                layers[slots[geometry->layer]].geometries.push_back(geometry);

    slots.Reset(layers);
}

// First element of each name across the layout, libraries then elements in
// order: the same answer as a linear search from the front.
class ElementIndex {
public:
    explicit ElementIndex(const Layout &layout)
    {
        size_t count = 0;
        for (const Library *library : layout.libraries)
            count += library->elements.size();
        byName.reserve(count);
        for (const Library *library : layout.libraries)
            for (Element *element : library->elements)
                byName.emplace(element->name, element); // keeps the first
    }

    Element *Find(const std::string &name) const
    {
        auto found = byName.find(name);
        return found == byName.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<std::string_view, Element *> byName;
};

template <class Kind> Geometry *CopyGeometryAs(const Geometry &geometry)
{
    return new Kind(static_cast<const Kind &>(geometry));
}

Geometry *CopyGeometry(const Geometry &geometry)
{
    switch (geometry.kind) {
    case BOUNDARY: return CopyGeometryAs<BoundaryGeometry>(geometry);
    case PATH: return CopyGeometryAs<PathGeometry>(geometry);
    case TEXT: return CopyGeometryAs<TextGeometry>(geometry);
    case BOX: return CopyGeometryAs<BoxGeometry>(geometry);
    case SREF: {
        auto *copy = static_cast<SrefGeometry *>(CopyGeometryAs<SrefGeometry>(geometry));
        copy->referencedElement = nullptr; // rebuilt inside the copy
        return copy;
    }
    case AREF: {
        auto *copy = static_cast<ArefGeometry *>(CopyGeometryAs<ArefGeometry>(geometry));
        copy->referencedElement = nullptr;
        return copy;
    }
    }
    return nullptr; // an unknown kind is not copied
}

void WidenBox(int32_t &minX, int32_t &minY, int32_t &maxX, int32_t &maxY, const Element &element)
{
    minX = std::min(minX, element.minX);
    minY = std::min(minY, element.minY);
    maxX = std::max(maxX, element.maxX);
    maxY = std::max(maxY, element.maxY);
}

// One element to copy: its geometries go to the slots of `copy`, and
// `first` is the index of its first geometry in the whole layout.
struct ElementCopyJob {
    const Element *source;
    Element *copy;
    size_t first;
};

// Copies geometries [begin, end) of the whole layout, counted over the jobs
// in order. Each slot is written by exactly one worker.
void CopyGeometryRange(const std::vector<ElementCopyJob> &jobs, size_t begin, size_t end)
{
    if (begin >= end)
        return;
    auto job = std::upper_bound(jobs.begin(), jobs.end(), begin,
                                [](size_t index, const ElementCopyJob &j) { return index < j.first; });
    --job;
    for (size_t g = begin; g < end;) {
        const auto &sourceGeometries = job->source->geometries;
        size_t i = g - job->first;
        for (; i < sourceGeometries.size() && g < end; ++i, ++g)
            job->copy->geometries[i] = CopyGeometry(*sourceGeometries[i]);
        ++job;
    }
}

// Copying is allocation-bound; a large layout is split over a few threads,
// each making and filling its own share of geometry records. Rethrows (as
// out of memory) when any share failed, after all threads have ended.
void CopyGeometriesInParallel(const std::vector<ElementCopyJob> &jobs, size_t total)
{
    constexpr size_t kGeometriesPerThread = 100000;
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min({cores, size_t(4), std::max(size_t(1), total / kGeometriesPerThread)});
    if (threads <= 1) {
        CopyGeometryRange(jobs, 0, total);
        return;
    }
    std::vector<std::thread> workers;
    std::vector<char> failed(threads, 0);
    const size_t share = (total + threads - 1) / threads;
    auto work = [&](size_t t) {
        try {
            CopyGeometryRange(jobs, t * share, std::min(total, (t + 1) * share));
        } catch (...) {
            failed[t] = 1;
        }
    };
    try {
        for (size_t t = 1; t < threads; ++t)
            workers.emplace_back(work, t);
    } catch (...) {
        failed[0] = 1; // no thread to be had: give up rather than copy half
    }
    if (!failed[0])
        work(0);
    for (std::thread &worker : workers)
        worker.join();
    if (std::find(failed.begin(), failed.end(), 1) != failed.end())
        throw std::bad_alloc();
}

void IndexAndBox(Layout &layout)
{
    LayerSlots slots;
    for (Library *library : layout.libraries) {
        BuildLayerIndex(*library, slots);
        ComputeLibraryBox(*library);
    }
}

} // namespace

void ComputeElementBox(Element &element)
{
    Point seed;
    if (!element.geometries.empty() && !element.geometries.front()->points.empty())
        seed = element.geometries.front()->points.front();
    int32_t minX = seed.x, maxX = seed.x, minY = seed.y, maxY = seed.y;
    for (const Geometry *geometry : element.geometries) {
        if (IsReference(*geometry))
            continue;
        for (const Point &p : geometry->points) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    element.minX = minX;
    element.minY = minY;
    element.maxX = maxX;
    element.maxY = maxY;
}

bool ResolveReferences(Layout &layout, std::string *unresolved)
{
    std::unique_ptr<ElementIndex> index; // built at the first reference only
    for (Library *library : layout.libraries) {
        for (Element *element : library->elements) {
            for (Geometry *geometry : element->geometries) {
                if (!IsReference(*geometry))
                    continue;
                if (!index)
                    index = std::make_unique<ElementIndex>(layout);
                const ReferenceLink link = LinkOf(*geometry);
                Element *target = index->Find(*link.structureName);
                if (!target) {
                    if (unresolved)
                        *unresolved = *link.structureName;
                    return false;
                }
                *link.referencedElement = target;
            }
        }
    }
    // Marked only once every reference resolved: a failed read into a
    // layout that held libraries leaves their elements as they were.
    if (!index)
        return true;
    for (Library *library : layout.libraries)
        for (Element *element : library->elements)
            for (Geometry *geometry : element->geometries)
                if (IsReference(*geometry))
                    (*LinkOf(*geometry).referencedElement)->isReferenced = true;
    return true;
}

void BuildLayerIndex(Library &library)
{
    LayerSlots slots;
    BuildLayerIndex(library, slots);
}

void ComputeLibraryBox(Library &library)
{
    bool first = true;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const Element *element : library.elements) {
        if (element->isReferenced)
            continue;
        if (first) {
            minX = element->minX;
            minY = element->minY;
            maxX = element->maxX;
            maxY = element->maxY;
            first = false;
        } else {
            WidenBox(minX, minY, maxX, maxY, *element);
        }
    }
    library.minX = minX;
    library.minY = minY;
    library.maxX = maxX;
    library.maxY = maxY;
}

bool FinalizeLayout(Layout &layout, bool mayHoldReferences, std::string *unresolved)
{
    if (mayHoldReferences && !ResolveReferences(layout, unresolved))
        return false;
    IndexAndBox(layout);
    return true;
}

void ClearLayoutContent(Layout &layout)
{
    ReleaseLibrariesFrom(layout, 0);
}

void ReleaseLibrariesFrom(Layout &layout, size_t first)
{
    if (first >= layout.libraries.size())
        return;
    for (auto library = layout.libraries.begin() + static_cast<std::ptrdiff_t>(first);
         library != layout.libraries.end(); ++library) {
        for (Element *element : (*library)->elements) {
            for (Geometry *geometry : element->geometries)
                DeleteGeometry(geometry);
            delete element;
        }
        delete *library;
    }
    layout.libraries.resize(first);
}

bool CopyLayoutContent(const Layout &source, Layout &destination)
{
    ClearLayoutContent(destination);
    destination.fileName = source.fileName;
    destination.fileType = source.fileType;

    // First the tree down to the elements, each with its geometry list sized
    // to the source's and filled with nulls, so everything made later is
    // owned by the destination at once, even if the copy fails part-way.
    std::vector<ElementCopyJob> jobs;
    size_t total = 0;
    destination.libraries.reserve(source.libraries.size());
    for (const Library *sourceLibrary : source.libraries) {
        auto *library = new Library;
        destination.libraries.push_back(library);
        library->name = sourceLibrary->name;
        library->dbUnitInUserUnits = sourceLibrary->dbUnitInUserUnits;
        library->dbUnitInMeters = sourceLibrary->dbUnitInMeters;
        library->elements.reserve(sourceLibrary->elements.size());
        for (const Element *sourceElement : sourceLibrary->elements) {
            auto *element = new Element;
            library->elements.push_back(element);
            element->name = sourceElement->name;
            element->isReferenced = sourceElement->isReferenced;
            element->minX = sourceElement->minX;
            element->minY = sourceElement->minY;
            element->maxX = sourceElement->maxX;
            element->maxY = sourceElement->maxY;
            element->geometries.resize(sourceElement->geometries.size(), nullptr);
            jobs.push_back({sourceElement, element, total});
            total += sourceElement->geometries.size();
        }
    }

    CopyGeometriesInParallel(jobs, total);

    // Then, in the order a walk of the finished copy takes, drop what was not
    // copied, build the layer index and gather the references. The source's
    // index only sizes the lists.
    LayerSlots slots, sourceSlots;
    std::vector<ReferenceLink> references;
    for (size_t i = 0; i < destination.libraries.size(); ++i) {
        Library &library = *destination.libraries[i];
        const auto &sourceLayers = source.libraries[i]->layers;
        for (size_t n = sourceLayers.size(); n-- > 0;)
            sourceSlots[sourceLayers[n].number] = static_cast<int>(n);
        auto &layers = library.layers;
        for (Element *element : library.elements) {
            auto &geometries = element->geometries;
            geometries.erase(std::remove(geometries.begin(), geometries.end(), nullptr), geometries.end());
            for (Geometry *geometry : geometries) {
                if (IsReference(*geometry)) {
                    references.push_back(LinkOf(*geometry));
                    continue;
                }
                int &slot = slots[geometry->layer];
                if (slot < 0) {
                    slot = static_cast<int>(layers.size());
                    layers.emplace_back();
                    layers.back().number = geometry->layer;
                    const int hint = sourceSlots[geometry->layer];
                    if (hint >= 0)
                        layers.back().geometries.reserve(sourceLayers[hint].geometries.size());
                }
                layers[slot].geometries.push_back(geometry);
            }
        }
        slots.Reset(layers);
        sourceSlots.Reset(sourceLayers);
    }

    // The copy's flags stay as copied; only the links are rebuilt.
    if (!references.empty()) {
        const ElementIndex index(destination);
        for (const ReferenceLink &reference : references) {
            *reference.referencedElement = index.Find(*reference.structureName);
            if (!*reference.referencedElement) {
                ClearLayoutContent(destination);
                return false;
            }
        }
    }

    for (size_t i = 0; i < destination.libraries.size(); ++i) {
        Library &library = *destination.libraries[i];
        // Names go by position in the index, not by layer number.
        const auto &sourceLayers = source.libraries[i]->layers;
        for (size_t n = 0; n < library.layers.size() && n < sourceLayers.size(); ++n)
            if (!sourceLayers[n].name.empty())
                library.layers[n].name = sourceLayers[n].name;
        ComputeLibraryBox(library);
    }
    return true;
}
