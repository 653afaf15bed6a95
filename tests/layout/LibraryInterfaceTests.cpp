// The library's entry points: which names are read, what a caller's layout
// holds after a read that fails or succeeds, reading twice, clear and free.

#include "LayoutTestSupport.h"

using namespace gdsw;

namespace {

GdsWriter OneLibrary(const std::string &name)
{
    GdsWriter w;
    w.Header().BeginLibrary(name).BeginStructure("TOP").Rect(1, 0, 0, 10, 10).EndStructure().EndLibrary();
    return w;
}

// ------------------------------------------------------- reader selection

enum class Outcome {
    Read,      // the stream reader takes the name and reads the file
    NotTaken,  // no reader takes the name: the layout is not touched
    ReadFails, // a reader takes the name but cannot read it
};

struct SelectionCase {
    const char *name;
    enum { File, Directory, Nothing } onDisk;
    Outcome outcome;
};

// The names are given relative to the test folder, as a user may give them:
// a bare "gds" must stay a bare "gds".
class ReaderSelection : public LayoutFileTest {
protected:
    void SetUp() override
    {
        LayoutFileTest::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous);
        LayoutFileTest::TearDown();
    }
    std::filesystem::path previous;
};

TEST_F(ReaderSelection, ByTheExtensionOfTheWholeNameInAnyCase)
{
    const SelectionCase cases[] = {
        {"chip.gds", SelectionCase::File, Outcome::Read},
        {"chip.gdsii", SelectionCase::File, Outcome::Read},
        {"gds", SelectionCase::File, Outcome::Read}, // no dot: the whole name is the extension
        {"chip.GDS", SelectionCase::File, Outcome::Read}, // in any case
        {"CHIP.GdsIi", SelectionCase::File, Outcome::Read},
        {"chip.gds.gz", SelectionCase::File, Outcome::Read}, // compressed or not: the content tells
        {"chip.GDS.GZ", SelectionCase::File, Outcome::Read},
        {"chip.gz", SelectionCase::File, Outcome::NotTaken},
        {"chip.oas", SelectionCase::File, Outcome::NotTaken},
        {"chip.gdsiii", SelectionCase::File, Outcome::NotTaken},
        {"chip.gd", SelectionCase::File, Outcome::NotTaken},
        {"gdsfile", SelectionCase::File, Outcome::NotTaken},
        {"old.dir/chip", SelectionCase::File, Outcome::NotTaken}, // extension "dir/chip"
        {"chip.msk", SelectionCase::File, Outcome::ReadFails},
        {"missing.gds", SelectionCase::Nothing, Outcome::ReadFails},
        {"folder.gds", SelectionCase::Directory, Outcome::ReadFails},
    };
    const std::wstring base = Write("base.gds", OneLibrary("BASE"));

    for (const SelectionCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring file = Utf8ToWide(c.name);
        if (c.onDisk == SelectionCase::File)
            Write(c.name, OneLibrary("CHIP"));
        else if (c.onDisk == SelectionCase::Directory)
            std::filesystem::create_directories(dir / c.name);

        LayoutPtr created(CreateLayoutFromFile(file));
        if (c.outcome == Outcome::Read) {
            ASSERT_NE(created, nullptr);
            EXPECT_EQ(created->fileName, file);
            EXPECT_EQ(created->fileType, 1);
            ASSERT_EQ(created->libraries.size(), 1u);
            EXPECT_EQ(created->libraries[0]->name, "CHIP");
        } else {
            EXPECT_EQ(created, nullptr);
        }

        LayoutPtr layout = NewLayout();
        ReadLayoutFromFile(base, layout.get());
        ASSERT_EQ(layout->libraries.size(), 1u);
        layout->fileType = 7; // tells "set to 0" from "left alone"
        ReadLayoutFromFile(file, layout.get());
        switch (c.outcome) {
        case Outcome::Read:
            EXPECT_EQ(layout->fileName, file);
            EXPECT_EQ(layout->fileType, 1);
            ASSERT_EQ(layout->libraries.size(), 2u);
            EXPECT_EQ(layout->libraries[1]->name, "CHIP");
            break;
        case Outcome::NotTaken:
            EXPECT_EQ(layout->fileName, base);
            EXPECT_EQ(layout->fileType, 7);
            EXPECT_EQ(layout->libraries.size(), 1u);
            break;
        case Outcome::ReadFails:
            EXPECT_EQ(layout->fileName, base);
            EXPECT_EQ(layout->fileType, 0);
            EXPECT_EQ(layout->libraries.size(), 1u);
            break;
        }
    }
}

// ------------------------------------------------------------- reading

using LibraryReads = LayoutFileTest;

TEST_F(LibraryReads, AnEmptyFileIsAnEmptyLayout)
{
    const std::wstring file = Write("empty.gds", Bytes{});
    LayoutPtr layout(CreateLayoutFromFile(file));
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->fileName, file);
    EXPECT_EQ(layout->fileType, 1);
    EXPECT_TRUE(layout->libraries.empty());
}

TEST_F(LibraryReads, ReadingTwiceAppendsAndFinishesAllLibrariesAgain)
{
    GdsWriter w;
    w.Header().BeginLibrary("LIB");
    w.BeginStructure("TOP").Rect(1, 0, 0, 10, 10).Sref("LEAF", 0, 0).EndStructure();
    w.BeginStructure("LEAF").Rect(1, 100, 100, 110, 110).EndStructure();
    w.EndLibrary();
    const std::wstring file = Write("twice.gds", w);

    LayoutPtr layout = NewLayout();
    ReadLayoutFromFile(file, layout.get());
    ReadLayoutFromFile(file, layout.get());
    EXPECT_EQ(layout->fileName, file);
    EXPECT_EQ(layout->fileType, 1);
    ASSERT_EQ(layout->libraries.size(), 2u);
    const Library &first = *layout->libraries[0];
    const Library &second = *layout->libraries[1];
    const Element &top1 = *first.elements.at(0), &leaf1 = *first.elements.at(1);
    const Element &top2 = *second.elements.at(0), &leaf2 = *second.elements.at(1);

    // The second read's reference finds the first LEAF of the layout.
    EXPECT_EQ(static_cast<const SrefGeometry *>(top2.geometries.at(1))->referencedElement, &leaf1);
    EXPECT_TRUE(leaf1.isReferenced);
    EXPECT_FALSE(leaf2.isReferenced);
    EXPECT_EQ(second.minX, 0);
    EXPECT_EQ(second.maxX, 110);

    // The first library was indexed a second time.
    ASSERT_EQ(first.layers.size(), 1u);
    const std::vector<Geometry *> twice = {top1.geometries[0], leaf1.geometries[0], top1.geometries[0],
                                           leaf1.geometries[0]};
    EXPECT_EQ(first.layers[0].geometries, twice);
    ASSERT_EQ(second.layers.size(), 1u);
    const std::vector<Geometry *> once = {top2.geometries[0], leaf2.geometries[0]};
    EXPECT_EQ(second.layers[0].geometries, once);
}

// --------------------------------------------------------- clear and free

using LibraryRelease = LayoutFileTest;

TEST_F(LibraryRelease, ClearKeepsFileNameAndTypeAndTheLayoutStaysUsable)
{
    const std::wstring file = Write("chip.gds", OneLibrary("CHIP"));
    LayoutPtr layout(CreateLayoutFromFile(file));
    ASSERT_NE(layout, nullptr);
    ClearLayout(layout.get());
    EXPECT_TRUE(layout->libraries.empty());
    EXPECT_EQ(layout->fileName, file);
    EXPECT_EQ(layout->fileType, 1);

    ReadLayoutFromFile(file, layout.get());
    ASSERT_EQ(layout->libraries.size(), 1u);
    EXPECT_EQ(layout->libraries[0]->layers.at(0).geometries.size(), 1u);
}

TEST_F(LibraryRelease, FreeIgnoresNullAndResetsTheCallersPointer)
{
    FreeLayout(nullptr);
    Layout *none = nullptr;
    FreeLayout(&none);
    EXPECT_EQ(none, nullptr);

    Layout *created = CreateLayoutFromFile(Write("chip.gds", OneLibrary("CHIP")));
    ASSERT_NE(created, nullptr);
    FreeLayout(&created);
    EXPECT_EQ(created, nullptr);

    // A layout made by the caller and filled by the library.
    Layout *own = new Layout;
    ReadLayoutFromFile(Write("chip.gds", OneLibrary("CHIP")), own);
    ASSERT_EQ(own->libraries.size(), 1u);
    FreeLayout(&own);
    EXPECT_EQ(own, nullptr);
}

} // namespace
