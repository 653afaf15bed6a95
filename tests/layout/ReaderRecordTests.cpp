// The GDSII reader record by record: what each record type does in its
// place, what it does out of place (nothing), and what a short payload does.
// One table; each row is a small file and the facts it must produce.

#include "LayoutTestSupport.h"

#include <functional>

using namespace gdsw;

namespace {

// One row of the table. Both functions run inside the test body, `write` first and `check` last,
// on the layout that was read back from what `write` produced.
struct RecordCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores; GoogleTest refuses other names.
    const char *name;
    std::function<void(GdsWriter &)> write; // the whole file
    // With 0 the test body skips its look at the first geometry, and what such a row knows about
    // geometries has to come from its own `check`.
    int firstKind;                          // kind of the first geometry; 0: none expected
    // Returns nothing, as the ASSERT macros need: a fatal failure leaves the function by a plain
    // return.
    std::function<void(const Layout &)> check;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing row would be shown as a dump of its bytes.
std::ostream &operator<<(std::ostream &out, const RecordCase &row) { return out << row.name; }

// `Kind` has to be the class that belongs to the row's `firstKind`. The test body has asserted
// that a first geometry exists and is of that kind before `check` runs, and nothing is checked
// again here.
template <class Kind> const Kind &First(const Layout &layout)
{
    // An unchecked downcast: with another `Kind` it would read members the object does not have.
    return *static_cast<const Kind *>(FirstGeometry(layout));
}

// One geometry, opened by `header` in structure TOP and closed by ENDEL,
// followed by an empty structure CELL for references to name.
std::function<void(GdsWriter &)> InGeometry(Rec header, std::function<void(GdsWriter &)> body)
{
    // The captures are copies, since the returned function is called long after the arguments are
    // gone. `body` writes only the records between the opening record and ENDEL.
    return [header, body](GdsWriter &w) {
        w.Header().BeginLibrary("LIB").BeginStructure("TOP").Empty(header);
        body(w);
        // CELL comes after TOP, so checks find TOP at elements[0] and CELL at elements[1], and
        // every reference to CELL names a structure that the reader has not met yet.
        w.Empty(Rec::ENDEL).EndStructure().BeginStructure("CELL").EndStructure().EndLibrary();
    };
}

// Reals given as raw payloads, so that the rows using them test the reader's conversion without
// relying on the writer's. The checks expect 2.5, -1 and 0.5.
const Bytes kReal2_5 = {0x41, 0x28, 0, 0, 0, 0, 0, 0};
const Bytes kRealMinus1 = {0xC1, 0x10, 0, 0, 0, 0, 0, 0};
const Bytes kRealHalf = {0x40, 0x80, 0, 0, 0, 0, 0, 0};

// The order of the rows carries no meaning, as each one writes and reads its own file. Rows that
// call InGeometry only build their writer here; no record is written until the test runs.
const RecordCase kRecordCases[] = {
    // Geometry records in their place.
    {"LayerIsSigned",
     InGeometry(Rec::BOUNDARY, [](GdsWriter &w) { w.Int16(Rec::LAYER, {-5}).Xy({{0, 0}}); }), BOUNDARY,
     [](const Layout &l) { EXPECT_EQ(FirstGeometry(l)->layer, -5); }},
    {"LayerIgnoresDataTypeByte",
     InGeometry(Rec::BOUNDARY, [](GdsWriter &w) { w.Raw(Rec::LAYER, {0x00, 0x09}, Ascii); }), BOUNDARY,
     [](const Layout &l) { EXPECT_EQ(FirstGeometry(l)->layer, 9); }},
    {"LayerShortPayloadLeavesLayerUnset",
     InGeometry(Rec::BOUNDARY, [](GdsWriter &w) { w.Raw(Rec::LAYER, {0x07}); }), BOUNDARY,
     [](const Layout &l) {
         // One byte is too short for a 16-bit layer, so the field keeps its initial -1. The
         // boundary is still entered in the library's layer list, under that -1.
         EXPECT_EQ(FirstGeometry(l)->layer, -1);
         ASSERT_EQ(l.libraries[0]->layers.size(), 1u);
         EXPECT_EQ(l.libraries[0]->layers[0].number, -1);
     }},
    {"DatatypeOfBoundary",
     InGeometry(Rec::BOUNDARY, [](GdsWriter &w) { w.Int16(Rec::DATATYPE, {3}); }), BOUNDARY,
     [](const Layout &l) { EXPECT_EQ(First<BoundaryGeometry>(l).dataType, 3); }},
    {"PathFields",
     InGeometry(Rec::PATH,
                [](GdsWriter &w) {
                    // 70000 and -70000 do not fit in 16 bits, so a width or extension cut down to
                    // a short would show. The negative values must come through with their sign,
                    // not as zero or as a magnitude.
                    w.Int16(Rec::LAYER, {2}).Int16(Rec::DATATYPE, {4}).Int16(Rec::PATHTYPE, {4}).Int32(Rec::WIDTH, {-70000});
                    w.Int32(Rec::BGNEXTN, {-25}).Int32(Rec::ENDEXTN, {70000});
                    w.Xy({{0, 0}, {100, 0}, {100, 50}});
                }),
     PATH,
     [](const Layout &l) {
         const auto &p = First<PathGeometry>(l);
         EXPECT_EQ(p.layer, 2);
         EXPECT_EQ(p.dataType, 4);
         EXPECT_EQ(p.pathType, 4);
         EXPECT_EQ(p.width, -70000);
         EXPECT_EQ(p.beginExtension, -25);
         EXPECT_EQ(p.endExtension, 70000);
         ASSERT_EQ(p.points.size(), 3u);
         EXPECT_EQ(p.points[2].x, 100);
         EXPECT_EQ(p.points[2].y, 50);
     }},
    {"TextFields",
     InGeometry(Rec::TEXT,
                [](GdsWriter &w) {
                    // Sets each of the fields a text takes to something other than its default, so
                    // a record that is dropped or stored in the wrong field shows up in the
                    // checks.
                    w.Int16(Rec::LAYER, {6}).Int16(Rec::TEXTTYPE, {5}).Int16(Rec::PRESENTATION, {0x0A});
                    w.Int16(Rec::PATHTYPE, {1}).Int32(Rec::WIDTH, {70000}).Raw(Rec::STRANS, {0x80, 0x00});
                    w.Raw(Rec::MAG, kReal2_5).Raw(Rec::ANGLE, {0x42, 0x5A, 0, 0, 0, 0, 0, 0});
                    w.Xy({{-3, 4}}).String(Rec::STRING, "ABCD");
                }),
     TEXT,
     [](const Layout &l) {
         const auto &t = First<TextGeometry>(l);
         EXPECT_EQ(t.layer, 6);
         EXPECT_EQ(t.textType, 5);
         EXPECT_EQ(t.presentation, 0x0A);
         EXPECT_EQ(t.pathType, 1);
         EXPECT_EQ(t.width, 70000);
         // `strans` is signed, so the top bit alone reads as -32768. Without the cast the
         // comparison would be with +32768 and fail.
         EXPECT_EQ(t.strans, static_cast<int16_t>(0x8000));
         EXPECT_EQ(t.magnification, 2.5);
         EXPECT_EQ(t.angle, 90.0);
         EXPECT_EQ(t.text, "ABCD");
         ASSERT_EQ(t.points.size(), 1u);
         EXPECT_EQ(t.points[0].x, -3);
         EXPECT_EQ(t.points[0].y, 4);
     }},
    {"TextDefaults",
     InGeometry(Rec::TEXT, [](GdsWriter &) {}), TEXT,
     [](const Layout &l) {
         // The file has nothing between TEXT and ENDEL, so these are the values a text starts
         // with. Magnification starts at 1, not 0, because a missing MAG means unscaled.
         const auto &t = First<TextGeometry>(l);
         EXPECT_EQ(t.layer, -1);
         EXPECT_EQ(t.magnification, 1.0);
         EXPECT_EQ(t.strans, 0);
         EXPECT_EQ(t.angle, 0.0);
         EXPECT_TRUE(t.text.empty());
         EXPECT_TRUE(t.points.empty());
     }},
    {"StringOneLetterWithPaddingNul",
     InGeometry(Rec::TEXT, [](GdsWriter &w) { w.Raw(Rec::STRING, {'A', 0}, Ascii); }), TEXT,
     [](const Layout &l) { EXPECT_EQ(First<TextGeometry>(l).text, "A"); }},
    {"StringEndsAtFirstNul",
     InGeometry(Rec::TEXT, [](GdsWriter &w) { w.Raw(Rec::STRING, {'A', 'B', 0, 'C', 'D', 0}, Ascii); }), TEXT,
     [](const Layout &l) { EXPECT_EQ(First<TextGeometry>(l).text, "AB"); }},
    {"StringOddLengthWithoutNul",
     InGeometry(Rec::TEXT, [](GdsWriter &w) { w.Raw(Rec::STRING, {'x', 'y', 'z'}, Ascii); }), TEXT,
     [](const Layout &l) { EXPECT_EQ(First<TextGeometry>(l).text, "xyz"); }},
    {"StringLong",
     InGeometry(Rec::TEXT, [](GdsWriter &w) { w.String(Rec::STRING, std::string(5001, 'q')); }), TEXT,
     [](const Layout &l) { EXPECT_EQ(First<TextGeometry>(l).text, std::string(5001, 'q')); }},
    {"BoxFields",
     InGeometry(Rec::BOX,
                [](GdsWriter &w) {
                    // The fifth point repeats the first to close the outline; the reader must keep
                    // it, which is why the check counts five points and not four.
                    w.Int16(Rec::LAYER, {8}).Int16(Rec::BOXTYPE, {6});
                    w.Xy({{0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 0}});
                }),
     BOX,
     [](const Layout &l) {
         const auto &b = First<BoxGeometry>(l);
         EXPECT_EQ(b.boxType, 6);
         EXPECT_EQ(b.points.size(), 5u);
     }},
    {"SrefFields",
     InGeometry(Rec::SREF,
                [](GdsWriter &w) {
                    // The flags set low bits besides the mirror bit, and the magnification and
                    // angle are negative: the reader is to store them all without masking or
                    // normalizing. -45.5 has an exact binary form, so it can be compared with ==.
                    w.String(Rec::SNAME, "CELL").Raw(Rec::STRANS, {0x80, 0x06}).Raw(Rec::MAG, kRealMinus1);
                    w.Real8(Rec::ANGLE, {-45.5}).Xy({{7, -8}});
                }),
     SREF,
     [](const Layout &l) {
         const auto &s = First<SrefGeometry>(l);
         EXPECT_EQ(s.structureName, "CELL");
         // The name is resolved to the very element object in the library, even though CELL is
         // defined after the structure that refers to it.
         EXPECT_EQ(s.referencedElement, l.libraries[0]->elements[1]);
         EXPECT_EQ(s.strans, static_cast<int16_t>(0x8006)); // every bit as read
         EXPECT_EQ(s.magnification, -1.0);
         EXPECT_EQ(s.angle, -45.5);
         EXPECT_EQ(s.layer, -1);
         ASSERT_EQ(s.points.size(), 1u);
         EXPECT_EQ(s.points[0].x, 7);
         EXPECT_EQ(s.points[0].y, -8);
     }},

    {"SrefDefaults",
     InGeometry(Rec::SREF, [](GdsWriter &w) { w.String(Rec::SNAME, "CELL"); }), SREF,
     [](const Layout &l) {
         const auto &s = First<SrefGeometry>(l);
         EXPECT_EQ(s.strans, 0);
         EXPECT_EQ(s.magnification, 1.0);
         EXPECT_EQ(s.angle, 0.0);
         EXPECT_TRUE(s.points.empty());
     }},
    {"ArefFields",
     InGeometry(Rec::AREF,
                [](GdsWriter &w) {
                    w.String(Rec::SNAME, "CELL").Raw(Rec::STRANS, {0x80, 0x00}).Raw(Rec::MAG, kReal2_5);
                    // The second and third points are the far ends of the lattice, not single
                    // steps: (995 + 5) / 10 gives a column step of 100 and (507 - 7) / 5 a row
                    // step of 100. The reader keeps the points and leaves that division to whoever
                    // places the array.
                    w.Real8(Rec::ANGLE, {270}).Int16(Rec::COLROW, {10, 5}).Xy({{-5, 7}, {995, 7}, {-5, 507}});
                }),
     AREF,
     [](const Layout &l) {
         const auto &a = First<ArefGeometry>(l);
         EXPECT_EQ(a.structureName, "CELL");
         EXPECT_EQ(a.referencedElement, l.libraries[0]->elements[1]);
         // Resolving a reference also marks its target, and this flag is what tells a top-level
         // element from a placed one.
         EXPECT_TRUE(a.referencedElement->isReferenced);
         EXPECT_EQ(a.strans, static_cast<int16_t>(0x8000));
         EXPECT_EQ(a.magnification, 2.5);
         EXPECT_EQ(a.angle, 270.0);
         EXPECT_EQ(a.columns, 10);
         EXPECT_EQ(a.rows, 5);
         EXPECT_EQ(a.layer, -1);
         ASSERT_EQ(a.points.size(), 3u);
         EXPECT_EQ(a.points[0].x, -5);
         EXPECT_EQ(a.points[1].x, 995);
         EXPECT_EQ(a.points[2].y, 507);
         // One record, one geometry, on no layer.
         EXPECT_EQ(l.libraries[0]->elements[0]->geometries.size(), 1u);
         // A reference has layer -1 too, but unlike the boundary with the short LAYER payload it
         // adds no entry to the layer list.
         EXPECT_TRUE(l.libraries[0]->layers.empty());
     }},
    {"ArefDefaults",
     InGeometry(Rec::AREF, [](GdsWriter &w) { w.String(Rec::SNAME, "CELL"); }), AREF,
     [](const Layout &l) {
         const auto &a = First<ArefGeometry>(l);
         EXPECT_EQ(a.strans, 0);
         EXPECT_EQ(a.magnification, 1.0);
         EXPECT_EQ(a.angle, 0.0);
         // Zero columns and rows are the starting values, so an AREF without COLROW places
         // nothing.
         EXPECT_EQ(a.columns, 0);
         EXPECT_EQ(a.rows, 0);
         EXPECT_TRUE(a.points.empty());
     }},
    // Bad arrays place nothing, but the record stays with what it said.
    {"ArefBadValuesAreKeptAsRead",
     InGeometry(Rec::AREF,
                [](GdsWriter &w) { w.String(Rec::SNAME, "CELL").Int16(Rec::COLROW, {0, -3}).Xy({{1, 2}, {3, 4}}); }),
     AREF,
     [](const Layout &l) {
         // Zero columns, negative rows and two points instead of three would each stop the
         // placement, yet the reader neither corrects them nor drops the record, and the name is
         // still resolved.
         const auto &a = First<ArefGeometry>(l);
         EXPECT_EQ(a.columns, 0);
         EXPECT_EQ(a.rows, -3);
         ASSERT_EQ(a.points.size(), 2u);
         EXPECT_EQ(a.points[1].y, 4);
         EXPECT_EQ(a.referencedElement, l.libraries[0]->elements[1]);
     }},
    {"ArefShortColrowSetsColumnsOnly",
     InGeometry(Rec::AREF, [](GdsWriter &w) { w.String(Rec::SNAME, "CELL").Int16(Rec::COLROW, {4}).Raw(Rec::ANGLE, {0x42}); }),
     AREF,
     [](const Layout &l) {
         // COLROW carries a single 16-bit value here, which goes to the columns, while the rows
         // stay 0. The one-byte ANGLE is too short for a real and leaves the angle at 0.
         const auto &a = First<ArefGeometry>(l);
         EXPECT_EQ(a.columns, 4);
         EXPECT_EQ(a.rows, 0);
         EXPECT_EQ(a.angle, 0.0);
     }},

    // XY per kind.
    {"XyOfBoundaryJoinsRecordsAndDropsTrailingBytes",
     InGeometry(Rec::BOUNDARY,
                [](GdsWriter &w) {
                    w.Xy({{1, 1}, {2, 2}, {3, 3}});
                    // Twenty bytes are two whole points of eight bytes and four bytes left over.
                    // Added to the three points of the record before, that makes five; the
                    // remainder neither forms a point nor spoils the others.
                    w.Raw(Rec::XY, {0, 0, 0, 10, 0, 0, 0, 20, 0xFF, 0xFF, 0xFF, 0xF6, 0, 0, 0, 40, 9, 9, 9, 9});
                }),
     BOUNDARY,
     [](const Layout &l) {
         const auto &points = FirstGeometry(l)->points;
         ASSERT_EQ(points.size(), 5u);
         EXPECT_EQ(points[2].x, 3);
         EXPECT_EQ(points[2].y, 3);
         EXPECT_EQ(points[3].x, 10);
         EXPECT_EQ(points[3].y, 20);
         EXPECT_EQ(points[4].x, -10);
         EXPECT_EQ(points[4].y, 40);
     }},
    {"XyOfTextAppendsItsFirstWholePoint",
     InGeometry(Rec::TEXT,
                [](GdsWriter &w) { w.Xy({{1, 2}, {3, 4}}).Raw(Rec::XY, {0, 0, 0, 9}).Xy({{5, 6}}); }),
     TEXT,
     [](const Layout &l) {
         // A text takes at most one point from each XY record: (1,2) from the first, whose (3,4)
         // is dropped, none from the four-byte one, and (5,6) from the last. Later records append;
         // they do not replace.
         const auto &points = FirstGeometry(l)->points;
         ASSERT_EQ(points.size(), 2u);
         EXPECT_EQ(points[0].x, 1);
         EXPECT_EQ(points[1].x, 5);
         EXPECT_EQ(points[1].y, 6);
     }},
    {"XyOfSrefShorterThanAPointAddsNothing",
     InGeometry(Rec::SREF, [](GdsWriter &w) { w.String(Rec::SNAME, "CELL").Raw(Rec::XY, {0, 0, 0, 1, 0, 0, 0}).Xy({{7, 8}}); }),
     SREF,
     [](const Layout &l) {
         // Seven bytes are one short of a point, so the first XY adds nothing, and the whole
         // record after it still counts.
         const auto &points = FirstGeometry(l)->points;
         ASSERT_EQ(points.size(), 1u);
         EXPECT_EQ(points[0].x, 7);
         EXPECT_EQ(points[0].y, 8);
     }},

    {"XyOfArefJoinsRecordsWithEveryWholePoint",
     InGeometry(Rec::AREF,
                [](GdsWriter &w) {
                    w.String(Rec::SNAME, "CELL").Xy({{9, 9}});
                    // An array takes every whole point of every XY record: one, then four, then
                    // three from 25 bytes with one left over, eight in all. So index 4 is (7,8)
                    // and index 7 is (5,6).
                    w.Xy({{1, 2}, {3, 4}, {5, 6}, {7, 8}}).Raw(Rec::XY, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 7});
                }),
     AREF,
     [](const Layout &l) {
         const auto &points = FirstGeometry(l)->points;
         ASSERT_EQ(points.size(), 8u);
         EXPECT_EQ(points[0].x, 9);
         EXPECT_EQ(points[4].y, 8);
         EXPECT_EQ(points[7].y, 6);
     }},

    // Properties: every PROPATTR/PROPVALUE pair, in file order; a value is
    // its bytes up to the first NUL.
    {"TwoPropertyPairsGiveTwoPropertiesWithTheirValues",
     InGeometry(Rec::BOUNDARY,
                [](GdsWriter &w) {
                    w.Int16(Rec::PROPATTR, {1}).String(Rec::PROPVALUE, "one").Int16(Rec::PROPATTR, {2}).String(Rec::PROPVALUE, "two");
                }),
     BOUNDARY,
     [](const Layout &l) {
         const auto &properties = FirstGeometry(l)->properties;
         ASSERT_EQ(properties.size(), 2u);
         EXPECT_EQ(properties[0].attribute, 1);
         EXPECT_EQ(properties[0].value, "one");
         EXPECT_EQ(properties[1].attribute, 2);
         EXPECT_EQ(properties[1].value, "two");
     }},
    {"PropertyValueStopsAtItsFirstNulAndNeedsAnAttributeBefore",
     InGeometry(Rec::PATH,
                [](GdsWriter &w) {
                    // "orphan" has no PROPATTR before it and is dropped. Attribute 3 takes the
                    // first value that follows it, cut to "U4" at the NUL, and "second" does not
                    // replace it. Attribute 4 gets no value and stays in the list with an empty
                    // one.
                    w.String(Rec::PROPVALUE, "orphan").Int16(Rec::PROPATTR, {3});
                    w.Raw(Rec::PROPVALUE, {'U', '4', 0, 'x'}).String(Rec::PROPVALUE, "second");
                    w.Int16(Rec::PROPATTR, {4});
                }),
     PATH,
     [](const Layout &l) {
         const auto &properties = FirstGeometry(l)->properties;
         ASSERT_EQ(properties.size(), 2u);
         EXPECT_EQ(properties[0].attribute, 3);
         EXPECT_EQ(properties[0].value, "U4");
         EXPECT_EQ(properties[1].attribute, 4);
         EXPECT_EQ(properties[1].value, "");
     }},
    {"PropattrShortPayloadAddsNothing",
     InGeometry(Rec::BOUNDARY, [](GdsWriter &w) { w.Raw(Rec::PROPATTR, {0x01}).Int16(Rec::PROPATTR, {-9}); }), BOUNDARY,
     [](const Layout &l) {
         // The one-byte PROPATTR creates no property at all, not one with attribute 0, so -9 is
         // the first entry. Attributes are signed.
         const auto &properties = FirstGeometry(l)->properties;
         ASSERT_EQ(properties.size(), 1u);
         EXPECT_EQ(properties[0].attribute, -9);
     }},

    // Records tied to other kinds, or to no kind we keep, change nothing.
    {"BoundaryIgnoresRecordsOfOtherKinds",
     InGeometry(Rec::BOUNDARY,
                [](GdsWriter &w) {
                    // Of all these records only DATATYPE belongs to a boundary. It stands in the
                    // middle, so it must still be applied after the ignored ones before it.
                    w.String(Rec::SNAME, "CELL").Int16(Rec::TEXTTYPE, {1}).Int16(Rec::PRESENTATION, {1});
                    w.String(Rec::STRING, "text").Int16(Rec::BOXTYPE, {1}).Raw(Rec::STRANS, {0x80, 0}).Raw(Rec::MAG, kReal2_5);
                    w.Int32(Rec::WIDTH, {5}).Int16(Rec::PATHTYPE, {1}).Int16(Rec::DATATYPE, {2});
                    w.Int16(Rec::COLROW, {2, 2}).Real8(Rec::ANGLE, {90}).Int32(Rec::BGNEXTN, {5}).Int32(Rec::ENDEXTN, {5});
                }),
     BOUNDARY,
     [](const Layout &l) {
         EXPECT_EQ(First<BoundaryGeometry>(l).dataType, 2);
         // The SNAME inside the boundary must not count as a reference; otherwise CELL would no
         // longer be a top-level element.
         EXPECT_EQ(l.libraries[0]->elements[1]->isReferenced, false);
     }},
    {"SrefIgnoresRecordsOfOtherKinds",
     InGeometry(Rec::SREF,
                [](GdsWriter &w) {
                    // STRING comes after SNAME, so a reader that stored it in the reference would
                    // be caught by the changed structure name.
                    w.String(Rec::SNAME, "CELL").String(Rec::STRING, "a long text that would not fit a short name");
                    w.Int16(Rec::TEXTTYPE, {1}).Int16(Rec::BOXTYPE, {1}).Int16(Rec::DATATYPE, {1}).Int32(Rec::WIDTH, {1});
                    w.Int16(Rec::PATHTYPE, {1}).Int16(Rec::COLROW, {2, 2});
                }),
     SREF,
     [](const Layout &l) {
         const auto &s = First<SrefGeometry>(l);
         EXPECT_EQ(s.structureName, "CELL");
         EXPECT_EQ(s.magnification, 1.0);
         EXPECT_EQ(s.strans, 0);
     }},
    {"ArefIgnoresRecordsOfOtherKinds",
     InGeometry(Rec::AREF,
                [](GdsWriter &w) {
                    // COLROW is left out because it does belong to an array; columns and rows must
                    // then still be 0 after the foreign records.
                    w.String(Rec::SNAME, "CELL").String(Rec::STRING, "a long text that would not fit a short name");
                    w.Int16(Rec::TEXTTYPE, {1}).Int16(Rec::BOXTYPE, {1}).Int16(Rec::DATATYPE, {1}).Int32(Rec::WIDTH, {1});
                    w.Int16(Rec::PATHTYPE, {1}).Int16(Rec::PRESENTATION, {1});
                }),
     AREF,
     [](const Layout &l) {
         const auto &a = First<ArefGeometry>(l);
         EXPECT_EQ(a.structureName, "CELL");
         EXPECT_EQ(a.columns, 0);
         EXPECT_EQ(a.rows, 0);
     }},
    {"TextIgnoresRecordsOfOtherKinds",
     InGeometry(Rec::TEXT,
                [](GdsWriter &w) {
                    w.String(Rec::SNAME, "a long structure name that would not fit in place");
                    w.Int16(Rec::BOXTYPE, {1}).Int16(Rec::DATATYPE, {1}).Int16(Rec::COLROW, {2, 2});
                }),
     TEXT,
     [](const Layout &l) {
         const auto &t = First<TextGeometry>(l);
         // The text stays empty although SNAME brought a string, so a structure name is never
         // taken for a text's content.
         EXPECT_EQ(t.textType, 0);
         EXPECT_TRUE(t.text.empty());
     }},
    {"UnknownRecordTypesAreSkipped",
     InGeometry(Rec::BOUNDARY,
                [](GdsWriter &w) {
                    // The payloads differ in length, and LAYER is found afterwards only if each
                    // unknown record is skipped by exactly its own length.
                    w.Raw(0x2F, {1, 2}).Raw(0x3B, {0, 0, 0, 1}).Raw(0xFF, {0xFF, 0xFF});
                    w.Int16(Rec::LAYER, {3});
                }),
     BOUNDARY, [](const Layout &l) { EXPECT_EQ(FirstGeometry(l)->layer, 3); }},
    {"NodeCreatesNothing",
     [](GdsWriter &w) {
         w.Header().BeginLibrary("LIB").BeginStructure("TOP");
         // As NODE opens nothing, the records after it meet no open geometry: layer 4 is not
         // listed, SNAME does not mark TOP as placed, and ENDEL closes nothing, so the rectangle
         // that follows still lands in TOP.
         w.Empty(Rec::NODE).Int16(Rec::LAYER, {4}).Xy({{1, 1}}).String(Rec::SNAME, "TOP").Empty(Rec::ENDEL);
         w.Rect(5, 1, 1, 2, 2).EndStructure().EndLibrary();
     },
     BOUNDARY,
     [](const Layout &l) {
         const Element *top = l.libraries[0]->elements[0];
         ASSERT_EQ(top->geometries.size(), 1u);
         EXPECT_EQ(top->geometries[0]->layer, 5);
         EXPECT_FALSE(top->isReferenced);
         ASSERT_EQ(l.libraries[0]->layers.size(), 1u);
     }},
    {"ArefOutsideAnElementIsSkipped",
     [](GdsWriter &w) {
         // Here the array stands in the library before any structure, so it has no element to go
         // into. Its SNAME must not mark CELL as referenced either, although CELL exists later in
         // the file.
         w.Header().BeginLibrary("LIB").Aref("CELL", 2, 2, {0, 0}, {2, 0}, {0, 2});
         w.BeginStructure("CELL").EndStructure().EndLibrary();
     },
     0,
     [](const Layout &l) {
         EXPECT_TRUE(l.libraries[0]->elements[0]->geometries.empty());
         EXPECT_FALSE(l.libraries[0]->elements[0]->isReferenced);
     }},

    // Library records.
    {"LibraryHeaderRecords",
     [](GdsWriter &w) { w.Header().BeginLibrary("Name.DB").EndLibrary(); }, 0,
     [](const Layout &l) {
         ASSERT_EQ(l.libraries.size(), 1u);
         EXPECT_EQ(l.libraries[0]->name, "Name.DB");
         // Compared exactly: the fraction of a GDSII real has 56 bits, of which at least 53 are
         // significant once normalized, enough for every bit of a double.
         EXPECT_EQ(l.libraries[0]->dbUnitInUserUnits, 0.001);
         EXPECT_EQ(l.libraries[0]->dbUnitInMeters, 1e-9);
         EXPECT_TRUE(l.libraries[0]->elements.empty());
     }},
    {"UnitsAreZeroUntilSet",
     [](GdsWriter &w) { w.Header().Empty(Rec::BGNLIB).String(Rec::LIBNAME, "L").Empty(Rec::ENDLIB); }, 0,
     [](const Layout &l) {
         EXPECT_EQ(l.libraries[0]->dbUnitInUserUnits, 0.0);
         EXPECT_EQ(l.libraries[0]->dbUnitInMeters, 0.0);
     }},
    {"UnitsWithOneRealSetsOnlyTheFirst",
     [](GdsWriter &w) { w.Header().Empty(Rec::BGNLIB).Raw(Rec::UNITS, kRealHalf).Empty(Rec::ENDLIB); }, 0,
     [](const Layout &l) {
         // Eight bytes hold the first of the two reals only; the second unit keeps its 0 instead
         // of the whole record being refused.
         EXPECT_EQ(l.libraries[0]->dbUnitInUserUnits, 0.5);
         EXPECT_EQ(l.libraries[0]->dbUnitInMeters, 0.0);
     }},

    // Records out of their place are skipped.
    {"RecordsBeforeBgnlibAreSkipped",
     [](GdsWriter &w) {
         // A name, units and a complete structure all arrive with no library open. None of it is
         // held back for the library that BGNLIB opens afterwards.
         w.Header().String(Rec::LIBNAME, "early").Real8(Rec::UNITS, {1, 2}).BeginStructure("S").Rect(1, 0, 0, 1, 1).EndStructure();
         w.Empty(Rec::BGNLIB).Empty(Rec::ENDLIB);
     },
     0,
     [](const Layout &l) {
         ASSERT_EQ(l.libraries.size(), 1u);
         EXPECT_EQ(l.libraries[0]->name, "");
         EXPECT_EQ(l.libraries[0]->dbUnitInUserUnits, 0.0);
         EXPECT_TRUE(l.libraries[0]->elements.empty());
     }},
    {"BgnlibInsideALibraryIsSkipped",
     [](GdsWriter &w) { w.Header().BeginLibrary("A").BeginLibrary("B").EndLibrary(); }, 0,
     [](const Layout &l) {
         ASSERT_EQ(l.libraries.size(), 1u);
         // Only the second BGNLIB is skipped. The LIBNAME that follows it applies to the library
         // already open and renames it from "A" to "B".
         EXPECT_EQ(l.libraries[0]->name, "B");
     }},
    {"LibnameAndUnitsByPlace",
     [](GdsWriter &w) {
         // The same two records come at three depths: in the library, in an element and in a
         // geometry. Units stick only from the first, the name also from the second, and the
         // geometry takes neither.
         w.Header().Empty(Rec::BGNLIB).Real8(Rec::UNITS, {1, 2}).Empty(Rec::BGNSTR);
         // LIBNAME still applies in an element; UNITS does not.
         w.String(Rec::LIBNAME, "inElement").Real8(Rec::UNITS, {3, 4});
         w.Empty(Rec::BOUNDARY).String(Rec::LIBNAME, "inGeometry").Real8(Rec::UNITS, {5, 6}).Empty(Rec::ENDEL);
         w.EndStructure().EndLibrary();
     },
     BOUNDARY,
     [](const Layout &l) {
         EXPECT_EQ(l.libraries[0]->name, "inElement");
         EXPECT_EQ(l.libraries[0]->dbUnitInUserUnits, 1.0);
         EXPECT_EQ(l.libraries[0]->dbUnitInMeters, 2.0);
     }},
    {"ElementRecordsByPlace",
     [](GdsWriter &w) {
         w.Header().BeginLibrary("L");
         w.Rect(1, 0, 0, 1, 1); // no element yet
         w.BeginStructure("A").BeginStructure("B");
         // The open boundary shields everything around it: STRNAME "C" does not rename the
         // element, ENDSTR does not close it, and PATH starts no second geometry, so WIDTH meets a
         // boundary and has no effect.
         w.Empty(Rec::BOUNDARY).Int16(Rec::LAYER, {2}).String(Rec::STRNAME, "C").EndStructure().Empty(Rec::PATH).Int32(Rec::WIDTH, {5});
         // These points therefore go to the boundary on layer 2, and this ENDEL closes it. The one
         // that follows finds nothing open and is skipped.
         w.Xy({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}).Empty(Rec::ENDEL);
         w.Empty(Rec::ENDEL).EndStructure().EndLibrary();
     },
     BOUNDARY,
     [](const Layout &l) {
         const Library &library = *l.libraries[0];
         ASSERT_EQ(library.elements.size(), 1u);
         const Element &element = *library.elements[0];
         EXPECT_EQ(element.name, "B"); // the second BGNSTR was skipped, its STRNAME was not
         ASSERT_EQ(element.geometries.size(), 1u);
         EXPECT_EQ(element.geometries[0]->layer, 2);
         EXPECT_EQ(element.geometries[0]->points.size(), 5u);
         EXPECT_EQ(element.maxX, 4); // ENDSTR inside the geometry was skipped
     }},
    {"EndlibLeavesElementAndGeometryOpen",
     [](GdsWriter &w) {
         // ENDLIB closes the library alone. Structure A and its boundary stay open, and the
         // records below continue them although a new library has begun.
         w.Header().BeginLibrary("first").BeginStructure("A").Empty(Rec::BOUNDARY).EndLibrary();
         w.Int16(Rec::LAYER, {9}); // no library: skipped
         w.Empty(Rec::BGNLIB).String(Rec::LIBNAME, "skipped, a geometry is open");
         // Layer and point go to the boundary still open from the first library. Once ENDEL has
         // closed it, LIBNAME works again, even with the element still open, and names the second
         // library.
         w.Int16(Rec::LAYER, {4}).Xy({{3, 3}}).Empty(Rec::ENDEL).String(Rec::LIBNAME, "second");
         // STRNAME renames A, which is still open, and for the same reason BGNSTR opens nothing;
         // ENDSTR then closes A. The second library thus ends without elements.
         w.String(Rec::STRNAME, "renamed").Empty(Rec::BGNSTR).EndStructure().EndLibrary();
     },
     BOUNDARY,
     [](const Layout &l) {
         ASSERT_EQ(l.libraries.size(), 2u);
         EXPECT_EQ(l.libraries[1]->name, "second");
         EXPECT_TRUE(l.libraries[1]->elements.empty());
         EXPECT_TRUE(l.libraries[1]->layers.empty());
         const Element &element = *l.libraries[0]->elements[0];
         EXPECT_EQ(element.name, "renamed");
         EXPECT_EQ(element.geometries[0]->layer, 4);
         EXPECT_EQ(element.minX, 3);
         // The layer is listed in the library that owns the element, not in the one open when the
         // geometry was closed. The 9 written between the libraries is in neither.
         ASSERT_EQ(l.libraries[0]->layers.size(), 1u);
         EXPECT_EQ(l.libraries[0]->layers[0].number, 4);
     }},
};

// Joins the fixture that writes and reads files with GoogleTest's parameter access, so each row
// gets a fresh fixture.
class RecordTable : public LayoutFileTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordTable, ProducesItsFacts)
{
    const RecordCase &row = GetParam();
    GdsWriter writer;
    row.write(writer);
    LayoutPtr layout = Read(writer);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->fileType, 1);
    // These are fatal assertions because `check` dereferences and downcasts the first geometry
    // without looking; a missing or different one must end the test before that.
    if (row.firstKind) {
        const Geometry *first = FirstGeometry(*layout);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->kind, row.firstKind);
    }
    // Kept last: a fatal failure inside `check` returns from that function only, and anything
    // placed after this call would still run.
    row.check(*layout);
}

// Names each test after its row, as in Reader/RecordTable.ProducesItsFacts/LayerIsSigned, so that
// a single row can be picked with a filter and does not change its name when rows are added.
INSTANTIATE_TEST_SUITE_P(Reader, RecordTable, ::testing::ValuesIn(kRecordCases),
                         [](const ::testing::TestParamInfo<RecordCase> &info) { return info.param.name; });

} // namespace
