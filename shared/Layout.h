#pragma once

// The in-memory layout model. One definition of these records is compiled
// into the program, the layout library and every item module, and records
// cross those boundaries as raw pointers. Field order and types are therefore
// part of the binary contract: never reorder, insert or retype a field.
//
// Words: an *element* is a GDSII structure (cell); a *geometry* is a GDSII
// element (boundary, path, text, box, structure or array reference).
//
// Ownership is a tree: Layout -> Library -> Element -> geometry. Layer entries
// belong to their library but only point at geometries. All deliverables
// allocate from one heap, so a record made in one may be released in another.

#include <cstdint>
#include <string>
#include <vector>

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

struct Property {
    int16_t attribute = 0;
    std::string value;
};

enum GeometryKind : int32_t {
    BOUNDARY = 1,
    PATH = 2,
    TEXT = 3,
    BOX = 4,
    SREF = 5,
    AREF = 6,
};

// The head every geometry record starts with. `kind` alone tells which
// record follows; there are no virtual functions, so release a geometry with
// DeleteGeometry, never with a plain delete of the head.
struct Geometry {
    GeometryKind kind;
    int16_t layer = -1;
    std::vector<Property> properties;
    std::vector<Point> points; // database units

protected:
    explicit Geometry(GeometryKind k) : kind(k) {}
};

struct BoundaryGeometry : Geometry {
    int16_t dataType = 0;
    BoundaryGeometry() : Geometry(BOUNDARY) {}
};

struct PathGeometry : Geometry {
    int16_t dataType = 0;
    int16_t pathType = 0;
    int32_t width = 0;
    // BGNEXTN and ENDEXTN: how far a path of type 4 reaches past its first
    // and last point, in database units (negative: it stops short).
    int32_t beginExtension = 0;
    int32_t endExtension = 0;
    PathGeometry() : Geometry(PATH) {}
};

struct TextGeometry : Geometry {
    int16_t textType = 0;
    int16_t presentation = 0;
    int16_t pathType = 0;
    int16_t strans = 0;
    double magnification = 1.0;
    int32_t width = 0;
    std::string text;
    double angle = 0.0; // degrees counter-clockwise; 0 when the file has no ANGLE
    TextGeometry() : Geometry(TEXT) {}
};

struct BoxGeometry : Geometry {
    int16_t boxType = 0;
    // Made by the program from a rectangle boundary (Import's boxes
    // option), not read from a BOX record: drawn as that boundary was.
    bool madeFromBoundary = false;
    BoxGeometry() : Geometry(BOX) {}
};

struct Element;

struct SrefGeometry : Geometry {
    std::string structureName;
    Element *referencedElement = nullptr; // not owning; same layout only
    int16_t strans = 0;
    double magnification = 1.0;
    double angle = 0.0; // degrees counter-clockwise; 0 when the file has no ANGLE
    SrefGeometry() : Geometry(SREF) {}
};

// An array reference: one record of the file, never expanded in memory.
// `points` holds the record's three points as the file gives them: the
// origin, the point past the last column and the point past the last row.
// Columns or rows under 1, or fewer than three points, give no placements.
struct ArefGeometry : Geometry {
    std::string structureName;
    Element *referencedElement = nullptr; // not owning; same layout only
    int16_t strans = 0;
    double magnification = 1.0;
    double angle = 0.0; // degrees counter-clockwise
    int16_t columns = 0;
    int16_t rows = 0;
    ArefGeometry() : Geometry(AREF) {}
};

// Releases a geometry as the record of its kind, so that a text's string and
// a reference's name go with it. Null is ignored.
inline void DeleteGeometry(Geometry *geometry)
{
    if (!geometry)
        return;
    switch (geometry->kind) {
    case BOUNDARY: delete static_cast<BoundaryGeometry *>(geometry); break;
    case PATH: delete static_cast<PathGeometry *>(geometry); break;
    case TEXT: delete static_cast<TextGeometry *>(geometry); break;
    case BOX: delete static_cast<BoxGeometry *>(geometry); break;
    case SREF: delete static_cast<SrefGeometry *>(geometry); break;
    case AREF: delete static_cast<ArefGeometry *>(geometry); break;
    // No other kind is made by this system. For a foreign record only the
    // head is known: destroy that and free the block without a size.
    default:
        geometry->~Geometry();
        ::operator delete(geometry);
        break;
    }
}

// The element a structure or array reference places; null for any other
// geometry and for an unresolved reference.
inline Element *PlacedElement(const Geometry &geometry)
{
    if (geometry.kind == SREF)
        return static_cast<const SrefGeometry &>(geometry).referencedElement;
    if (geometry.kind == AREF)
        return static_cast<const ArefGeometry &>(geometry).referencedElement;
    return nullptr;
}

struct Element {
    std::string name;
    std::vector<Geometry *> geometries; // owned, file order
    // Box of the element's own geometries, references excluded except a
    // leading one. An element with no point to seed from has the box 0,0,0,0.
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;
    bool isReferenced = false; // false: a top-level element
};

struct Layer {
    int16_t number = 0;
    std::string name; // UTF-8; empty as read
    std::vector<Geometry *> geometries; // not owning; references never listed
};

struct Library {
    std::string name;
    // Both 0 until the file's UNITS record sets them.
    double dbUnitInUserUnits = 0.0;
    double dbUnitInMeters = 0.0;
    std::vector<Element *> elements; // owned, file order
    std::vector<Layer> layers;       // in order of first appearance
    // Union of the top-level elements' boxes; 0,0,0,0 when there is none.
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;
};

struct Layout {
    std::wstring fileName;  // set only by a successful read, and by a copy
    int32_t fileType = 0;   // 0: nothing read, 1: GDSII stream
    std::vector<Library *> libraries; // owned; empty means an empty layout
};

// Another tool's context cell (KLayout's) holds references that carry that
// tool's data as properties, and is read back only while it holds nothing
// else: operations leave it alone, and it is no top cell to draw or
// compare.
inline bool IsContextCell(const Element &element)
{
    return element.name == "$$$CONTEXT_INFO$$$";
}

// Releases a layout wholly: its libraries, their elements and geometries, and
// the record itself. The same work as the layout library's FreeLayout, for
// code that holds the records but not the library. Null is ignored.
inline void DeleteLayout(Layout *layout)
{
    if (!layout)
        return;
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
