// The real files against an independent reader: for every file of the test
// data folder, the shapes our model places on each layer through the whole
// hierarchy (structure and array references with their full transforms)
// must be KLayout's, in number and in extent. Skipped when the folder or
// the klayout program is absent.
//
// What is compared, and why it is fair: a shape is a boundary, path, box or
// text, on both sides (KLayout's begin_shapes_rec reports each placed text
// and box as one shape, like polygons and paths). KLayout keys layers by
// (layer, datatype) and texts by (layer, texttype); our model keys by layer
// number only, so the helper script sums all datatypes of a number. The box
// is that of the points our model holds: corners of boundaries and boxes, a
// path's centre line without its width, a text's anchor. KLayout rounds
// placed points to the database grid, our walk does not: one database unit
// of difference is allowed.

#include "LayoutTestSupport.h"
#include "PlacedShapes.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace {

const std::filesystem::path kTestData = QUENLO_GDS_TESTDATA_DIR;
const std::filesystem::path kScript = QUENLO_KLAYOUT_PLACED_SHAPES_SCRIPT;

// KLayout's metadata structure: KLayout takes it apart while reading and
// makes no cell of it, so its references place nothing on that side.
const std::vector<std::string> kNotPlaced = {"$$$CONTEXT_INFO$$$"};

struct KLayoutLayer {
    uint64_t shapes = 0;
    long long minX = 0, minY = 0, maxX = 0, maxY = 0;
};

struct KLayoutFile {
    std::string error; // empty when KLayout read the file
    std::map<int16_t, KLayoutLayer> layers;
};

std::filesystem::path FindOnPath(const std::string &program)
{
    const char *path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty())
            continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string ShellQuoted(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::map<std::string, KLayoutFile> ParseReport(std::istream &in)
{
    std::map<std::string, KLayoutFile> files;
    KLayoutFile *current = nullptr;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string word, name;
        fields >> word;
        if (word == "file") {
            fields >> name;
            current = &files[name];
        } else if (word == "error") {
            fields >> name;
            std::getline(fields, files[name].error);
            if (files[name].error.empty())
                files[name].error = "unreadable";
            current = nullptr;
        } else if (word == "layer" && current) {
            int number = 0;
            KLayoutLayer layer;
            std::string shapesWord, boxWord;
            fields >> number >> shapesWord >> layer.shapes >> boxWord >> layer.minX >> layer.minY >> layer.maxX
                >> layer.maxY;
            if (fields)
                current->layers[static_cast<int16_t>(number)] = layer;
        }
    }
    return files;
}

using PlacedShapes = LayoutFileTest;

// The walk itself, on a file worked out by hand, so that it stays checked
// where klayout is absent: an array magnified, mirrored and turned, a
// reference turned half round, and a bad array that places nothing.
TEST_F(PlacedShapes, FollowArraysAndReferencesWithTheirWholeTransform)
{
    using namespace gdsw;
    GdsWriter w;
    w.Header().BeginLibrary("LIB");
    w.BeginStructure("CELL").Rect(1, 0, 0, 10, 20).Text(2, "t", 5, 5).EndStructure();
    w.BeginStructure("TOP");
    w.Empty(Rec::AREF).String(Rec::SNAME, "CELL").Raw(Rec::STRANS, {0x80, 0}).Real8(Rec::MAG, {2});
    w.Real8(Rec::ANGLE, {90}).Int16(Rec::COLROW, {2, 3}).Xy({{100, 100}, {300, 100}, {100, 400}}).Empty(Rec::ENDEL);
    w.Empty(Rec::SREF).String(Rec::SNAME, "CELL").Real8(Rec::ANGLE, {180}).Xy({{0, 0}}).Empty(Rec::ENDEL);
    w.Aref("CELL", 0, 3, {0, 0}, {10, 0}, {0, 10});
    w.EndStructure().EndLibrary();
    LayoutPtr layout = Read(w);
    ASSERT_NE(layout, nullptr);

    // CELL's rectangle magnified to 20 x 40, mirrored to y -40..0, turned
    // to x 0..40, y 0..20; placed at x 100, 200 and y 100, 200, 300. The
    // half turn puts it at -10..0, -20..0. The text at (5, 5) goes to
    // (10, 10) in the array and to (-5, -5) in the reference.
    struct Expected {
        int16_t layer;
        uint64_t shapes;
        double minX, minY, maxX, maxY;
    };
    bool acyclic = false;
    const auto layers = placed::PlacedShapesPerLayer(*layout, {}, &acyclic);
    EXPECT_TRUE(acyclic);
    ASSERT_EQ(layers.size(), 2u);
    for (const Expected &e : {Expected{1, 7, -10, -20, 240, 320}, Expected{2, 7, -5, -5, 210, 310}}) {
        SCOPED_TRACE(e.layer);
        const placed::LayerExtent &extent = layers.at(e.layer);
        EXPECT_EQ(extent.shapes, e.shapes);
        EXPECT_DOUBLE_EQ(extent.minX, e.minX);
        EXPECT_DOUBLE_EQ(extent.minY, e.minY);
        EXPECT_DOUBLE_EQ(extent.maxX, e.maxX);
        EXPECT_DOUBLE_EQ(extent.maxY, e.maxY);
    }
}

using KLayoutComparison = LayoutFileTest;

TEST_F(KLayoutComparison, EveryRealFilePlacesKLayoutsShapesOnEveryLayer)
{
    if (!std::filesystem::is_directory(kTestData))
        GTEST_SKIP() << "no test data folder at " << kTestData;
    const std::filesystem::path klayout = FindOnPath("klayout");
    if (klayout.empty())
        GTEST_SKIP() << "klayout is not installed";

    // One KLayout run for the whole folder: its start-up costs seconds.
    const std::filesystem::path reportFile = dir / "klayout.txt";
    const std::string command = ShellQuoted(klayout.string()) + " -b -r " + ShellQuoted(kScript.string()) + " -rd "
        + ShellQuoted("dir=" + kTestData.string()) + " -rd " + ShellQuoted("out=" + reportFile.string())
        + " >" + ShellQuoted((dir / "klayout.log").string()) + " 2>&1";
    const int status = std::system(command.c_str());
    if (status != 0) {
        std::ifstream log(dir / "klayout.log");
        std::ostringstream text;
        text << log.rdbuf();
        FAIL() << command << " ended with " << status << ":\n" << text.str();
    }
    std::ifstream report(reportFile);
    ASSERT_TRUE(report) << "klayout wrote no report";
    const std::map<std::string, KLayoutFile> theirs = ParseReport(report);

    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(kTestData))
        if (entry.path().extension() == ".gds")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());

    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const auto found = theirs.find(name);
        ASSERT_NE(found, theirs.end()) << "klayout reported nothing";
        ASSERT_EQ(found->second.error, "") << "klayout could not read it";
        const auto &theirLayers = found->second.layers;

        LayoutPtr layout(CreateLayoutFromFile(Utf8ToWide((kTestData / name).string())));
        ASSERT_NE(layout, nullptr);
        bool acyclic = false;
        const auto ours = placed::PlacedShapesPerLayer(*layout, kNotPlaced, &acyclic);
        EXPECT_TRUE(acyclic);

        uint64_t shapes = 0;
        bool agrees = ours.size() == theirLayers.size();
        for (const auto &[number, extent] : ours) {
            shapes += extent.shapes;
            const auto other = theirLayers.find(number);
            if (other == theirLayers.end()) {
                ADD_FAILURE() << "layer " << number << ": " << extent.shapes << " shapes here, none in klayout";
                agrees = false;
                continue;
            }
            const KLayoutLayer &k = other->second;
            EXPECT_EQ(extent.shapes, k.shapes) << "shapes on layer " << number;
            EXPECT_TRUE(extent.hasPoint) << "layer " << number;
            const double differences[] = {extent.minX - k.minX, extent.minY - k.minY, extent.maxX - k.maxX,
                                          extent.maxY - k.maxY};
            bool boxAgrees = true;
            for (double difference : differences)
                boxAgrees = boxAgrees && std::fabs(difference) <= 1.0;
            EXPECT_TRUE(boxAgrees) << "box of layer " << number << ": here " << extent.minX << " " << extent.minY
                                   << " " << extent.maxX << " " << extent.maxY << ", klayout " << k.minX << " "
                                   << k.minY << " " << k.maxX << " " << k.maxY;
            agrees = agrees && boxAgrees && extent.shapes == k.shapes;
        }
        for (const auto &[number, k] : theirLayers)
            if (!ours.count(number)) {
                ADD_FAILURE() << "layer " << number << ": " << k.shapes << " shapes in klayout, none here";
                agrees = false;
            }
        std::cout << (agrees ? "[ agrees  ] " : "[ DIFFERS ] ") << name << ": " << ours.size() << " layers, "
                  << shapes << " placed shapes\n";
    }
}

} // namespace
