// The viewer's selection: the topmost shape under a point through turned,
// mirrored, magnified and arrayed placements, with its cell path, and what
// the viewer says of it.

#include "LayoutBuilder.h"
#include "ShapeFinder.h"
#include "UserUnitFormat.h"

#include <QtTest>

class TestShapeFinder : public QObject {
    Q_OBJECT

private slots:
    void findsTheTopmostShapeThroughPlacements_data();
    void findsTheTopmostShapeThroughPlacements();
    void describesTheShape();
};

namespace {

// TOP holds a square (0..100), and places INV1 turned by 90 degrees and
// mirrored at (1000, 0), and an array of 3 x 2 of LEAF from (2000, 0) at a
// pitch of 100; INV1 holds a rectangle (0..50 x 0..20) with a property and
// a path, LEAF a square of 10 with a text; a second square over the first
// one's right half comes later in TOP.
struct Fixture {
    LayoutBuilder b;
    Element *top = nullptr, *inv = nullptr, *leaf = nullptr;
    Fixture()
    {
        b.AddLibrary();
        top = b.AddElement("TOP");
        inv = b.AddElement("INV1");
        leaf = b.AddElement("LEAF");
        b.AddRect(top, 1, 0, 0, 100, 100);
        b.AddRect(inv, 2, 0, 0, 50, 20)->properties = {{1, "net"}};
        auto *path = b.Add<PathGeometry>(inv, 3, {{0, 100}, {80, 100}});
        path->width = 10;
        b.AddRect(leaf, 4, 0, 0, 10, 10);
        b.Add<TextGeometry>(leaf, 5, {{5, 5}});
        SrefGeometry *turned = b.AddSref(top, inv, 1000, 0);
        turned->angle = 90;
        turned->strans = short(0x8000);
        b.AddAref(top, leaf, 3, 2, {{2000, 0}, {2300, 0}, {2000, 200}});
        b.AddRect(top, 6, 50, 0, 100, 100);
    }
};

} // namespace

void TestShapeFinder::findsTheTopmostShapeThroughPlacements_data()
{
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<int>("layer");   // -1: nothing there
    QTest::addColumn<QString>("cells");

    QTest::newRow("in the square") << QPointF(20, 50) << 1 << "TOP";
    QTest::newRow("the later square on top") << QPointF(70, 50) << 6 << "TOP";
    // Mirrored about x, then turned by 90: (x, y) -> (y, x), at (1000, 0).
    QTest::newRow("turned and mirrored") << QPointF(1010, 40) << 2 << "TOP/INV1";
    QTest::newRow("not where it would lie unturned") << QPointF(1040, 10) << -1 << "";
    QTest::newRow("a path by its width") << QPointF(1103, 40) << 3 << "TOP/INV1";
    QTest::newRow("beyond the path's width") << QPointF(1110, 40) << -1 << "";
    QTest::newRow("an array's third column, second row") << QPointF(2202, 102) << 4 << "TOP/LEAF";
    QTest::newRow("a text within the tolerance") << QPointF(2106, 106) << 5 << "TOP/LEAF";
    QTest::newRow("between the array's cells") << QPointF(2050, 50) << -1 << "";
}

void TestShapeFinder::findsTheTopmostShapeThroughPlacements()
{
    QFETCH(QPointF, at);
    QFETCH(int, layer);
    QFETCH(QString, cells);
    Fixture f;
    FoundShape found;
    const bool any = FindShapeAt(*f.b.layout, at, 2.0, found);
    QCOMPARE(any, layer >= 0);
    if (!any)
        return;
    QCOMPARE(int(found.geometry->layer), layer);
    QStringList names;
    for (const Element *cell : found.cells)
        names << QString::fromStdString(cell->name);
    QCOMPARE(names.join('/'), cells);
}

void TestShapeFinder::describesTheShape()
{
    Fixture f;
    f.b.layout->libraries[0]->dbUnitInUserUnits = 0.001;
    f.b.layout->libraries[0]->dbUnitInMeters = 1e-9;
    FoundShape found;
    QVERIFY(FindShapeAt(*f.b.layout, QPointF(1010, 40), 2.0, found));
    QCOMPARE(found.Description(UserUnitFormat::Of(*f.b.layout->libraries[0])),
             QString("BOUNDARY 2/0 in TOP/INV1: 5 points (0.000, 0.000) (0.050, 0.000) (0.050, 0.020) (0.000, 0.020) "
                     "(0.000, 0.000); properties 1=net (µm)"));
    // A budget too small to reach the placed cell finds nothing, and stops.
    QVERIFY(!FindShapeAt(*f.b.layout, QPointF(1010, 40), 2.0, found, nullptr, 2));
    // The selection's outline is the shape turned and mirrored into the
    // top cell: (x, y) -> (y, x) at (1000, 0).
    QVERIFY(FindShapeAt(*f.b.layout, QPointF(1010, 40), 2.0, found));
    QCOMPARE(found.outline.size(), size_t(5));
    QCOMPARE(found.outline[1], QPointF(1000, 50));
    QCOMPARE(found.outline[2], QPointF(1020, 50));
    // Hidden pairs and cells below the depth drawn are passed over.
    const std::vector<uint32_t> hidden{2u << 16};
    QVERIFY(!FindShapeAt(*f.b.layout, QPointF(1010, 40), 2.0, found, nullptr, 4000000, &hidden));
    QVERIFY(!FindShapeAt(*f.b.layout, QPointF(1010, 40), 2.0, found, nullptr, 4000000, nullptr, 0));
    QVERIFY(FindShapeAt(*f.b.layout, QPointF(1010, 40), 2.0, found, nullptr, 4000000, nullptr, 1));
}

QTEST_GUILESS_MAIN(TestShapeFinder)
#include "tst_ShapeFinder.moc"
