// Files written by other tools. The facts below were taken from the files
// themselves (record walk) and cross-checked with another layout reader,
// not from this library's output. Skipped when the folder is absent.

#include "LayoutTestSupport.h"

#include <cctype>
#include <filesystem>

namespace {

struct RealFile {
    const char *file;
    const char *library;
    size_t structures;
    const char *firstStructure;
    const char *lastStructure;
    size_t topLevel; // structures that no SREF or AREF names
    size_t geometries;
    std::vector<int16_t> layers; // in order of first appearance
    double dbUnitInMeters;
};

std::ostream &operator<<(std::ostream &out, const RealFile &row) { return out << row.file; }

const RealFile kRealFiles[] = {
    {"gdsiiconvert-bend-flux.gds", "LIB", 1, "bend-flux", "bend-flux", 1, 8, {0, 1, 2, 3, 4, 5, 6}, 1e-9},
    {"gdspy-doc-fonts.gds", "library", 1, "TXT", "TXT", 1, 14, {1}, 1e-9},
    {"gdspy-doc-photonics.gds", "library", 7, "NRing", "Positive", 2, 141, {0}, 1e-9},
    {"gdstk-proof_lib.gds", "Test_Library", 6, "Polygon.fillet", "Cell.copy", 6, 160, {0, 1, 2, 3, 4, 5}, 1e-12},
    {"klayout-algo-comb2.gds", "C11N_1L01.DB", 4, "C2", "TOP", 1, 5, {1}, 1e-9},
    {"klayout-algo-net_proc_au3.gds", "LIB", 131, "X$$C5$5", "TOP", 1, 25482,
     {100, 1000, 1001, 1002, 1, 2, 6, 4, 3, 101, 5, 7}, 1e-9},
    {"klayout-bool-sp1.gds", "i11", 2, "A", "TOP", 1, 6, {1, 2}, 1e-9},
    {"klayout-gds-basic_instances.gds", "BIBLIB", 12, "$$$CONTEXT_INFO$$$", "TOP", 2, 32, {1}, 1e-9},
    {"klayout-gds-t11.gds", "test2.gds", 2, "TOPTOP", "TOP", 1, 8, {1, 2}, 1e-9},
    {"klayout-gds-t9.gds", "LIB.DB", 3, "TRANS", "RINGO", 1, 91, {2, 4, 6, 3, 8, 1, 7, 5}, 1e-9},
    {"klayout-lvs-bbdevices1.gds", "lvs_test_LEDIT_2020.3.0", 14, "BBGATEST", "testall", 1, 89,
     {64, 65, 71, 78, 21, 75, 44, 45, 70, 73, 19, 50, 51, 30, 31, 32, 33, 34, 35, 36, 37, 20}, 1e-9},
    {"klayout-lvs-res_combine.gds", "ADE_xfab", 2, "Res1", "Res2", 1, 137, {230, 7, 15, 16, 34, 13}, 1e-9},
    {"klayout-lvs-resistor.gds", "ADE_xfab", 1, "Rre", "Rre", 1, 11, {230, 16, 15}, 1e-9},
    {"klayout-samples-ringo.gds", "LIB", 9, "POLYM1", "RINGO", 1, 164, {5, 1001, 8, 9, 2, 1000, 4, 3, 10, 11, 13, 1},
     1e-9},
};

const std::filesystem::path kTestData = QUENLO_GDS_TESTDATA_DIR;

template <class Base> class NeedsTestData : public Base {
protected:
    void SetUp() override
    {
        if (!std::filesystem::is_directory(kTestData))
            GTEST_SKIP() << "no test data folder at " << kTestData;
    }
};
using RealFiles = NeedsTestData<::testing::TestWithParam<RealFile>>;
using RealFileOutlines = NeedsTestData<::testing::Test>;

TEST_P(RealFiles, ReadWithTheirKnownFactsAndCopyWhole)
{
    const RealFile &row = GetParam();
    const std::wstring file = Utf8ToWide((kTestData / row.file).string());
    LayoutPtr layout(CreateLayoutFromFile(file));
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->fileName, file);
    EXPECT_EQ(layout->fileType, 1);
    ASSERT_EQ(layout->libraries.size(), 1u);
    const Library &library = *layout->libraries[0];
    EXPECT_EQ(library.name, row.library);
    EXPECT_DOUBLE_EQ(library.dbUnitInMeters, row.dbUnitInMeters);
    ASSERT_EQ(library.elements.size(), row.structures);
    EXPECT_EQ(library.elements.front()->name, row.firstStructure);
    EXPECT_EQ(library.elements.back()->name, row.lastStructure);

    size_t topLevel = 0, geometries = 0, listed = 0, references = 0;
    for (const Element *element : library.elements) {
        topLevel += !element->isReferenced;
        geometries += element->geometries.size();
        for (const Geometry *geometry : element->geometries)
            references += geometry->kind == SREF || geometry->kind == AREF;
    }
    for (const Layer &layer : library.layers)
        listed += layer.geometries.size();
    EXPECT_EQ(topLevel, row.topLevel);
    EXPECT_EQ(geometries, row.geometries);
    EXPECT_EQ(listed, geometries - references);
    std::vector<int16_t> layers;
    for (const Layer &layer : library.layers)
        layers.push_back(layer.number);
    EXPECT_EQ(layers, row.layers);

    LayoutPtr copy = NewLayout();
    CopyLayout(layout.get(), copy.get());
    const std::string dump = Describe(layout.get());
    EXPECT_EQ(dump.find("FOREIGN"), std::string::npos);
    EXPECT_EQ(Describe(copy.get()), dump);
}

INSTANTIATE_TEST_SUITE_P(Reader, RealFiles, ::testing::ValuesIn(kRealFiles),
                         [](const ::testing::TestParamInfo<RealFile> &info) {
                             std::string name = info.param.file;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Flat files: the library box is the outline of all shapes, as another
// reader reports it.
TEST_F(RealFileOutlines, FlatFilesHaveTheOutlineOfTheirShapesAsLibraryBox)
{
    struct Outline {
        const char *file;
        int32_t minX, minY, maxX, maxY;
    };
    for (const Outline &o : {Outline{"gdspy-doc-fonts.gds", 473, -2220, 75260, 7600},
                             Outline{"klayout-lvs-resistor.gds", 5270, 1210, 11590, 1810}}) {
        SCOPED_TRACE(o.file);
        LayoutPtr layout(CreateLayoutFromFile(Utf8ToWide((kTestData / o.file).string())));
        ASSERT_NE(layout, nullptr);
        const Library &library = *layout->libraries.at(0);
        EXPECT_EQ(library.minX, o.minX);
        EXPECT_EQ(library.minY, o.minY);
        EXPECT_EQ(library.maxX, o.maxX);
        EXPECT_EQ(library.maxY, o.maxY);
    }
}

} // namespace
