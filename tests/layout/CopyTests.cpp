// CopyLayout: a deep copy whose links point only into itself, how it fails,
// how layer names travel, and its argument rules.

#include "LayoutTestSupport.h"

#include <algorithm>
#include <unordered_set>

using namespace gdsw;

namespace {

// Long enough to live on the heap, so that a reference released as the
// wrong kind leaks it.
const std::string kMid = "MID_with_a_name_longer_than_a_short_string_holds";

class LayoutCopy : public LayoutFileTest {
protected:
    // Two libraries, references and an array within and across them, every
    // geometry kind, a property, and named layers.
    LayoutPtr ReadSource()
    {
        GdsWriter w;
        w.Header().BeginLibrary("ONE");
        w.BeginStructure("LEAF").Rect(1, 0, 0, 10, 10).Text(2, "label", 5, 5);
        w.Empty(Rec::BOUNDARY).Int16(Rec::LAYER, {3}).Int16(Rec::DATATYPE, {2}).Int16(Rec::PROPATTR, {9}).String(Rec::PROPVALUE, "x");
        w.Xy({{0, 0}, {3, 0}, {0, 3}, {0, 0}}).Empty(Rec::ENDEL).EndStructure();
        w.BeginStructure(kMid).Sref("LEAF", 20, 20);
        w.Empty(Rec::PATH).Int16(Rec::LAYER, {2}).Int16(Rec::PATHTYPE, {1}).Int32(Rec::WIDTH, {6}).Xy({{0, 0}, {50, 0}}).Empty(Rec::ENDEL);
        w.Empty(Rec::PATH).Int16(Rec::LAYER, {2}).Int16(Rec::PATHTYPE, {4}).Int32(Rec::WIDTH, {6}).Int32(Rec::BGNEXTN, {-2});
        w.Int32(Rec::ENDEXTN, {9}).Xy({{0, 10}, {50, 10}}).Int16(Rec::PROPATTR, {1}).String(Rec::PROPVALUE, "a");
        w.Int16(Rec::PROPATTR, {2}).String(Rec::PROPVALUE, "b").Empty(Rec::ENDEL);
        w.EndStructure().EndLibrary();
        w.Empty(Rec::BGNLIB).String(Rec::LIBNAME, "TWO").Real8(Rec::UNITS, {0.5, 5e-10});
        w.BeginStructure("TOP").Empty(Rec::SREF).String(Rec::SNAME, kMid).Raw(Rec::MAG, {0x41, 0x20, 0, 0, 0, 0, 0, 0});
        w.Real8(Rec::ANGLE, {90}).Raw(Rec::STRANS, {0x80, 0}).Xy({{-5, -5}}).Empty(Rec::ENDEL);
        w.Empty(Rec::AREF).String(Rec::SNAME, kMid).Raw(Rec::STRANS, {0x80, 0}).Real8(Rec::MAG, {0.5});
        w.Real8(Rec::ANGLE, {180}).Int16(Rec::COLROW, {3, 2}).Xy({{0, 0}, {300, 0}, {0, 200}}).Empty(Rec::ENDEL);
        w.Empty(Rec::BOX).Int16(Rec::LAYER, {4}).Int16(Rec::BOXTYPE, {3}).Xy({{0, 0}, {9, 9}}).Empty(Rec::ENDEL);
        w.Empty(Rec::TEXT).Int16(Rec::LAYER, {1}).Int16(Rec::PRESENTATION, {5}).Raw(Rec::STRANS, {0x80, 0}).Xy({{1, 1}});
        w.String(Rec::STRING, "a text long enough to live outside the string object").Empty(Rec::ENDEL);
        w.EndStructure().EndLibrary();

        LayoutPtr layout = Read(w, "source.gds");
        if (layout) {
            layout->libraries[0]->layers.at(0).name = "metal1"; // layer 1
            layout->libraries[0]->layers.at(2).name = "poly";   // layer 3
            layout->libraries[1]->layers.at(0).name = "via";    // layer 4
        }
        return layout;
    }
};

std::unordered_set<const void *> Records(const Layout &layout)
{
    std::unordered_set<const void *> records;
    for (const Library *library : layout.libraries) {
        records.insert(library);
        for (const Element *element : library->elements) {
            records.insert(element);
            for (const Geometry *geometry : element->geometries)
                records.insert(geometry);
        }
    }
    return records;
}

TEST_F(LayoutCopy, IsDeepAndLinksOnlyIntoItself)
{
    LayoutPtr source = ReadSource();
    ASSERT_NE(source, nullptr);
    const std::string expected = Describe(source.get());
    ASSERT_EQ(expected.find("FOREIGN"), std::string::npos);
    ASSERT_EQ(expected.find("null"), std::string::npos);

    // The destination's earlier content is released first.
    LayoutPtr copy(CreateLayoutFromFile(Write("old.gds", GdsWriter().Header().BeginLibrary("OLD").EndLibrary())));
    ASSERT_NE(copy, nullptr);
    CopyLayout(source.get(), copy.get());
    // Describe names every link by its place in the dumped layout, so equal
    // dumps mean the copy's links point into the copy.
    EXPECT_EQ(Describe(copy.get()), expected);

    const auto sourceRecords = Records(*source);
    for (const void *record : Records(*copy))
        EXPECT_EQ(sourceRecords.count(record), 0u);

    source.reset();
    EXPECT_EQ(Describe(copy.get()), expected);
}

TEST_F(LayoutCopy, FailsWhenAReferenceNamesNoElement)
{
    auto removeLeaf = [](Layout &layout) {
        // As a caller removes an element: its geometries leave the layer index too.
        Library &library = *layout.libraries[0];
        Element *leaf = library.elements[0];
        for (Layer &layer : library.layers)
            layer.geometries.erase(std::remove_if(layer.geometries.begin(), layer.geometries.end(),
                                                  [leaf](Geometry *g) {
                                                      return std::find(leaf->geometries.begin(),
                                                                       leaf->geometries.end(),
                                                                       g) != leaf->geometries.end();
                                                  }),
                                   layer.geometries.end());
        for (Geometry *geometry : leaf->geometries)
            DeleteGeometry(geometry);
        // The reference to it stays, by name only.
        static_cast<SrefGeometry *>(library.elements[1]->geometries[0])->referencedElement = nullptr;
        delete leaf;
        library.elements.erase(library.elements.begin());
    };
    auto renameMid = [](Layout &layout) { layout.libraries[0]->elements[1]->name = kMid + "2"; };
    auto renameArrayTarget = [](Layout &layout) {
        Geometry *array = layout.libraries[1]->elements[0]->geometries.at(1);
        ASSERT_EQ(array->kind, AREF);
        static_cast<ArefGeometry *>(array)->structureName = "LEAF2";
    };

    for (void (*change)(Layout &) : {+removeLeaf, +renameMid, +renameArrayTarget}) {
        LayoutPtr source = ReadSource();
        ASSERT_NE(source, nullptr);
        change(*source);
        LayoutPtr destination(CreateLayoutFromFile(Write("old.gds", GdsWriter().Header().BeginLibrary("OLD").EndLibrary())));
        ASSERT_NE(destination, nullptr);

        CopyLayout(source.get(), destination.get());
        EXPECT_TRUE(destination->libraries.empty());
        EXPECT_EQ(destination->fileName, source->fileName);
        EXPECT_EQ(destination->fileType, 1);
    }
}

TEST_F(LayoutCopy, LayerNamesGoByPositionInTheIndex)
{
    LayoutPtr source = ReadSource();
    ASSERT_NE(source, nullptr);
    // A caller reordered and shortened the index: [2 ""], [1 "metal1"].
    auto &layers = source->libraries[0]->layers;
    ASSERT_EQ(layers.size(), 3u);
    std::swap(layers[0], layers[1]);
    layers.pop_back();

    LayoutPtr copy = NewLayout();
    CopyLayout(source.get(), copy.get());
    ASSERT_EQ(copy->libraries.size(), 2u);
    const auto &copied = copy->libraries[0]->layers;
    ASSERT_EQ(copied.size(), 3u);
    // The copy's index is rebuilt in geometry order; names follow position.
    EXPECT_EQ(copied[0].number, 1);
    EXPECT_EQ(copied[0].name, "");
    EXPECT_EQ(copied[1].number, 2);
    EXPECT_EQ(copied[1].name, "metal1");
    EXPECT_EQ(copied[2].number, 3);
    EXPECT_EQ(copied[2].name, "");
    ASSERT_EQ(copy->libraries[1]->layers.size(), 2u);
    EXPECT_EQ(copy->libraries[1]->layers[0].name, "via");
    EXPECT_EQ(copy->libraries[1]->layers[1].name, "");
}

TEST_F(LayoutCopy, TakesFlagsAndElementBoxesAsTheyAre)
{
    LayoutPtr source = ReadSource();
    ASSERT_NE(source, nullptr);
    Element &mid = *source->libraries[0]->elements.at(1);
    ASSERT_TRUE(mid.isReferenced);
    mid.isReferenced = false;
    mid.minX = -100, mid.minY = -100, mid.maxX = -90, mid.maxY = -90;

    LayoutPtr copy = NewLayout();
    CopyLayout(source.get(), copy.get());
    ASSERT_EQ(copy->libraries.size(), 2u);
    const Library &one = *copy->libraries[0];
    EXPECT_FALSE(one.elements.at(1)->isReferenced);
    EXPECT_EQ(one.elements[1]->minX, -100);
    EXPECT_EQ(one.elements[1]->maxY, -90);
    // The library box follows the copied flags and boxes: MID is its only top-level element.
    EXPECT_EQ(one.minX, -100);
    EXPECT_EQ(one.minY, -100);
    EXPECT_EQ(one.maxX, -90);
    EXPECT_EQ(one.maxY, -90);
}

TEST_F(LayoutCopy, ArgumentRules)
{
    LayoutPtr source = ReadSource();
    ASSERT_NE(source, nullptr);
    const std::string sourceDump = Describe(source.get());
    LayoutPtr destination(CreateLayoutFromFile(Write("old.gds", GdsWriter().Header().BeginLibrary("OLD").EndLibrary())));
    ASSERT_NE(destination, nullptr);
    const std::string destinationDump = Describe(destination.get());

    CopyLayout(nullptr, destination.get());
    CopyLayout(source.get(), nullptr);
    CopyLayout(nullptr, nullptr);
    EXPECT_EQ(Describe(source.get()), sourceDump);
    EXPECT_EQ(Describe(destination.get()), destinationDump);

    // A source without libraries gives a destination without libraries.
    LayoutPtr empty = NewLayout();
    empty->fileName = L"nothing.gds";
    CopyLayout(empty.get(), destination.get());
    EXPECT_TRUE(destination->libraries.empty());
    EXPECT_EQ(destination->fileName, L"nothing.gds");
    EXPECT_EQ(destination->fileType, 0);

    // The destination is cleared first, so a copy onto itself empties it.
    CopyLayout(source.get(), source.get());
    EXPECT_TRUE(source->libraries.empty());
}

// A record of a kind this system never makes, as a foreign caller might add.
struct ForeignGeometry : Geometry {
    ForeignGeometry() : Geometry(static_cast<GeometryKind>(99)) {}
};

// Large layouts are copied by several threads, each taking a share of the
// geometries; shares end inside elements and cross library borders. The copy
// must still be exactly the sequential one.
TEST(LayoutCopyLarge, EqualsTheSourceWhateverTheSplit)
{
    LayoutPtr source = NewLayout();
    source->fileName = L"large.gds";
    source->fileType = 1;
    int n = 0;
    for (int l = 0; l < 3; ++l) {
        auto *library = new Library;
        library->name = "LIB" + std::to_string(l);
        source->libraries.push_back(library);
        for (int e = 0; e < 40; ++e) {
            auto *element = new Element;
            element->name = "E" + std::to_string(l) + "_" + std::to_string(e);
            library->elements.push_back(element);
            const int count = (e * 7919 + l * 104729) % 9000 + (e == 7 ? 60000 : 1);
            for (int g = 0; g < count; ++g, ++n) {
                if (g % 997 == 0 && (l > 0 || e > 0)) {
                    // Backward references and arrays, also into earlier libraries.
                    const std::string target = "E0_" + std::to_string((g / 997) % (l > 0 ? 40 : e));
                    if (g % 2) {
                        auto *array = new ArefGeometry;
                        array->structureName = target;
                        array->columns = 2;
                        array->rows = static_cast<int16_t>(g % 5);
                        array->points = {{g, -g}, {g + 10, -g}, {g, -g + 10}};
                        element->geometries.push_back(array);
                    } else {
                        auto *reference = new SrefGeometry;
                        reference->structureName = target;
                        reference->points.push_back({g, -g});
                        element->geometries.push_back(reference);
                    }
                    continue;
                }
                auto *boundary = new BoundaryGeometry;
                boundary->layer = static_cast<int16_t>(n % 23 - 3);
                boundary->points = {{n, 0}, {n + 1, 0}, {n + 1, 1}, {n, 1}, {n, 0}};
                element->geometries.push_back(boundary);
            }
        }
    }
    // A first copy gives the layer index and links a read would make.
    LayoutPtr reference = NewLayout();
    CopyLayout(source.get(), reference.get());
    ASSERT_EQ(reference->libraries.size(), 3u);
    ASSERT_GT(n, 400000);

    Element *withForeign = reference->libraries[1]->elements[7];
    withForeign->geometries.insert(withForeign->geometries.begin() + 12345, new ForeignGeometry);

    LayoutPtr copy = NewLayout();
    CopyLayout(reference.get(), copy.get());
    // The foreign record is not copied; everything else is, in order.
    DeleteGeometry(withForeign->geometries[12345]);
    withForeign->geometries.erase(withForeign->geometries.begin() + 12345);
    EXPECT_EQ(Describe(copy.get()), Describe(reference.get()));
}

} // namespace
