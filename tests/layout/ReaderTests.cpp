// The GDSII reader over whole files: references, libraries, the layer index,
// boxes, large records, and damaged files.

#include "LayoutTestSupport.h"

#include <climits>
#include <iterator>
#include <map>

using namespace gdsw;

namespace {

// Returns the first match in library order, or null. Callers assert on the result before they
// dereference it.
const Element *ElementNamed(const Library &library, const std::string &name)
{
    for (const Element *element : library.elements)
        if (element->name == name)
            return element;
    return nullptr;
}

// The index counts all geometries of the element, not just the references, and at() throws when it
// is out of range. The cast is unchecked, so the caller must know that a reference stands there.
const SrefGeometry &SrefAt(const Element &element, size_t index)
{
    return *static_cast<const SrefGeometry *>(element.geometries.at(index));
}

// The order of the fields matters, since the tables fill them by position: minimum x and y, then
// maximum x and y.
struct Box {
    int32_t minX, minY, maxX, maxY;
};

// A template, so that elements and libraries, which both carry the four limits, share it. EXPECT
// is used so that one failure reports every side that differs.
template <class Record> void ExpectBox(const Record &record, Box box)
{
    EXPECT_EQ(record.minX, box.minX);
    EXPECT_EQ(record.minY, box.minY);
    EXPECT_EQ(record.maxX, box.maxX);
    EXPECT_EQ(record.maxY, box.maxY);
}

// ---------------------------------------------------------------- references

using ReaderReferences = LayoutFileTest;

TEST_F(ReaderReferences, ResolveForwardAndBackwardAndMarkTheirTargets)
{
    GdsWriter w;
    w.Header().BeginLibrary("LIB");
    // LEAF is not defined yet at this point, which makes this the forward reference; the one in
    // OTHER is the backward one.
    w.BeginStructure("TOP").Rect(1, 0, 0, 10, 10).Sref("LEAF", 100, 100).EndStructure();
    // LEAF lies far from everything else, so the library box would reach -500 if a referenced
    // element were counted.
    w.BeginStructure("LEAF").Rect(2, -500, -500, -400, -400).EndStructure();
    w.BeginStructure("OTHER").Rect(3, 50, 50, 60, 60).Sref("LEAF", 0, 0);
    // The array starts at -900 and comes after a rectangle, so a widened box would show at once in
    // OTHER.
    w.Aref("LEAF", 2, 1, {-900, 0}, {-880, 0}, {-900, 5}).EndStructure();
    w.EndLibrary();

    LayoutPtr layout = Read(w);
    ASSERT_NE(layout, nullptr);
    const Library &library = *layout->libraries.at(0);
    const Element *top = ElementNamed(library, "TOP");
    const Element *leaf = ElementNamed(library, "LEAF");
    const Element *other = ElementNamed(library, "OTHER");
    ASSERT_TRUE(top && leaf && other);

    EXPECT_EQ(SrefAt(*top, 1).referencedElement, leaf);
    EXPECT_EQ(SrefAt(*other, 1).referencedElement, leaf);
    EXPECT_EQ(static_cast<const ArefGeometry *>(other->geometries.at(2))->referencedElement, leaf);
    EXPECT_TRUE(leaf->isReferenced);
    EXPECT_FALSE(top->isReferenced);
    EXPECT_FALSE(other->isReferenced);
    // Only top-level elements make the library box; a later array does not
    // widen its element's box.
    ExpectBox(*other, {50, 50, 60, 60});
    // The union of TOP, 0 to 10, and OTHER, 50 to 60. The reference placed at (100, 100) does not
    // extend it.
    ExpectBox(library, {0, 0, 60, 60});
    // References and arrays are on no layer list.
    ASSERT_EQ(library.layers.size(), 3u);
    // Layers 1, 2 and 3 have one rectangle each; a reference or array put on a list would raise a
    // count or add an entry.
    for (const Layer &layer : library.layers)
        EXPECT_EQ(layer.geometries.size(), 1u) << "layer " << layer.number;
}

// An array alone makes its target a placed element, and fails the read when
// it names none, exactly as a structure reference does.
TEST_F(ReaderReferences, ArraysResolveMarkAndFailLikeReferences)
{
    GdsWriter w;
    w.Header().BeginLibrary("LIB");
    // The array leads the structure, and its other two points, 23 across and 11 up, lie outside
    // the rectangle. They would show in the box if more than the origin counted.
    w.BeginStructure("TOP").Aref("LEAF", 3, 2, {-7, -9}, {23, -9}, {-7, 11}).Rect(1, 0, 0, 4, 4).EndStructure();
    w.BeginStructure("LEAF").Rect(2, 0, 0, 10, 10).EndStructure().EndLibrary();
    LayoutPtr layout = Read(w);
    ASSERT_NE(layout, nullptr);
    const Library &library = *layout->libraries.at(0);
    const Element *top = ElementNamed(library, "TOP");
    const Element *leaf = ElementNamed(library, "LEAF");
    ASSERT_TRUE(top && leaf);
    EXPECT_EQ(static_cast<const ArefGeometry *>(top->geometries.at(0))->referencedElement, leaf);
    EXPECT_TRUE(leaf->isReferenced);
    EXPECT_FALSE(top->isReferenced);
    // The leading array seeds the box with its origin, as a leading reference does.
    ExpectBox(*top, {-7, -9, 4, 4});
    // LEAF is placed by the array, so TOP is the one top-level element and gives the library its
    // box.
    ExpectBox(library, {-7, -9, 4, 4});

    GdsWriter missing;
    missing.Header().BeginLibrary("LIB").BeginStructure("TOP").Rect(1, 0, 0, 4, 4);
    missing.Aref("NOWHERE", 1, 1, {0, 0}, {1, 0}, {0, 1}).EndStructure().EndLibrary();
    // One unresolved array makes the whole read return null, even though the rectangle before it
    // is sound. The second file name keeps the two files of this test apart.
    EXPECT_EQ(Read(missing, "missing.gds"), nullptr);
}

TEST_F(ReaderReferences, ResolveAcrossLibrariesInBothDirections)
{
    GdsWriter w;
    w.Header();
    // B is in a library that begins after this one has ended, so looking names up at ENDLIB would
    // come too early.
    w.BeginLibrary("ONE").BeginStructure("A").Sref("B", 1, 2).EndStructure().EndLibrary();
    w.BeginLibrary("TWO").BeginStructure("B").Rect(1, 0, 0, 4, 4).EndStructure();
    // The opposite direction: C refers back to an element of a library that is already closed.
    w.BeginStructure("C").Sref("A", 7, 9).EndStructure().EndLibrary();

    LayoutPtr layout = Read(w);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->libraries.size(), 2u);
    const Library &one = *layout->libraries[0];
    const Library &two = *layout->libraries[1];
    EXPECT_EQ(SrefAt(*one.elements.at(0), 0).referencedElement, two.elements.at(0));
    EXPECT_EQ(SrefAt(*two.elements.at(1), 0).referencedElement, one.elements.at(0));
    EXPECT_TRUE(one.elements[0]->isReferenced);
    EXPECT_TRUE(two.elements[0]->isReferenced);
    EXPECT_FALSE(two.elements[1]->isReferenced);
    // ONE has no top-level element; C's box comes from its leading reference.
    ExpectBox(one, {0, 0, 0, 0});
    // C holds just the reference at (7, 9), which seeds its box as a single point. B is
    // referenced, so its rectangle from 0 to 4 is left out.
    ExpectBox(two, {7, 9, 7, 9});
}

TEST_F(ReaderReferences, TheFirstElementOfANameWins)
{
    GdsWriter w;
    w.Header();
    w.BeginLibrary("ONE").BeginStructure("ODD").Rect(1, 0, 0, 1, 1).EndStructure();
    w.BeginStructure("ODD").Rect(2, 0, 0, 2, 2).EndStructure().EndLibrary();
    w.BeginLibrary("TWO").BeginStructure("ODD").Rect(3, 50, 50, 60, 60).EndStructure();
    // The name without its padding NUL is the same name.
    w.BeginStructure("TOP").Empty(Rec::SREF).Raw(Rec::SNAME, {'O', 'D', 'D'}).Xy({{0, 0}}).Empty(Rec::ENDEL).EndStructure();
    w.EndLibrary();

    LayoutPtr layout = Read(w);
    ASSERT_NE(layout, nullptr);
    const Library &one = *layout->libraries.at(0);
    const Library &two = *layout->libraries.at(1);
    // The reference is in TWO, which has its own ODD, yet it links to the first one in the file:
    // names are looked up in file order, not in the own library first.
    EXPECT_EQ(SrefAt(*two.elements.at(1), 0).referencedElement, one.elements.at(0));
    EXPECT_TRUE(one.elements[0]->isReferenced);
    // The duplicates stay in the layout but are never targets, so they count as top-level
    // elements.
    EXPECT_FALSE(one.elements[1]->isReferenced);
    EXPECT_FALSE(two.elements[0]->isReferenced);
    // The second ODD covers 50 to 60 and TOP is seeded at the origin by its reference. Both are
    // top-level, so the union runs from 0 to 60.
    ExpectBox(two, {0, 0, 60, 60});
}

TEST_F(ReaderReferences, AnUnresolvedReferenceFailsTheRead)
{
    // Names must match byte for byte: no case folding, no prefixes.
    for (const char *name : {"MISSING", "leaf", "LEA", "LEAFX"}) {
        SCOPED_TRACE(name);
        GdsWriter w;
        // LEAF is also referenced correctly, so the failure must come from the one bad name that
        // follows.
        w.Header().BeginLibrary("LIB").BeginStructure("TOP").Rect(4, 0, 0, 10, 10).Sref("LEAF", 0, 0);
        w.Sref(name, 5, 5).EndStructure().BeginStructure("LEAF").Rect(5, 0, 0, 1, 1).EndStructure().EndLibrary();
        const std::wstring file = Write("unresolved.gds", w);

        Layout *created = CreateLayoutFromFile(file);
        EXPECT_EQ(created, nullptr);
        // Normally called with a null layout here; if the expectation above fails, it releases the
        // layout that was created.
        FreeLayout(&created);

        // Into a caller's layout: everything read stays, unfinished.
        LayoutPtr layout = NewLayout();
        // These two values differ from what a read would set, which shows what ReadLayoutFromFile
        // touches: the type is overwritten and the name is left alone.
        layout->fileName = L"earlier.gds";
        layout->fileType = 5;
        ReadLayoutFromFile(file, layout.get());
        EXPECT_EQ(layout->fileName, L"earlier.gds");
        EXPECT_EQ(layout->fileType, 1);
        ASSERT_EQ(layout->libraries.size(), 1u);
        const Library &library = *layout->libraries[0];
        ASSERT_EQ(library.elements.size(), 2u);
        ASSERT_EQ(library.elements[0]->geometries.size(), 3u);
        // The unmatched reference stays in the element with a null target, so code that uses a
        // layout after a failed read must expect null links.
        EXPECT_EQ(SrefAt(*library.elements[0], 2).referencedElement, nullptr);
        // The rectangles were read, yet there is no index and no box: both are made only after the
        // references have been resolved.
        EXPECT_TRUE(library.layers.empty());
        ExpectBox(library, {0, 0, 0, 0});
    }
}

// A cycle is only links: it reads, resolves and copies like any hierarchy.
// Every element of it is placed, so none is top-level and the library box
// stays empty.
TEST_F(ReaderReferences, CyclesResolveAndCopy)
{
    GdsWriter w;
    w.Header().BeginLibrary("LIB");
    w.BeginStructure("A").Rect(1, 0, 0, 5, 5).Sref("B", 10, 0).EndStructure();
    // B closes the cycle through A and also refers to itself, the shortest cycle there is.
    w.BeginStructure("B").Rect(2, 0, 0, 5, 5).Sref("A", 0, 10).Sref("B", 1, 1).EndStructure();
    w.EndLibrary();

    LayoutPtr layout = Read(w);
    ASSERT_NE(layout, nullptr);
    const Library &library = *layout->libraries.at(0);
    const Element *a = ElementNamed(library, "A");
    const Element *b = ElementNamed(library, "B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(SrefAt(*a, 1).referencedElement, b);
    EXPECT_EQ(SrefAt(*b, 1).referencedElement, a);
    EXPECT_EQ(SrefAt(*b, 2).referencedElement, b);
    EXPECT_TRUE(a->isReferenced);
    EXPECT_TRUE(b->isReferenced);
    ExpectBox(library, {0, 0, 0, 0});

    LayoutPtr copy = NewLayout();
    CopyLayout(layout.get(), copy.get());
    // The dumps match for cyclic input too. A copy that followed the links recursively would never
    // come back from this layout.
    EXPECT_EQ(Describe(copy.get()), Describe(layout.get()));
}

// ------------------------------------------------------------- libraries

using ReaderLibraries = LayoutFileTest;

TEST_F(ReaderLibraries, EachBgnlibAfterEndlibStartsAnotherLibrary)
{
    GdsWriter w;
    w.Header();
    w.BeginLibrary("FIRST").BeginStructure("A").Rect(1, 0, 0, 10, 10).EndStructure().EndLibrary();
    // Written record by record so that the library gets its own units; both numbers are powers of
    // two and compare exactly.
    w.Empty(Rec::BGNLIB).String(Rec::LIBNAME, "SECOND").Real8(Rec::UNITS, {0.5, 2.0});
    w.BeginStructure("B").Rect(1, 20, 20, 30, 30).Rect(2, 25, 25, 26, 26).EndStructure().EndLibrary();
    w.Empty(Rec::BGNLIB).String(Rec::LIBNAME, "THIRD").EndLibrary();

    LayoutPtr layout = Read(w);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->libraries.size(), 3u);
    const Library &first = *layout->libraries[0];
    const Library &second = *layout->libraries[1];
    const Library &third = *layout->libraries[2];
    EXPECT_EQ(first.name, "FIRST");
    EXPECT_EQ(second.name, "SECOND");
    EXPECT_EQ(third.name, "THIRD");
    EXPECT_EQ(second.dbUnitInUserUnits, 0.5);
    EXPECT_EQ(second.dbUnitInMeters, 2.0);
    ASSERT_EQ(first.elements.size(), 1u);
    ASSERT_EQ(second.elements.size(), 1u);
    EXPECT_TRUE(third.elements.empty());
    // Each library has its own layer index and box.
    ASSERT_EQ(first.layers.size(), 1u);
    // Layer 1 occurs in the first two libraries, and each has its own entry for it.
    ASSERT_EQ(second.layers.size(), 2u);
    // The index refers to the same geometry object that the element holds, not to a copy, so the
    // pointers must be equal.
    EXPECT_EQ(first.layers[0].geometries.at(0), first.elements[0]->geometries.at(0));
    EXPECT_EQ(second.layers[0].geometries.at(0), second.elements[0]->geometries.at(0));
    ExpectBox(first, {0, 0, 10, 10});
    ExpectBox(second, {20, 20, 30, 30});
    // A library without elements keeps a box of zeros, even when the one before it had a box away
    // from the origin.
    ExpectBox(third, {0, 0, 0, 0});
}

// ----------------------------------------------------------- layer index

using ReaderLayerIndex = LayoutFileTest;

TEST_F(ReaderLayerIndex, EntriesInOrderOfFirstAppearanceAcrossElements)
{
    GdsWriter w;
    w.Header().BeginLibrary("LIB");
    // Layer 20 comes before 10, so an index sorted by number would fail the test. The reference
    // takes a place in the element but none in the index.
    w.BeginStructure("E1").Rect(20, 0, 0, 1, 1).Text(10, "t", 0, 0).Sref("E2", 0, 0);
    w.Empty(Rec::BOUNDARY).Xy({{0, 0}, {1, 0}, {0, 1}, {0, 0}}).Empty(Rec::ENDEL).EndStructure(); // no LAYER
    w.BeginStructure("E2").Rect(10, 0, 0, 1, 1).Rect(-5, 0, 0, 1, 1).Rect(20, 0, 0, 1, 1);
    // The smallest and, below, the largest 16-bit numbers are ordinary layers and need entries of
    // their own.
    w.Empty(Rec::PATH).Int16(Rec::LAYER, {-32768}).Xy({{0, 0}, {1, 1}}).Empty(Rec::ENDEL);
    w.Empty(Rec::BOX).Int16(Rec::LAYER, {32767}).Xy({{0, 0}}).Empty(Rec::ENDEL).EndStructure();
    w.EndLibrary();

    LayoutPtr layout = Read(w);
    ASSERT_NE(layout, nullptr);
    const Library &library = *layout->libraries.at(0);
    const auto &e1 = library.elements.at(0)->geometries;
    const auto &e2 = library.elements.at(1)->geometries;
    // The reference is e1[2], which is why the boundary without a layer is e1[3] in the expected
    // lists.
    ASSERT_EQ(e1.size(), 4u);
    ASSERT_EQ(e2.size(), 5u);

    struct Expected {
        int16_t number;
        std::vector<const Geometry *> members;
    };
    // Entries follow first appearance: 20, 10 and -1 from E1, then -5, -32768 and 32767 from E2.
    // The layers 10 and 20 in E2 join the existing entries, behind the members from E1.
    const std::vector<Expected> expected = {
        {20, {e1[0], e2[2]}}, {10, {e1[1], e2[0]}}, {-1, {e1[3]}},
        {-5, {e2[1]}},        {-32768, {e2[3]}},    {32767, {e2[4]}},
    };
    ASSERT_EQ(library.layers.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Layer &layer = library.layers[i];
        EXPECT_EQ(layer.number, expected[i].number) << "entry " << i;
        EXPECT_TRUE(layer.name.empty());
        // The list is rebuilt with const pointers, so that a single comparison covers the members,
        // their number and their order.
        EXPECT_EQ(std::vector<const Geometry *>(layer.geometries.begin(), layer.geometries.end()),
                  expected[i].members)
            << "layer " << layer.number;
    }
}

// ------------------------------------------------------------------ boxes

struct ElementBoxCase {
    // The body writes just the contents of TOP; the test adds the file around it. A plain function
    // pointer is enough because the lambdas capture nothing.
    const char *name;
    void (*body)(GdsWriter &);
    Box box;
};

std::ostream &operator<<(std::ostream &out, const ElementBoxCase &row) { return out << row.name; }

// The first geometry seeds the box whatever its kind, and later references and arrays are left
// out. A first geometry without points seeds it at (0, 0), so a rectangle from 5 to 10 after it
// gives 0 to 10. A path of width 1000 along y = 0 keeps a flat box, not one from -500 to 500. A
// box can span the whole 32-bit range, so its width may not fit an int32_t.
const ElementBoxCase kElementBoxCases[] = {
    {"FivePointBoundary", [](GdsWriter &w) { w.Rect(10, 0, 0, 10, 10); }, {0, 0, 10, 10}},
    {"LeadingReferenceCounts",
     [](GdsWriter &w) { w.Sref("CELL", -1000, -1000).Rect(1, 0, 0, 10, 10); }, {-1000, -1000, 10, 10}},
    {"LeadingArrayCountsItsOrigin",
     [](GdsWriter &w) { w.Aref("CELL", 2, 2, {-1000, -1000}, {0, -1000}, {-1000, 0}).Rect(1, 0, 0, 10, 10); },
     {-1000, -1000, 10, 10}},
    {"LaterArrayDoesNotCount",
     [](GdsWriter &w) { w.Rect(1, 0, 0, 10, 10).Aref("CELL", 2, 2, {-1000, -1000}, {5000, 0}, {0, 5000}); },
     {0, 0, 10, 10}},
    {"LaterReferenceDoesNotCount",
     [](GdsWriter &w) { w.Rect(1, 0, 0, 10, 10).Sref("CELL", -1000, -1000); }, {0, 0, 10, 10}},
    {"NoGeometry", [](GdsWriter &) {}, {0, 0, 0, 0}},
    {"FirstGeometryWithoutPointsSeedsAtOrigin",
     [](GdsWriter &w) { w.Empty(Rec::BOUNDARY).Int16(Rec::LAYER, {1}).Empty(Rec::ENDEL).Rect(1, 5, 5, 10, 10); }, {0, 0, 10, 10}},
    {"AllNegative", [](GdsWriter &w) { w.Rect(1, -30, -20, -10, -5); }, {-30, -20, -10, -5}},
    {"ExtremeCoordinatesCompareSigned",
     [](GdsWriter &w) { w.Boundary(1, {{0, 5}, {INT32_MIN, 0}, {INT32_MAX, -7}, {0, 5}}); },
     {INT32_MIN, -7, INT32_MAX, 5}},
    {"TextAnchorCounts", [](GdsWriter &w) { w.Rect(1, 0, 0, 10, 10).Text(2, "label", 50, -3); }, {0, -3, 50, 10}},
    {"PathCountsItsCentreLineOnly",
     [](GdsWriter &w) { w.Empty(Rec::PATH).Int16(Rec::LAYER, {1}).Int32(Rec::WIDTH, {1000}).Xy({{0, 0}, {100, 0}}).Empty(Rec::ENDEL); },
     {0, 0, 100, 0}},
};

class ElementBoxTable : public LayoutFileTest, public ::testing::WithParamInterface<ElementBoxCase> {};

TEST_P(ElementBoxTable, IsTheBoxOfItsOwnGeometries)
{
    GdsWriter w;
    // CELL is written in front of TOP for the rows that refer to it; without it those references
    // would not resolve and the read would return null.
    w.Header().BeginLibrary("LIB").BeginStructure("CELL").EndStructure().BeginStructure("TOP");
    GetParam().body(w);
    w.EndStructure().EndLibrary();
    LayoutPtr layout = Read(w);
    ASSERT_NE(layout, nullptr);
    // Found by name, because CELL comes first in the library.
    const Element *top = ElementNamed(*layout->libraries.at(0), "TOP");
    ASSERT_NE(top, nullptr);
    ExpectBox(*top, GetParam().box);
}

INSTANTIATE_TEST_SUITE_P(Reader, ElementBoxTable, ::testing::ValuesIn(kElementBoxCases),
                         [](const ::testing::TestParamInfo<ElementBoxCase> &info) { return info.param.name; });

using ReaderBoxes = LayoutFileTest;

TEST_F(ReaderBoxes, OneBoundaryMakesElementBoxLibraryBoxAndLayerEntry)
{
    GdsWriter w;
    // Four different numbers after the layer, so that swapped axes or swapped limits cannot pass
    // unnoticed.
    w.Header().BeginLibrary("LIB").BeginStructure("TOP").Rect(10, 3, 4, 13, 24).EndStructure().EndLibrary();
    LayoutPtr layout = Read(w);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->libraries.size(), 1u);
    const Library &library = *layout->libraries[0];
    ASSERT_EQ(library.elements.size(), 1u);
    const Element &top = *library.elements[0];
    EXPECT_FALSE(top.isReferenced);
    ASSERT_EQ(top.geometries.size(), 1u);
    EXPECT_EQ(top.geometries[0]->kind, BOUNDARY);
    // Rect writes a closed outline: four corners and the first one again.
    EXPECT_EQ(top.geometries[0]->points.size(), 5u);
    ASSERT_EQ(library.layers.size(), 1u);
    EXPECT_EQ(library.layers[0].number, 10);
    ASSERT_EQ(library.layers[0].geometries.size(), 1u);
    EXPECT_EQ(library.layers[0].geometries[0], top.geometries[0]);
    ExpectBox(top, {3, 4, 13, 24});
    ExpectBox(library, {3, 4, 13, 24});
}

TEST_F(ReaderBoxes, LibraryBoxIsTheUnionOfTopLevelElementsOnly)
{
    struct Case {
        const char *name;
        void (*structures)(GdsWriter &);
        Box box;
    };
    // The second case shows that zero is not mixed into the union: an element at 5 to 10 gives
    // exactly that box. In the third, both elements have geometry but each is placed by the other,
    // so nothing is left to count.
    const Case cases[] = {
        {"two top-level elements",
         [](GdsWriter &w) {
             w.BeginStructure("A").Rect(1, 0, 0, 10, 10).EndStructure();
             w.BeginStructure("B").Rect(1, 20, -5, 30, 5).EndStructure();
         },
         {0, -5, 30, 10}},
        {"one element away from the origin",
         [](GdsWriter &w) { w.BeginStructure("A").Rect(1, 5, 5, 10, 10).EndStructure(); }, {5, 5, 10, 10}},
        {"every element referenced",
         [](GdsWriter &w) {
             w.BeginStructure("A").Rect(1, 5, 5, 10, 10).Sref("B", 0, 0).EndStructure();
             w.BeginStructure("B").Rect(1, 50, 50, 60, 60).Sref("A", 0, 0).EndStructure();
         },
         {0, 0, 0, 0}},
        {"no elements", [](GdsWriter &) {}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GdsWriter w;
        w.Header().BeginLibrary("LIB");
        c.structures(w);
        w.EndLibrary();
        LayoutPtr layout = Read(w);
        ASSERT_NE(layout, nullptr);
        ExpectBox(*layout->libraries.at(0), c.box);
    }
}

// ------------------------------------------------------- large XY records

using ReaderLargeRecords = LayoutFileTest;

TEST_F(ReaderLargeRecords, XyLongerThan32767BytesIsReadWhole)
{
    // 4096 points: a length field of 32772, just past the sign bit; 8191: the
    // largest polygon one record can hold.
    for (int32_t count : {4096, 8191}) {
        SCOPED_TRACE(count);
        // The y values are -3 times x, so swapped coordinates or a shift by half a point would
        // change the result.
        std::vector<Pt> points;
        for (int32_t i = 0; i < count; ++i)
            points.push_back({i, -3 * i});
        GdsWriter w;
        w.Header().BeginLibrary("LIB").BeginStructure("TOP");
        w.Empty(Rec::BOUNDARY).Int16(Rec::LAYER, {1}).Xy(points).Empty(Rec::ENDEL);
        // The text behind the long record is found only if the reader skipped exactly the stated
        // length. Read as signed, 32772 would be -32764.
        w.Text(2, "after", 5, 5).EndStructure().EndLibrary();
        // Guards the test itself: a smaller count would no longer cross the signed 16-bit limit.
        ASSERT_GT(count * 8 + 4, 32767);

        LayoutPtr layout = Read(w);
        ASSERT_NE(layout, nullptr);
        const Element &top = *layout->libraries.at(0)->elements.at(0);
        ASSERT_EQ(top.geometries.size(), 2u);
        const auto &read = top.geometries[0]->points;
        ASSERT_EQ(read.size(), static_cast<size_t>(count));
        EXPECT_EQ(read[count - 1].x, count - 1);
        EXPECT_EQ(read[count - 1].y, -3 * (count - 1));
        EXPECT_EQ(static_cast<const TextGeometry *>(top.geometries[1])->text, "after");
        // With 4096 points the lowest y is -3 * 4095 = -12285 and the largest x is 4095. The upper
        // limit 5 comes from the text, since no point of the polygon lies above 0.
        ExpectBox(top, {0, -3 * (count - 1), count - 1, 5});
    }
}

// --------------------------------------------------------- damaged files

using ReaderDamagedFiles = LayoutFileTest;

// A small file that touches every kind of record the reader keeps.
GdsWriter SmallFile()
{
    GdsWriter w;
    w.Header().BeginLibrary("LIB");
    // LEAF is written before TOP, so a file cut after the SNAME in TOP still contains the target
    // of the reference.
    w.BeginStructure("LEAF").Rect(1, 0, 0, 10, 10).Text(2, "hi", 3, 3);
    w.Empty(Rec::BOUNDARY).Int16(Rec::LAYER, {1}).Int16(Rec::PROPATTR, {7}).String(Rec::PROPVALUE, "v");
    w.Xy({{0, 0}, {1, 0}, {0, 1}, {0, 0}}).Empty(Rec::ENDEL).EndStructure();
    w.BeginStructure("TOP").Sref("LEAF", 20, 20);
    w.Empty(Rec::PATH).Int16(Rec::LAYER, {3}).Int32(Rec::WIDTH, {4}).Xy({{0, 0}, {40, 0}}).Empty(Rec::ENDEL);
    w.Empty(Rec::BOX).Int16(Rec::LAYER, {4}).Int16(Rec::BOXTYPE, {1}).Xy({{1, 1}, {2, 2}}).Empty(Rec::ENDEL);
    w.EndStructure().EndLibrary();
    return w;
}

std::string ReadAndDescribe(const std::wstring &file)
{
    // The smart pointer takes over the raw result, so the layout is released on return.
    LayoutPtr layout(CreateLayoutFromFile(file));
    if (layout) {
        EXPECT_EQ(layout->fileType, 1);
        layout->fileName.clear(); // compare content only
    }
    // The pointer is null when the read failed and is passed on as it is, so two failed reads can
    // be compared like two good ones.
    return Describe(layout.get());
}

TEST_F(ReaderDamagedFiles, TruncatedAnywhereReadsTheWholeRecordsBeforeTheCut)
{
    const Bytes full = SmallFile().Data();
    std::map<size_t, std::string> atBoundary; // record start -> dump of the file cut there
    // A record starts with its big-endian length, which includes the four header bytes, so adding
    // it leads to the next record: bytes 0x00 0x06 mean six bytes further on. The loop ends
    // because no record of SmallFile has length zero.
    for (size_t offset = 0; offset < full.size(); offset += (full[offset] << 8) | full[offset + 1])
        atBoundary[offset] = "";
    // The end of the file is a boundary too, though no record starts there. It also gives the
    // search below an upper bound for every cut.
    atBoundary[full.size()] = "";
    for (auto &[offset, dump] : atBoundary)
        dump = ReadAndDescribe(Write("cut.gds", Bytes(full.begin(), full.begin() + offset)));
    // If the empty and the complete file had the same dump, the comparisons below would prove
    // nothing.
    EXPECT_NE(atBoundary[full.size()], atBoundary[0]);

    for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        // upper_bound finds the first boundary after the cut, and the one before it is where the
        // last whole record ended. With boundaries at 0 and 6, cuts 0 to 5 map to 0 and cut 6 maps
        // to 6. Key 0 is always present, so prev never steps before the map.
        const std::string expected = std::prev(atBoundary.upper_bound(cut))->second;
        EXPECT_EQ(ReadAndDescribe(Write("cut.gds", Bytes(full.begin(), full.begin() + cut))), expected);
    }
}

TEST_F(ReaderDamagedFiles, LengthBelowFourEndsTheReadingButNotTheFinalization)
{
    // A length counts its own four-byte header, so these values describe no possible record and
    // give no way to find the next one.
    for (uint16_t length : {0, 1, 2, 3}) {
        SCOPED_TRACE(length);
        GdsWriter w;
        w.Header().BeginLibrary("LIB").BeginStructure("TOP").Rect(7, 0, 0, 5, 5);
        w.RawWithLength(length, Rec::BOUNDARY, {0, 0, 0, 0, 0, 0, 0, 0});
        // These records are well formed but come after the bad length, so none of them may appear
        // in the layout.
        w.Rect(8, 0, 0, 1, 1).EndStructure().BeginStructure("LATER").EndStructure().EndLibrary();

        LayoutPtr layout = Read(w);
        // The read succeeds although neither ENDSTR nor ENDLIB was reached: a damaged end is not
        // an error in itself.
        ASSERT_NE(layout, nullptr);
        ASSERT_EQ(layout->libraries.size(), 1u);
        const Library &library = *layout->libraries[0];
        ASSERT_EQ(library.elements.size(), 1u);
        // Just the rectangle on layer 7 is there; the BOUNDARY with the bad length did not open a
        // second geometry.
        EXPECT_EQ(library.elements[0]->geometries.size(), 1u);
        ASSERT_EQ(library.layers.size(), 1u);
        // The index exists, so the final steps ran on what had been read up to the bad record.
        EXPECT_EQ(library.layers[0].number, 7);
        EXPECT_EQ(library.layers[0].geometries.size(), 1u);
    }
}

TEST_F(ReaderDamagedFiles, ZeroPaddingAfterEndlibChangesNothing)
{
    const Bytes plain = SmallFile().Data();
    Bytes padded = plain;
    // The first two padding bytes read as a record length of zero, which ends the reading as in
    // the test above.
    padded.resize(plain.size() + 1982, 0);
    EXPECT_EQ(ReadAndDescribe(Write("padded.gds", padded)), ReadAndDescribe(Write("plain.gds", plain)));
}

} // namespace
