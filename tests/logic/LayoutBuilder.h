#pragma once

// Layouts built in code for the tests of the layout logic. The builder owns
// what it builds and releases it as the layout library does: geometries by
// their kind, then elements, libraries and the layout.

#include "Layout.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <vector>

class LayoutBuilder {
public:
    LayoutBuilder() : layout(new Layout) {}
    ~LayoutBuilder() { Free(layout); }
    LayoutBuilder(const LayoutBuilder &) = delete;
    LayoutBuilder &operator=(const LayoutBuilder &) = delete;

    static void Free(Layout *layout)
    {
        for (Library *library : layout->libraries) {
            for (Element *element : library->elements) {
                for (Geometry *geometry : element->geometries)
                    DeleteGeometry(geometry);
                delete element;
            }
            delete library;
        }
        delete layout;
    }

    Library *AddLibrary(const std::string &name = "LIB")
    {
        auto *library = new Library;
        library->name = name;
        layout->libraries.push_back(library);
        return library;
    }

    // An element of the last library.
    Element *AddElement(const std::string &name)
    {
        auto *element = new Element;
        element->name = name;
        Current()->elements.push_back(element);
        return element;
    }

    // Adds a geometry to `element` and, unless it is a reference, to the
    // layer index of the library that holds the element.
    template <typename G>
    G *Add(Element *element, int16_t layer, std::vector<Point> points)
    {
        auto *geometry = new G;
        geometry->layer = layer;
        geometry->points = std::move(points);
        element->geometries.push_back(geometry);
        Layer &entry = LayerEntry(LibraryOf(element), layer);
        entry.geometries.push_back(geometry);
        return geometry;
    }

    // A rectangle stored as a GDSII boundary: counter-clockwise from the
    // lower left corner, the first point repeated.
    BoundaryGeometry *AddRect(Element *element, int16_t layer, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        return Add<BoundaryGeometry>(element, layer, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
    }

    SrefGeometry *AddSref(Element *element, Element *placed, int32_t x = 0, int32_t y = 0)
    {
        auto *reference = new SrefGeometry;
        reference->structureName = placed ? placed->name : "MISSING";
        reference->referencedElement = placed;
        reference->points = {{x, y}};
        element->geometries.push_back(reference);
        if (placed)
            placed->isReferenced = true;
        return reference;
    }

    // An array of `columns` x `rows` placements: `points` are the origin,
    // the point past the last column and the point past the last row.
    ArefGeometry *AddAref(Element *element, Element *placed, int16_t columns, int16_t rows, std::vector<Point> points)
    {
        auto *array = new ArefGeometry;
        array->structureName = placed ? placed->name : "MISSING";
        array->referencedElement = placed;
        array->columns = columns;
        array->rows = rows;
        array->points = std::move(points);
        element->geometries.push_back(array);
        if (placed)
            placed->isReferenced = true;
        return array;
    }

    // Named layer entries in the given order, before any geometry adds more.
    void AddLayers(std::initializer_list<int16_t> numbers)
    {
        for (int16_t number : numbers)
            LayerEntry(Current(), number).name = "L" + std::to_string(number);
    }

    Layout *layout;

private:
    Library *Current()
    {
        if (layout->libraries.empty())
            AddLibrary();
        return layout->libraries.back();
    }

    Library *LibraryOf(const Element *element)
    {
        for (Library *library : layout->libraries)
            if (std::find(library->elements.begin(), library->elements.end(), element) != library->elements.end())
                return library;
        return Current();
    }

    static Layer &LayerEntry(Library *library, int16_t number)
    {
        for (Layer &layer : library->layers)
            if (layer.number == number)
                return layer;
        library->layers.push_back(Layer{number, {}, {}});
        return library->layers.back();
    }
};
