/*
 * Tests use this code to get a layout from generated GDS bytes, hold it and compare it as text.
 * The fixture writes the bytes under its folder and passes the resulting wide path to
 * CreateLayoutFromFile. The result is held in a pointer whose deleter calls FreeLayout, so a
 * layout is released by the library even when a test stops early. Describe makes two passes, one
 * that numbers elements and geometries by address and one that prints, so that links come out as
 * positions instead of addresses.
 */
#pragma once

// Shared helpers of the layout library tests: the five exports, an owning
// layout pointer, a fixture with its own temporary folder, and a full text
// dump of a layout that also tells whether its links stay inside it.

#include "GdsWriter.h"
#include "Layout.h"
#include "LayoutLibraryApi.h"
#include "WideText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <unordered_map>

extern "C" {
// C linkage leaves the parameter types out of the symbol name, so a changed signature could still
// link. The assertions below turn such a mismatch into a compile error.
Layout *CreateLayoutFromFile(std::wstring fileName);
void ReadLayoutFromFile(std::wstring fileName, Layout *layout);
void ClearLayout(Layout *layout);
void CopyLayout(Layout *source, Layout *destination);
void FreeLayout(Layout **layout);
}

// The program binds the exports through these types; keep both in step.
static_assert(std::is_same_v<decltype(&CreateLayoutFromFile), CreateLayoutFromFileFunction>);
static_assert(std::is_same_v<decltype(&ReadLayoutFromFile), ReadLayoutFromFileFunction>);
static_assert(std::is_same_v<decltype(&ClearLayout), ClearLayoutFunction>);
static_assert(std::is_same_v<decltype(&CopyLayout), CopyLayoutFunction>);
static_assert(std::is_same_v<decltype(&FreeLayout), FreeLayoutFunction>);

struct LayoutRelease {
    // The parameter is a copy of the pointer, so the reset to null that FreeLayout does lands in
    // that copy, not in the unique_ptr. The deleter is not called for a null pointer.
    void operator()(Layout *layout) const { FreeLayout(&layout); }
};
using LayoutPtr = std::unique_ptr<Layout, LayoutRelease>;

// A layout made by the caller, as the program makes them.
inline LayoutPtr NewLayout() { return LayoutPtr(new Layout); }

// Looks only at the first element of the first library: if that one is empty, the answer is null
// even when a later element has geometries. The layout keeps ownership of the result.
inline const Geometry *FirstGeometry(const Layout &layout)
{
    // The order matters: each test makes the index used by the next one valid.
    if (layout.libraries.empty() || layout.libraries[0]->elements.empty()
        || layout.libraries[0]->elements[0]->geometries.empty())
        return nullptr;
    return layout.libraries[0]->elements[0]->geometries[0];
}

// Everything a layout holds, one line per record. Links are written as the
// position of their target inside the same layout, or FOREIGN when they
// point anywhere else, so equal dumps of a copy also prove that the copy
// links only to itself.
inline std::string Describe(const Layout *layout)
{
    if (!layout)
        return "null layout\n";
    // Both maps must be complete before printing starts, because a reference may point to an
    // element that comes later, as TOP does to LEAF when TOP is stored first.
    std::unordered_map<const Element *, std::string> elementIds;
    std::unordered_map<const Geometry *, std::string> geometryIds;
    for (size_t l = 0; l < layout->libraries.size(); ++l) {
        const Library *library = layout->libraries[l];
        for (size_t e = 0; e < library->elements.size(); ++e) {
            // Positions count from zero: the second element of the first library is "0/1", and its
            // third geometry is "0/1/2".
            const std::string id = std::to_string(l) + "/" + std::to_string(e);
            elementIds.emplace(library->elements[e], id);
            const auto &geometries = library->elements[e]->geometries;
            for (size_t g = 0; g < geometries.size(); ++g)
                geometryIds.emplace(geometries[g], id + "/" + std::to_string(g));
        }
    }
    // A reference without a target prints as null, which keeps it apart from one that leaves the
    // layout. The lookup compares addresses and does not follow the link.
    auto elementId = [&](const Element *e) -> std::string {
        if (!e)
            return "null";
        auto found = elementIds.find(e);
        return found == elementIds.end() ? "FOREIGN" : found->second;
    };
    auto geometryId = [&](const Geometry *g) -> std::string {
        auto found = geometryIds.find(g);
        return found == geometryIds.end() ? "FOREIGN" : found->second;
    };

    std::ostringstream out;
    // Seventeen significant digits tell any two different doubles apart. With the default six,
    // 0.001 and 0.0010000001 would print alike and hide a difference.
    out << std::setprecision(17);
    out << "layout '" << WideToUtf8(layout->fileName) << "' type " << layout->fileType << "\n";
    for (const Library *library : layout->libraries) {
        out << "library '" << library->name << "' units " << library->dbUnitInUserUnits << " "
            << library->dbUnitInMeters << " box " << library->minX << " " << library->minY << " "
            << library->maxX << " " << library->maxY << "\n";
        for (const Element *element : library->elements) {
            out << " element '" << element->name << "' referenced " << element->isReferenced << " box "
                << element->minX << " " << element->minY << " " << element->maxX << " " << element->maxY << "\n";
            for (const Geometry *g : element->geometries) {
                out << "  kind " << g->kind << " layer " << g->layer;
                // The casts below rely on kind matching the real type of the object. A kind
                // without a case still gets its layer, properties and points printed.
                switch (g->kind) {
                case BOUNDARY: out << " datatype " << static_cast<const BoundaryGeometry *>(g)->dataType; break;
                case PATH: {
                    auto *p = static_cast<const PathGeometry *>(g);
                    out << " datatype " << p->dataType << " pathtype " << p->pathType << " width " << p->width
                        << " extensions " << p->beginExtension << " " << p->endExtension;
                    break;
                }
                case TEXT: {
                    auto *t = static_cast<const TextGeometry *>(g);
                    out << " texttype " << t->textType << " presentation " << t->presentation << " pathtype "
                        << t->pathType << " strans " << t->strans << " mag " << t->magnification << " width "
                        << t->width << " text '" << t->text << "' angle " << t->angle;
                    break;
                }
                case BOX: out << " boxtype " << static_cast<const BoxGeometry *>(g)->boxType; break;
                case SREF: {
                    auto *s = static_cast<const SrefGeometry *>(g);
                    // Name and target are printed separately because the name alone does not tell
                    // which element was linked. After a file with TOP and LEAF is read twice, the
                    // second TOP shows "-> 0/1", the first LEAF, not "1/1".
                    out << " sname '" << s->structureName << "' -> " << elementId(s->referencedElement)
                        << " strans " << s->strans << " mag " << s->magnification << " angle " << s->angle;
                    break;
                }
                case AREF: {
                    auto *a = static_cast<const ArefGeometry *>(g);
                    out << " sname '" << a->structureName << "' -> " << elementId(a->referencedElement)
                        << " strans " << a->strans << " mag " << a->magnification << " angle " << a->angle
                        << " colrow " << a->columns << " " << a->rows;
                    break;
                }
                }
                out << " properties";
                for (const Property &p : g->properties)
                    out << " " << p.attribute << "='" << p.value << "'";
                out << " points";
                for (const Point &p : g->points)
                    out << " " << p.x << "," << p.y;
                out << "\n";
            }
        }
        // Entries keep their order and repeats, so indexing a library twice shows up as "0/0/0
        // 0/1/0 0/0/0 0/1/0".
        for (const Layer &layer : library->layers) {
            out << " layer " << layer.number << " '" << layer.name << "':";
            for (const Geometry *g : layer.geometries)
                out << " " << geometryId(g);
            out << "\n";
        }
    }
    return out.str();
}

// Each test gets a fresh folder for its files, removed afterwards.
class LayoutFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the string must be writable and end
        // with them.
        std::string pattern = (std::filesystem::temp_directory_path() / "quenlo-layout-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Reached only when the folder exists: a failed assertion leaves SetUp first, and dir
        // stays empty.
        dir = pattern;
    }

    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing, so leftovers do not
        // fail the test.
        std::filesystem::remove_all(dir, ignored);
    }

    // Writes the bytes to `name` inside the test folder; answers the full path.
    std::wstring Write(const std::string &name, const gdsw::Bytes &bytes)
    {
        // The name must be relative, since an absolute one would replace dir. It may contain
        // folders: "old.dir/chip" has old.dir created first. Writing the same name again replaces
        // the file.
        const std::filesystem::path path = dir / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so the check below also catches a write that fails only at
        // that point.
        file.close();
        EXPECT_TRUE(file) << "cannot write " << path;
        return Utf8ToWide(path.string());
    }
    std::wstring Write(const std::string &name, const gdsw::GdsWriter &writer) { return Write(name, writer.Data()); }

    // The result is null when the library cannot read the file or no reader takes the name's
    // extension, so callers check it before use.
    LayoutPtr Read(const gdsw::GdsWriter &writer, const std::string &name = "test.gds")
    {
        return LayoutPtr(CreateLayoutFromFile(Write(name, writer)));
    }

    // Empty until SetUp has run, so a derived fixture that overrides SetUp calls this one before
    // using it.
    std::filesystem::path dir;
};
