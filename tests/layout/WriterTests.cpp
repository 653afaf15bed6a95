// The GDSII writer: the records it writes for a layout built in code, the
// round trip read -> write -> read on real files and fixtures, its REAL8
// encoding against every value the reader makes, what it refuses, and an
// independent reader (KLayout) on its output.

#include "KLayoutRun.h"
#include "LayoutTestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>

extern "C" bool WriteLayoutToFile(std::wstring fileName, Layout *layout);
static_assert(std::is_same_v<decltype(&WriteLayoutToFile), WriteLayoutToFileFunction>);

using namespace gdsw;

namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------ record helpers

struct RecordView {
    uint8_t type;
    uint8_t dataType;
    Bytes payload;
    bool operator==(const RecordView &o) const
    {
        return type == o.type && dataType == o.dataType && payload == o.payload;
    }
};

// The records of a stream; the dates of BGNLIB and BGNSTR are blanked so
// that two writes can be compared. `wellFormed` tells whether every length
// is even, at least 4, at most 65534 and the stream ends on a record end.
std::vector<RecordView> Records(const Bytes &bytes, bool *wellFormed = nullptr)
{
    std::vector<RecordView> records;
    bool ok = true;
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
        const size_t length = (size_t(bytes[at]) << 8) | bytes[at + 1];
        if (length < 4 || length % 2 || at + length > bytes.size()) {
            ok = false;
            break;
        }
        RecordView record{bytes[at + 2], bytes[at + 3], Bytes(bytes.begin() + long(at) + 4, bytes.begin() + long(at + length))};
        if (record.type == uint8_t(Rec::BGNLIB) || record.type == uint8_t(Rec::BGNSTR))
            std::fill(record.payload.begin(), record.payload.end(), 0);
        records.push_back(std::move(record));
        at += length;
    }
    if (at != bytes.size())
        ok = false;
    if (wellFormed)
        *wellFormed = ok;
    return records;
}

Bytes ReadBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Name(uint8_t type)
{
    static const std::map<uint8_t, const char *> names = {
        {0x00, "HEADER"}, {0x01, "BGNLIB"},  {0x02, "LIBNAME"},  {0x03, "UNITS"},    {0x04, "ENDLIB"},
        {0x05, "BGNSTR"}, {0x06, "STRNAME"}, {0x07, "ENDSTR"},   {0x08, "BOUNDARY"}, {0x09, "PATH"},
        {0x0A, "SREF"},   {0x0B, "AREF"},    {0x0C, "TEXT"},     {0x0D, "LAYER"},    {0x0E, "DATATYPE"},
        {0x0F, "WIDTH"},  {0x10, "XY"},      {0x11, "ENDEL"},    {0x12, "SNAME"},    {0x13, "COLROW"},
        {0x16, "TEXTTYPE"}, {0x17, "PRESENTATION"}, {0x19, "STRING"}, {0x1A, "STRANS"}, {0x1B, "MAG"},
        {0x1C, "ANGLE"},  {0x21, "PATHTYPE"}, {0x2B, "PROPATTR"}, {0x2C, "PROPVALUE"}, {0x2D, "BOX"},
        {0x2E, "BOXTYPE"}, {0x30, "BGNEXTN"}, {0x31, "ENDEXTN"}};
    auto found = names.find(type);
    return found == names.end() ? "type " + std::to_string(type) : found->second;
}

// Records as text, one per line, for readable failures.
std::string Show(const std::vector<RecordView> &records)
{
    std::ostringstream out;
    for (const RecordView &r : records) {
        out << Name(r.type) << "/" << int(r.dataType) << ":";
        for (size_t i = 0; i < r.payload.size() && i < 24; ++i)
            out << " " << std::hex << std::setw(2) << std::setfill('0') << int(r.payload[i]) << std::dec;
        if (r.payload.size() > 24)
            out << " ... (" << r.payload.size() << " bytes)";
        out << "\n";
    }
    return out.str();
}

// The fields that Describe leaves out: angles, and array references whole.
std::string DescribeTransforms(const Layout &layout)
{
    std::ostringstream out;
    out << std::setprecision(17);
    for (const Library *library : layout.libraries)
        for (const Element *element : library->elements)
            for (const Geometry *g : element->geometries) {
                if (g->kind == TEXT)
                    out << "text angle " << static_cast<const TextGeometry *>(g)->angle << "\n";
                else if (g->kind == SREF)
                    out << "sref angle " << static_cast<const SrefGeometry *>(g)->angle << "\n";
                else if (g->kind == AREF) {
                    auto *a = static_cast<const ArefGeometry *>(g);
                    out << "aref '" << a->structureName << "' -> "
                        << (a->referencedElement ? a->referencedElement->name : "null") << " strans " << a->strans
                        << " mag " << a->magnification << " angle " << a->angle << " colrow " << a->columns << " "
                        << a->rows << " layer " << a->layer << " points";
                    for (const Point &p : a->points)
                        out << " " << p.x << "," << p.y;
                    out << " properties " << a->properties.size() << "\n";
                }
            }
    return out.str();
}

// Everything but the file name, which differs between the two files.
// Without boxes, the text has no line's " box ..." tail.
std::string DescribeContent(const Layout &layout, bool withBoxes = true)
{
    std::string all = Describe(&layout);
    all = all.substr(all.find('\n') + 1) + DescribeTransforms(layout);
    if (withBoxes)
        return all;
    std::istringstream lines(all);
    std::string line, out;
    while (std::getline(lines, line)) {
        if (line.compare(0, 8, "library ") == 0 || line.compare(0, 9, " element ") == 0)
            line = line.substr(0, line.find(" box "));
        out += line + "\n";
    }
    return out;
}

// ---------------------------------------------------- a layout built in code

template <class Kind> Kind *Add(Element &element, int16_t layer, std::vector<Point> points)
{
    auto *g = new Kind;
    g->layer = layer;
    g->points = std::move(points);
    element.geometries.push_back(g);
    return g;
}

Element *AddElement(Library &library, const std::string &name)
{
    auto *element = new Element;
    element->name = name;
    library.elements.push_back(element);
    return element;
}

Library *AddLibrary(Layout &layout, const std::string &name, double user, double meters)
{
    auto *library = new Library;
    library->name = name;
    library->dbUnitInUserUnits = user;
    library->dbUnitInMeters = meters;
    layout.libraries.push_back(library);
    return library;
}

class Writer : public LayoutFileTest {
protected:
    // Writes and answers the file's records; fails the test when the write
    // fails or a record is malformed.
    std::vector<RecordView> WriteAndParse(Layout &layout, const std::string &name = "out.gds")
    {
        const fs::path path = dir / name;
        EXPECT_TRUE(WriteLayoutToFile(Utf8ToWide(path.string()), &layout));
        bool wellFormed = false;
        auto records = Records(ReadBytes(path), &wellFormed);
        EXPECT_TRUE(wellFormed);
        return records;
    }

    // Files in the test folder other than the given ones: leftovers.
    std::vector<std::string> FilesBesides(std::set<std::string> expected)
    {
        std::vector<std::string> others;
        for (const auto &entry : fs::directory_iterator(dir))
            if (!expected.count(entry.path().filename().string()))
                others.push_back(entry.path().filename().string());
        return others;
    }
};

TEST_F(Writer, WritesEveryFieldOfEveryKindAsGdsiiRecords)
{
    LayoutPtr layout = NewLayout();
    Library *one = AddLibrary(*layout, "ONE", 0.001, 1e-9);
    Element *leaf = AddElement(*one, "LEAF");
    auto *boundary = Add<BoundaryGeometry>(*leaf, 7, {{0, 0}, {10, 0}, {10, 5}, {0, 0}});
    boundary->dataType = 3;
    boundary->properties = {{1, "first"}, {2, "odd"}};
    auto *path = Add<PathGeometry>(*leaf, 8, {{-5, -6}, {70000, -80000}});
    path->dataType = 2;
    path->pathType = 4;
    path->width = 250;
    path->beginExtension = -30;
    path->endExtension = 125;
    auto *box = Add<BoxGeometry>(*leaf, 9, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    box->boxType = 5;
    auto *plainText = Add<TextGeometry>(*leaf, 10, {{3, 4}});
    plainText->text = "abc";
    Element *top = AddElement(*one, "TOP");
    auto *text = Add<TextGeometry>(*top, 11, {{-1, 2}});
    text->textType = 6;
    text->presentation = 0x15;
    text->pathType = 1;
    text->width = -20;
    text->strans = int16_t(0x8006);
    text->magnification = 2.5;
    text->angle = 90.0;
    text->text = "even";
    auto *sref = Add<SrefGeometry>(*top, -1, {{100, 200}});
    sref->structureName = "LEAF";
    sref->angle = 270.0;
    auto *mirrored = Add<SrefGeometry>(*top, -1, {{1, 1}});
    mirrored->structureName = "LEAF";
    mirrored->strans = int16_t(0x8000);
    auto *magnified = Add<SrefGeometry>(*top, -1, {{2, 2}});
    magnified->structureName = "LEAF";
    magnified->magnification = 0.5;
    auto *aref = Add<ArefGeometry>(*top, -1, {{0, 0}, {300, 0}, {0, 400}});
    aref->structureName = "LEAF";
    aref->strans = int16_t(0x8000);
    aref->magnification = 3.0;
    aref->angle = 45.0;
    aref->columns = 3;
    aref->rows = 4;
    aref->properties = {{9, "array"}};
    Library *two = AddLibrary(*layout, "TWO!", 1.0, 1e-6);
    AddElement(*two, "");

    auto dates = [&](GdsWriter &w, Rec type) { w.Raw(type, Bytes(24, 0), Int2); };
    // STRANS and PRESENTATION are bit arrays, and typed so.
    auto bits = [](GdsWriter &w, Rec type, uint16_t value) -> GdsWriter & {
        return w.Raw(type, {uint8_t(value >> 8), uint8_t(value & 0xFF)}, BitArray);
    };
    GdsWriter w;
    w.Header();
    dates(w, Rec::BGNLIB);
    w.String(Rec::LIBNAME, "ONE").Real8(Rec::UNITS, {0.001, 1e-9});
    dates(w, Rec::BGNSTR);
    w.String(Rec::STRNAME, "LEAF");
    w.Empty(Rec::BOUNDARY).Int16(Rec::LAYER, {7}).Int16(Rec::DATATYPE, {3}).Xy({{0, 0}, {10, 0}, {10, 5}, {0, 0}});
    w.Int16(Rec::PROPATTR, {1}).String(Rec::PROPVALUE, "first").Int16(Rec::PROPATTR, {2}).String(Rec::PROPVALUE, "odd");
    w.Empty(Rec::ENDEL);
    w.Empty(Rec::PATH).Int16(Rec::LAYER, {8}).Int16(Rec::DATATYPE, {2}).Int16(Rec::PATHTYPE, {4});
    w.Int32(Rec::WIDTH, {250}).Int32(Rec::BGNEXTN, {-30}).Int32(Rec::ENDEXTN, {125});
    w.Xy({{-5, -6}, {70000, -80000}}).Empty(Rec::ENDEL);
    w.Empty(Rec::BOX).Int16(Rec::LAYER, {9}).Int16(Rec::BOXTYPE, {5}).Xy({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    w.Empty(Rec::ENDEL);
    w.Empty(Rec::TEXT).Int16(Rec::LAYER, {10}).Int16(Rec::TEXTTYPE, {0}).Xy({{3, 4}}).String(Rec::STRING, "abc");
    w.Empty(Rec::ENDEL).EndStructure();
    dates(w, Rec::BGNSTR);
    w.String(Rec::STRNAME, "TOP");
    bits(w.Empty(Rec::TEXT).Int16(Rec::LAYER, {11}).Int16(Rec::TEXTTYPE, {6}), Rec::PRESENTATION, 0x15);
    bits(w.Int16(Rec::PATHTYPE, {1}).Int32(Rec::WIDTH, {-20}), Rec::STRANS, 0x8006);
    w.Real8(Rec::MAG, {2.5}).Real8(Rec::ANGLE, {90.0}).Xy({{-1, 2}}).String(Rec::STRING, "even").Empty(Rec::ENDEL);
    // STRANS comes whenever MAG or ANGLE does, MAG and ANGLE only when set.
    bits(w.Empty(Rec::SREF).String(Rec::SNAME, "LEAF"), Rec::STRANS, 0).Real8(Rec::ANGLE, {270.0});
    w.Xy({{100, 200}}).Empty(Rec::ENDEL);
    bits(w.Empty(Rec::SREF).String(Rec::SNAME, "LEAF"), Rec::STRANS, 0x8000).Xy({{1, 1}}).Empty(Rec::ENDEL);
    bits(w.Empty(Rec::SREF).String(Rec::SNAME, "LEAF"), Rec::STRANS, 0).Real8(Rec::MAG, {0.5});
    w.Xy({{2, 2}}).Empty(Rec::ENDEL);
    bits(w.Empty(Rec::AREF).String(Rec::SNAME, "LEAF"), Rec::STRANS, 0x8000).Real8(Rec::MAG, {3.0});
    w.Real8(Rec::ANGLE, {45.0}).Int16(Rec::COLROW, {3, 4}).Xy({{0, 0}, {300, 0}, {0, 400}});
    w.Int16(Rec::PROPATTR, {9}).String(Rec::PROPVALUE, "array").Empty(Rec::ENDEL);
    w.EndStructure().EndLibrary();
    w.Header();
    dates(w, Rec::BGNLIB);
    w.String(Rec::LIBNAME, "TWO!").Real8(Rec::UNITS, {1.0, 1e-6});
    dates(w, Rec::BGNSTR);
    w.String(Rec::STRNAME, "").EndStructure().EndLibrary();

    const auto written = WriteAndParse(*layout);
    EXPECT_EQ(Show(written), Show(Records(w.Data())));
    EXPECT_TRUE(written == Records(w.Data()));
}

TEST_F(Writer, DatesAreTheTimeOfWriting)
{
    LayoutPtr layout = NewLayout();
    AddElement(*AddLibrary(*layout, "L", 1, 1), "E");
    const fs::path path = dir / "dated.gds";
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(WriteLayoutToFile(Utf8ToWide(path.string()), layout.get()));
    const std::time_t after = std::time(nullptr);
    const Bytes bytes = ReadBytes(path);
    // HEADER (6 bytes), then BGNLIB: its first six integers are the year,
    // month, day, hour, minute and second; the access time repeats them.
    ASSERT_GE(bytes.size(), 6u + 28u);
    std::array<int, 12> values{};
    for (int i = 0; i < 12; ++i)
        values[size_t(i)] = int16_t((bytes[10 + 2 * i] << 8) | bytes[11 + 2 * i]);
    std::tm stamp{};
    stamp.tm_year = values[0] - 1900;
    stamp.tm_mon = values[1] - 1;
    stamp.tm_mday = values[2];
    stamp.tm_hour = values[3];
    stamp.tm_min = values[4];
    stamp.tm_sec = values[5];
    stamp.tm_isdst = -1;
    const std::time_t written = std::mktime(&stamp);
    EXPECT_GE(written, before);
    EXPECT_LE(written, after);
    EXPECT_TRUE(std::equal(values.begin(), values.begin() + 6, values.begin() + 6));
}

// Every value the reader can make of a REAL8 is written back as bytes that
// it reads as the same double, bit for bit: normalized and unnormalized
// mantissas, both signs, the whole exponent range, and random patterns.
TEST_F(Writer, Real8IsTheExactInverseOfTheReader)
{
    std::vector<std::array<uint8_t, 8>> patterns = {
        {0, 0, 0, 0, 0, 0, 0, 0},                          // 0
        {0x80, 0, 0, 0, 0, 0, 0, 0},                       // -0
        {0x41, 0x10, 0, 0, 0, 0, 0, 0},                    // 1
        {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // largest, rounds up in double
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // its negative
        {0x00, 0x10, 0, 0, 0, 0, 0, 0},                    // smallest normalized
        {0x00, 0, 0, 0, 0, 0, 0, 0x01},                    // smallest of all, unnormalized
        {0x00, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // unnormalized below the range
        {0x40, 0x00, 0x00, 0x01, 0, 0, 0, 0},              // unnormalized inside the range
        {0x3E, 0x41, 0x89, 0x37, 0x4B, 0xC6, 0xA7, 0xF0},  // 0.001 as tools write it
        {0x39, 0x44, 0xB8, 0x2F, 0xA0, 0x9B, 0x5A, 0x54},  // 1e-9
        {0x41, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // 56 bits: rounded when read
    };
    std::mt19937_64 random(14);
    for (int i = 0; i < 3000; ++i) {
        std::array<uint8_t, 8> p{};
        const uint64_t bits = random();
        std::memcpy(p.data(), &bits, 8);
        patterns.push_back(p);
    }

    // One text per pattern, the pattern as its magnification; units too.
    GdsWriter w;
    w.Header().BeginLibrary("R").BeginStructure("S");
    for (const auto &p : patterns) {
        w.Empty(Rec::TEXT).Int16(Rec::LAYER, {1}).Int16(Rec::TEXTTYPE, {0}).Int16(Rec::STRANS, {0});
        w.Raw(Rec::MAG, Bytes(p.begin(), p.end()), Real8Type).Xy({{0, 0}}).String(Rec::STRING, "t").Empty(Rec::ENDEL);
    }
    w.EndStructure().EndLibrary();
    LayoutPtr read = Read(w);
    ASSERT_NE(read, nullptr);
    Library &library = *read->libraries[0];
    library.dbUnitInUserUnits = std::ldexp(1.0, -312); // unnormalized, as read
    library.dbUnitInMeters = -std::ldexp(1.0, 252);    // the largest, as read

    const fs::path path = dir / "reals.gds";
    ASSERT_TRUE(WriteLayoutToFile(Utf8ToWide(path.string()), read.get()));
    LayoutPtr again(CreateLayoutFromFile(Utf8ToWide(path.string())));
    ASSERT_NE(again, nullptr);
    const auto &before = library.elements[0]->geometries;
    const auto &after = again->libraries[0]->elements[0]->geometries;
    ASSERT_EQ(after.size(), before.size());
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, 8);
        return b;
    };
    for (size_t i = 0; i < before.size(); ++i) {
        const double a = static_cast<const TextGeometry *>(before[i])->magnification;
        const double b = static_cast<const TextGeometry *>(after[i])->magnification;
        EXPECT_EQ(bits(a), bits(b)) << "pattern " << i << ": " << a << " came back as " << b;
    }
    EXPECT_EQ(bits(again->libraries[0]->dbUnitInUserUnits), bits(library.dbUnitInUserUnits));
    EXPECT_EQ(bits(again->libraries[0]->dbUnitInMeters), bits(library.dbUnitInMeters));
}

// -------------------------------------------------------------- round trips

struct RoundTripFile {
    fs::path path;
    std::string label;
};
std::ostream &operator<<(std::ostream &out, const RoundTripFile &f) { return out << f.label; }

const fs::path kTestData = QUENLO_GDS_TESTDATA_DIR;

std::vector<RoundTripFile> RoundTripFiles()
{
    std::vector<RoundTripFile> files;
    auto addFolder = [&](const fs::path &folder, const std::string &prefix) {
        std::error_code error;
        std::vector<fs::path> found;
        for (const auto &entry : fs::directory_iterator(folder, error))
            if (entry.path().extension() == ".gds")
                found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        for (const fs::path &path : found) {
            std::string label = prefix + path.stem().string();
            for (char &c : label)
                if (!std::isalnum(static_cast<unsigned char>(c)))
                    c = '_';
            files.push_back({path, label});
        }
    };
    addFolder(kTestData, "testdata_");
    addFolder(QUENLO_GDS_FIXTURES_DIR, "fixture_");
    addFolder(QUENLO_GDS_REGRESSIONS_DIR, "regression_");
    return files;
}

class WriterRoundTrip : public ::testing::TestWithParam<RoundTripFile> {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "quenlo-write-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

// Read, write, read: the same layout field for field (failed reads
// included: what they leave in the layout is written and read back alike),
// and writing the second layout gives the same bytes but for the dates.
TEST_P(WriterRoundTrip, ReadWriteReadKeepsEveryField)
{
    const fs::path source = GetParam().path;
    LayoutPtr first = NewLayout();
    ReadLayoutFromFile(Utf8ToWide(source.string()), first.get());
    const bool firstRead = !first->fileName.empty();

    const fs::path once = dir / "once.gds";
    const bool written = WriteLayoutToFile(Utf8ToWide(once.string()), first.get());
    if (first->libraries.empty()) {
        // Nothing to write: refused, and no file appears.
        EXPECT_FALSE(written);
        EXPECT_FALSE(fs::exists(once));
        return;
    }
    ASSERT_TRUE(written);
    const Bytes onceBytes = ReadBytes(once);
    bool wellFormed = false;
    const auto onceRecords = Records(onceBytes, &wellFormed);
    EXPECT_TRUE(wellFormed);

    LayoutPtr second = NewLayout();
    ReadLayoutFromFile(Utf8ToWide(once.string()), second.get());
    EXPECT_EQ(!second->fileName.empty(), firstRead);
    EXPECT_EQ(second->fileType, first->fileType);
    // These fixtures end inside a structure, whose box is therefore never
    // computed; written out, the structure is closed and gets its box.
    const std::set<std::string> leavesAStructureOpen = {"fixture_length_below_4", "fixture_out_of_place",
                                                        "regression_huge_cell_grid"};
    const bool withBoxes = !leavesAStructureOpen.count(GetParam().label);
    EXPECT_EQ(DescribeContent(*second, withBoxes), DescribeContent(*first, withBoxes));

    const fs::path twice = dir / "twice.gds";
    ASSERT_TRUE(WriteLayoutToFile(Utf8ToWide(twice.string()), second.get()));
    const auto twiceRecords = Records(ReadBytes(twice));
    EXPECT_TRUE(twiceRecords == onceRecords) << Show(twiceRecords) << "\nfirst written:\n" << Show(onceRecords);
    EXPECT_EQ(ReadBytes(twice).size(), onceBytes.size());
    LayoutPtr third = NewLayout();
    ReadLayoutFromFile(Utf8ToWide(twice.string()), third.get());
    EXPECT_EQ(DescribeContent(*third), DescribeContent(*second));
}

INSTANTIATE_TEST_SUITE_P(Files, WriterRoundTrip, ::testing::ValuesIn(RoundTripFiles()),
                         [](const ::testing::TestParamInfo<RoundTripFile> &info) { return info.param.label; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WriterRoundTrip);

// ------------------------------------------------------------------ refusals

// A layout of one library with one boundary, to write where it may not go.
LayoutPtr SmallLayout(const std::string &text = "t")
{
    LayoutPtr layout = NewLayout();
    Element *element = AddElement(*AddLibrary(*layout, "LIB", 0.001, 1e-9), "TOP");
    Add<TextGeometry>(*element, 1, {{0, 0}})->text = text;
    return layout;
}

TEST_F(Writer, RefusesWhatItCannotWriteAndLeavesTheTargetAlone)
{
    const Bytes previous = {'o', 'l', 'd', '!'};
    const std::wstring existing = Write("existing.gds", previous);
    const std::wstring readOnly = Write("readonly.gds", previous);
    ASSERT_EQ(::chmod((dir / "readonly.gds").c_str(), 0444), 0);
    fs::create_directory(dir / "folder.gds");
    const std::wstring aFile = Write("plain", Bytes{1, 2});

    LayoutPtr empty = NewLayout();
    LayoutPtr small = SmallLayout();
    // 65531 bytes need 65532 with the padding: more than a record holds.
    LayoutPtr longText = SmallLayout(std::string(65531, 'x'));
    LayoutPtr longName = SmallLayout();
    longName->libraries[0]->elements[0]->name = std::string(70000, 'n');
    LayoutPtr foreignKind = SmallLayout();
    foreignKind->libraries[0]->elements[0]->geometries[0]->kind = static_cast<GeometryKind>(99);

    struct Case {
        const char *what;
        std::wstring target;
        Layout *layout;
    };
    const std::wstring under = Utf8ToWide((dir / "plain" / "out.gds").string());
    const Case cases[] = {
        {"folder that cannot hold files (a file stands in its path)", under, small.get()},
        {"folder that does not exist", Utf8ToWide((dir / "missing" / "out.gds").string()), small.get()},
        {"existing read-only target", readOnly, small.get()},
        {"target is a folder", Utf8ToWide((dir / "folder.gds").string()), small.get()},
        {"empty name", L"", small.get()},
        {"null layout", existing, nullptr},
        {"empty layout (no library)", existing, empty.get()},
        {"text longer than a record holds", existing, longText.get()},
        {"element name longer than a record holds", existing, longName.get()},
        {"geometry of an unknown kind", existing, foreignKind.get()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(WriteLayoutToFile(c.target, c.layout));
        EXPECT_EQ(ReadBytes(dir / "existing.gds"), previous);
        EXPECT_EQ(ReadBytes(dir / "readonly.gds"), previous);
        EXPECT_TRUE(fs::is_directory(dir / "folder.gds"));
        EXPECT_TRUE(fs::is_empty(dir / "folder.gds"));
        EXPECT_EQ(FilesBesides({"existing.gds", "readonly.gds", "folder.gds", "plain"}), std::vector<std::string>{});
    }
    // Put back for DeleteGeometry, which releases by kind.
    foreignKind->libraries[0]->elements[0]->geometries[0]->kind = TEXT;
}

TEST_F(Writer, ReplacesAnExistingFileKeepingItsPermissions)
{
    const std::wstring target = Write("chip.gds", Bytes{'o', 'l', 'd'});
    ASSERT_EQ(::chmod((dir / "chip.gds").c_str(), 0640), 0);
    LayoutPtr small = SmallLayout();
    ASSERT_TRUE(WriteLayoutToFile(target, small.get()));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "chip.gds").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    LayoutPtr back(CreateLayoutFromFile(target));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<const TextGeometry *>(FirstGeometry(*back))->text, "t");
    EXPECT_EQ(FilesBesides({"chip.gds"}), std::vector<std::string>{});
}

// The longest strings a record holds, and geometries of more points than
// one XY record holds, are written whole and read back whole.
TEST_F(Writer, WritesTheLargestStringsAndSplitsLongPointLists)
{
    LayoutPtr layout = SmallLayout(std::string(65530, 'x'));
    Element &element = *layout->libraries[0]->elements[0];
    element.name = std::string(65529, 'e'); // padded to 65530
    std::vector<Point> many;
    for (int i = 0; i < 20000; ++i)
        many.push_back({i, -i * 3});
    Add<BoundaryGeometry>(element, 2, many);
    Add<PathGeometry>(element, 3, std::vector<Point>(many.begin(), many.begin() + 8192));
    Add<BoxGeometry>(element, 4, std::vector<Point>(many.begin(), many.begin() + 8191));

    const auto records = WriteAndParse(*layout);
    std::vector<size_t> xyPoints;
    for (const RecordView &r : records)
        if (r.type == uint8_t(Rec::XY))
            xyPoints.push_back(r.payload.size() / 8);
    EXPECT_EQ(xyPoints, (std::vector<size_t>{1, 8191, 8191, 3618, 8191, 1, 8191}));

    LayoutPtr back(CreateLayoutFromFile(Utf8ToWide((dir / "out.gds").string())));
    ASSERT_NE(back, nullptr);
    const Element &read = *back->libraries.at(0)->elements.at(0);
    EXPECT_EQ(read.name, element.name);
    ASSERT_EQ(read.geometries.size(), 4u);
    EXPECT_EQ(static_cast<const TextGeometry *>(read.geometries[0])->text, std::string(65530, 'x'));
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(read.geometries[i]->kind, element.geometries[i]->kind);
        const auto &expected = element.geometries[i]->points;
        const auto &points = read.geometries[i]->points;
        ASSERT_EQ(points.size(), expected.size()) << "geometry " << i;
        EXPECT_TRUE(std::equal(points.begin(), points.end(), expected.begin(),
                               [](const Point &a, const Point &b) { return a.x == b.x && a.y == b.y; }))
            << "geometry " << i;
    }
}

// ------------------------------------------------- an independent reader

// KLayout reads our output. Per cell: its instances and its shapes per
// layer number; compared with our layout. KLayout keeps its own context
// information in a cell named $$$CONTEXT_INFO$$$ that it never shows as a
// cell, so that cell is left out on our side.
std::string OurSummary(const Layout &layout)
{
    std::map<std::string, std::string> cells;
    for (const Element *element : layout.libraries.at(0)->elements) {
        if (element->name == "$$$CONTEXT_INFO$$$")
            continue;
        size_t instances = 0;
        std::map<int, size_t> shapes;
        for (const Geometry *g : element->geometries) {
            if (g->kind == SREF || g->kind == AREF)
                ++instances;
            else
                ++shapes[static_cast<uint16_t>(g->layer)];
        }
        std::ostringstream line;
        line << "cell " << element->name << " insts " << instances;
        for (const auto &[layer, count] : shapes)
            line << " " << layer << ":" << count;
        cells[element->name] = line.str();
    }
    std::string out;
    for (const auto &[name, line] : cells)
        out += line + "\n";
    return out;
}

class WriterKLayout : public WriterRoundTrip {
protected:
    // Reads the real file and writes it to out.gds; false (and a failure)
    // when either fails.
    bool ReadAndWrite()
    {
        out = dir / "out.gds";
        layout.reset(CreateLayoutFromFile(Utf8ToWide(GetParam().path.string())));
        EXPECT_NE(layout, nullptr);
        return layout && WriteLayoutToFile(Utf8ToWide(out.string()), layout.get());
    }
    LayoutPtr layout;
    fs::path out;
};

TEST_P(WriterKLayout, ReadsOurOutputAsWeDo)
{
    if (!HaveKLayout())
        GTEST_SKIP() << "klayout is not installed";
    ASSERT_TRUE(ReadAndWrite());
    EXPECT_EQ(KLayoutSays("klayout -b -r '" QUENLO_KLAYOUT_SUMMARY_SCRIPT "' -rd file='" + out.string() + "'"),
              OurSummary(*layout));
}

// KLayout sets each real file against what we wrote of it: the same cells,
// instances and properties, and an empty XOR of every layer and datatype.
TEST_P(WriterKLayout, LosesNothingOfTheFileInKLayoutsEyes)
{
    if (!HaveKLayout())
        GTEST_SKIP() << "klayout is not installed";
    ASSERT_TRUE(ReadAndWrite());
    EXPECT_EQ(KLayoutSays("klayout -b -r '" QUENLO_KLAYOUT_ROUND_TRIP_SCRIPT "' -rd a='" + GetParam().path.string() +
                          "' -rd b='" + out.string() + "'"),
              "differences 0\n");
}

std::vector<RoundTripFile> RealFiles()
{
    std::vector<RoundTripFile> files;
    for (const RoundTripFile &f : RoundTripFiles())
        if (f.label.rfind("testdata_", 0) == 0)
            files.push_back(f);
    return files;
}

INSTANTIATE_TEST_SUITE_P(RealFiles, WriterKLayout, ::testing::ValuesIn(RealFiles()),
                         [](const ::testing::TestParamInfo<RoundTripFile> &info) { return info.param.label; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WriterKLayout);

} // namespace
