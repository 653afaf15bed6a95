// Drawing a layout: exact pixels of the fit, references drawn where they
// place their elements, and layouts that must draw without looping, dividing
// by zero or exhausting the stack.

#include "LayoutBuilder.h"
#include "OutlineImages.h"
#include "LayoutPaintCache.h"
#include "LayoutPainter.h"

#include <QImage>
#include <QPainter>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>

namespace {

// Paints on a thread with a small stack, so that a walk of the hierarchy
// that recursed per level would overflow it.
QImage Paint(const Layout *layout, int width, int height, LayoutViewFit *fit = nullptr, bool *drawn = nullptr,
             size_t fullWork = DefaultFullDrawingWork)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    bool painted = false;
    QThread *thread = QThread::create([&] {
        QPainter painter(&image);
        painted = PaintLayout(painter, layout, width, height, fit, fullWork);
    });
    thread->setStackSize(256 * 1024);
    thread->start();
    thread->wait();
    delete thread;
    if (drawn)
        *drawn = painted;
    return image;
}

void SetBox(Layout *layout, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY)
{
    Library *library = layout->libraries[0];
    library->minX = minX;
    library->minY = minY;
    library->maxX = maxX;
    library->maxY = maxY;
}

// Paints `view` of `layout` three times, 400 x 300: with a painter that
// copies its pen's pixels (Source), which the painter's shortcuts leave
// alone; as usual; and as usual with `cache`. Empty when the pictures, the
// fits and the placements followed agree, else what differs first.
QString DiffersFromSourcePainter(const Layout *layout, const LayoutView &view, size_t fullWork,
                                 LayoutPaintCache &cache)
{
    QImage images[3];
    LayoutViewFit fits[3];
    for (int i = 0; i < 3; ++i) {
        images[i] = QImage(400, 300, QImage::Format_RGB32);
        images[i].fill(Qt::red);
        QPainter painter(&images[i]);
        if (i == 0)
            painter.setCompositionMode(QPainter::CompositionMode_Source);
        PaintLayout(painter, layout, 400, 300, &fits[i], fullWork, view, i == 2 ? &cache : nullptr);
    }
    for (int i = 1; i < 3; ++i) {
        const QString which = i == 2 ? "with the cache: " : "";
        const QString difference = FirstDifference(images[i], images[0]);
        if (!difference.isEmpty())
            return which + difference;
        if (fits[i].minX != fits[0].minX || fits[i].minY != fits[0].minY || fits[i].scale != fits[0].scale)
            return which + "another fit";
        if (fits[i].placementsDrawn != fits[0].placementsDrawn)
            return which + QString("%1 placements followed, not %2").arg(fits[i].placementsDrawn).arg(fits[0].placementsDrawn);
    }
    return QString();
}

// The side of a square of 4096 x 4096 leaves.
const int32_t kSquare = 100 * 4096;

// Levels L1 to L`levels` above a leaf L0 that holds a 100 x 100 rectangle:
// each level places the one below twice, at (0, 0) and at second(level).
// Answers the top level; 2^levels copies of the leaf are drawn.
Element *AddDoublingLevels(LayoutBuilder &b, int levels, const std::function<Point(int)> &second)
{
    Element *below = b.AddElement("L0");
    b.AddRect(below, 1, 0, 0, 100, 100);
    for (int level = 1; level <= levels; ++level) {
        Element *element = b.AddElement("L" + std::to_string(level));
        b.AddSref(element, below, 0, 0);
        const Point at = second(level);
        b.AddSref(element, below, at.x, at.y);
        below = element;
    }
    return below;
}

// The shapes of a leaf for placing: a rectangle and a bent path.
const std::vector<std::vector<Point>> kLeafShapes = {{{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}},
                                                     {{0, 0}, {60, 80}, {100, 20}}};

Element *AddLeaf(LayoutBuilder &b)
{
    Element *leaf = b.AddElement("LEAF");
    b.Add<BoundaryGeometry>(leaf, 1, kLeafShapes[0]);
    b.Add<PathGeometry>(leaf, 1, kLeafShapes[1]);
    return leaf;
}

// The leaf's shapes drawn flat into `top`, each point moved by `place`.
// With `asLines`, the rectangle becomes a closed chain of lines, as a
// rectangle turned by other than right angles is drawn.
void AddLeafFlat(LayoutBuilder &b, Element *top, const std::function<Point(Point)> &place, bool asLines = false)
{
    std::vector<Point> rectangle;
    for (const Point &point : kLeafShapes[0])
        rectangle.push_back(place(point));
    if (asLines)
        b.Add<PathGeometry>(top, 1, rectangle);
    else
        b.Add<BoundaryGeometry>(top, 1, rectangle);
    std::vector<Point> line;
    for (const Point &point : kLeafShapes[1])
        line.push_back(place(point));
    b.Add<PathGeometry>(top, 1, line);
}

SrefGeometry *Transformed(SrefGeometry *reference, int16_t strans, double magnification, double angle)
{
    reference->strans = strans;
    reference->magnification = magnification;
    reference->angle = angle;
    return reference;
}

const int16_t kMirrored = static_cast<int16_t>(0x8000);

} // namespace

using Build = std::function<void(LayoutBuilder &)>;
Q_DECLARE_METATYPE(Build)
// Builds a layout; with a layer other than 0, of that layer's shapes alone.
using BuildOnLayer = std::function<void(LayoutBuilder &, int16_t)>;
Q_DECLARE_METATYPE(BuildOnLayer)

class TestLayoutPainter : public QObject {
    Q_OBJECT

private slots:
    void exactPixels_data();
    void exactPixels();
    void drawsLikeItsFlatEquivalent_data();
    void drawsLikeItsFlatEquivalent();
    void transformedPlacementsDrawLikeTheirFlatEquivalent_data();
    void transformedPlacementsDrawLikeTheirFlatEquivalent();
    void degenerateBoxDrawsWithFiniteFit_data();
    void degenerateBoxDrawsWithFiniteFit();
    void nothingToDrawLeavesBlack();
    void zoomAndPanMoveTheFittedPicture();
    void aChosenCellIsDrawnAloneAsTheTop();
    void layerColours();
    void fitFramesEverythingDrawn_data();
    void fitFramesEverythingDrawn();
    void multiplyingHierarchiesPaintInBoundedTime_data();
    void multiplyingHierarchiesPaintInBoundedTime();
    void shortcutsKeepEveryPixel_data();
    void shortcutsKeepEveryPixel();
    void flatLayoutsKeepEveryPixel_data();
    void flatLayoutsKeepEveryPixel();
    void manyPlacedCellsKeepEveryPixel_data();
    void manyPlacedCellsKeepEveryPixel();
    void placementsOffTheDeviceAreLeftOut_data();
    void placementsOffTheDeviceAreLeftOut();
    void smallShapesKeepEachLayersPixels_data();
    void smallShapesKeepEachLayersPixels();
};

void TestLayoutPainter::exactPixels_data()
{
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QVector<int>>("box");
    QTest::addColumn<bool>("withPath");
    QTest::addColumn<QVector<QVector<int>>>("runs");

    // The boundary spans (60, 105) to (159, 5); the box outline starts at
    // (60, 5) and is 99 by 99, so its bottom edge lies one row above.
    QTest::newRow("square layout in a wide view")
        << QSize(210, 110) << QVector<int>{0, 0, 100, 100} << false
        << QVector<QVector<int>>{{60, 5, 159, 5}, {60, 104, 159, 104}, {60, 105, 159, 105},
                                 {60, 5, 60, 105}, {159, 5, 159, 105}};
    // Spans the width and sits at the bottom.
    QTest::newRow("wide layout in a square view")
        << QSize(210, 210) << QVector<int>{0, 0, 399, 199} << false
        << QVector<QVector<int>>{{10, 105, 209, 105}, {10, 204, 209, 204}, {10, 205, 209, 205},
                                 {10, 105, 10, 205}, {209, 105, 209, 205}};
    // A path across the middle is a line; its text and box are not drawn.
    QTest::newRow("path, text and box")
        << QSize(210, 110) << QVector<int>{0, 0, 100, 100} << true
        << QVector<QVector<int>>{{60, 5, 159, 5}, {60, 104, 159, 104}, {60, 5, 60, 104},
                                 {159, 5, 159, 104}, {60, 55, 159, 55}};
}

void TestLayoutPainter::exactPixels()
{
    QFETCH(QSize, view);
    QFETCH(QVector<int>, box);
    QFETCH(bool, withPath);
    QFETCH(QVector<QVector<int>>, runs);

    LayoutBuilder b;
    b.AddLibrary();
    Element *top = b.AddElement("TOP");
    if (withPath) {
        b.Add<PathGeometry>(top, 1, {{0, 50}, {100, 50}});
        b.Add<TextGeometry>(top, 1, {{10, 10}});
        b.Add<BoxGeometry>(top, 1, {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10}});
    } else {
        b.AddRect(top, 1, box[0], box[1], box[2], box[3]);
    }
    SetBox(b.layout, box[0], box[1], box[2], box[3]);

    LayoutViewFit fit;
    bool drawn = false;
    const QImage image = Paint(b.layout, view.width(), view.height(), &fit, &drawn);
    QVERIFY(drawn);
    QCOMPARE(fit.viewHeight, view.height());
    if (view == QSize(210, 110)) {
        QCOMPARE(fit.scaleX, 200.0 / 101);
        QCOMPARE(fit.scaleY, 100.0 / 101);
        QCOMPARE(fit.scale, 100.0 / 101);
        QCOMPARE(fit.offsetX, 55);
    }
    const QString difference = FirstDifference(image, Expected(view, runs));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestLayoutPainter::drawsLikeItsFlatEquivalent_data()
{
    QTest::addColumn<Build>("nested");
    QTest::addColumn<Build>("flat");
    QTest::addColumn<bool>("acyclic");

    QTest::newRow("references add their offsets, placed elements are not drawn at top level")
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               Element *mid = b.AddElement("MID");
               Element *inner = b.AddElement("INNER");
               b.AddRect(top, 1, 0, 0, 2000, 500);
               b.AddSref(top, mid, 1000, 0);
               b.AddSref(mid, inner, 10, 0);
               b.Add<PathGeometry>(mid, 1, {{0, 0}, {100, 100}, {200, 0}});
               b.AddRect(inner, 1, 0, 0, 50, 50);
           })
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               b.AddRect(top, 1, 0, 0, 2000, 500);
               b.Add<PathGeometry>(top, 1, {{1000, 0}, {1100, 100}, {1200, 0}});
               b.AddRect(top, 1, 1010, 0, 1060, 50);
           }) << true;
    // Import's boxes option: such boxes are the boundaries they were; boxes
    // read from a file are not drawn.
    QTest::newRow("boxes made from boundaries draw as them, read boxes not at all")
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               Element *cell = b.AddElement("CELL");
               b.AddRect(top, 1, 0, 0, 2000, 500);
               b.AddSref(top, cell, 300, 100);
               const std::vector<Point> corners{{0, 0}, {80, 0}, {80, 40}, {0, 40}, {0, 0}};
               b.Add<BoxGeometry>(cell, 1, corners)->madeFromBoundary = true;
               b.Add<BoxGeometry>(top, 2, {{900, 100}, {1000, 100}, {1000, 300}, {900, 300}, {900, 100}});
           })
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               b.AddRect(top, 1, 0, 0, 2000, 500);
               b.AddRect(top, 1, 300, 100, 380, 140);
           }) << true;
    QTest::newRow("a cycle is cut where it closes")
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               Element *a = b.AddElement("A");
               Element *c = b.AddElement("B");
               b.AddRect(top, 1, 0, 0, 2000, 500);
               b.AddSref(top, a, 100, 100);
               b.AddRect(a, 1, 0, 0, 50, 50);
               b.AddSref(a, a, 5, 5);
               b.AddSref(a, c, 200, 0);
               b.AddRect(c, 1, 0, 0, 20, 20);
               b.AddSref(c, a, 0, 200);
           })
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               b.AddRect(top, 1, 0, 0, 2000, 500);
               b.AddRect(top, 1, 100, 100, 150, 150);
               b.AddRect(top, 1, 300, 100, 320, 120);
           }) << false;
    QTest::newRow("a cycle without a top-level element draws only the box")
        << Build([](LayoutBuilder &b) {
               Element *a = b.AddElement("A");
               Element *c = b.AddElement("B");
               b.AddRect(a, 1, 0, 0, 50, 50);
               b.AddSref(a, c, 10, 0);
               b.AddSref(c, a, 0, 10);
           })
        << Build([](LayoutBuilder &b) { b.AddElement("A"); }) << false;
    QTest::newRow("a 5-point boundary is the rectangle of its first and third points")
        << Build([](LayoutBuilder &b) {
               b.Add<BoundaryGeometry>(b.AddElement("TOP"), 1, {{0, 0}, {1000, 200}, {800, 400}, {-200, 100}, {0, 0}});
           })
        << Build([](LayoutBuilder &b) {
               b.Add<BoundaryGeometry>(b.AddElement("TOP"), 1, {{0, 0}, {0, 0}, {800, 400}, {0, 0}, {0, 0}});
           }) << true;
    QTest::newRow("other boundaries and paths are lines through their points")
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               b.Add<BoundaryGeometry>(top, 1, {{0, 0}, {1000, 0}, {500, 400}, {0, 0}});
               b.Add<PathGeometry>(top, 1, {{1200, 0}, {1500, 300}, {1800, 0}});
           })
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               for (auto line : {std::pair<Point, Point>{{0, 0}, {1000, 0}}, {{1000, 0}, {500, 400}},
                                 {{500, 400}, {0, 0}}, {{1200, 0}, {1500, 300}}, {{1500, 300}, {1800, 0}}})
                   b.Add<PathGeometry>(top, 1, {line.first, line.second});
           }) << true;
    QTest::newRow("texts, boxes, single points and unresolved references draw nothing")
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               b.Add<TextGeometry>(top, 1, {{100, 100}});
               b.Add<BoxGeometry>(top, 1, {{0, 0}, {500, 0}, {500, 500}, {0, 500}, {0, 0}});
               b.Add<BoundaryGeometry>(top, 1, {{100, 100}});
               b.Add<PathGeometry>(top, 1, {{200, 200}});
               b.AddSref(top, nullptr, 10, 10);
               Element *leaf = b.AddElement("LEAF");
               b.AddRect(leaf, 1, 0, 0, 50, 50);
               b.AddSref(top, leaf)->points.clear();
           })
        << Build([](LayoutBuilder &b) {
               b.AddElement("TOP");
               b.AddRect(b.AddElement("LEAF"), 1, 0, 0, 50, 50);
               b.layout->libraries[0]->elements[1]->isReferenced = true;
           }) << true;
    // Each level places the next one unit to the right; every thousandth
    // level and the last hold a rectangle.
    QTest::newRow("5000 levels deep")
        << Build([](LayoutBuilder &b) {
               const int levels = 5000;
               std::vector<Element *> chain;
               for (int level = 0; level < levels; ++level)
                   chain.push_back(b.AddElement("L" + std::to_string(level)));
               for (int level = 0; level < levels; ++level) {
                   if (level % 1000 == 0 || level == levels - 1)
                       b.AddRect(chain[level], 1, 0, 0, 100, 100);
                   if (level + 1 < levels)
                       b.AddSref(chain[level], chain[level + 1], 1, 0);
               }
           })
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               for (int x : {0, 1000, 2000, 3000, 4000, 4999})
                   b.AddRect(top, 1, x, 0, x + 100, 100);
           }) << true;
}

void TestLayoutPainter::drawsLikeItsFlatEquivalent()
{
    QFETCH(Build, nested);
    QFETCH(Build, flat);
    QFETCH(bool, acyclic);

    // The nested layout is drawn in full, and again with no work allowed in
    // full, so that every placement is judged by what it adds: without
    // cycles, that picture lies within a pixel of the full one.
    QImage images[3];
    for (int i = 0; i < 3; ++i) {
        LayoutBuilder b;
        b.AddLibrary();
        (i == 1 ? flat : nested)(b);
        SetBox(b.layout, -300, -100, 6000, 1000);
        bool drawn = false;
        images[i] = Paint(b.layout, 400, 300, nullptr, &drawn, i == 2 ? 0 : DefaultFullDrawingWork);
        QVERIFY(drawn);
    }
    const QString difference = FirstDifference(images[0], images[1]);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    const QString judged = WithinAPixel(images[2], images[1]);
    QVERIFY2(!acyclic || judged.isEmpty(), qPrintable("judged by what it adds: " + judged));
}

void TestLayoutPainter::transformedPlacementsDrawLikeTheirFlatEquivalent_data()
{
    QTest::addColumn<Build>("nested");
    QTest::addColumn<Build>("flat");
    QTest::addColumn<bool>("exact");

    QTest::newRow("magnified, mirrored and turned by right angles")
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               Element *leaf = AddLeaf(b);
               Transformed(b.AddSref(top, leaf, 1000, 100), 0, 1.0, 90);
               Transformed(b.AddSref(top, leaf, 2000, 500), kMirrored, 1.0, 0);
               Transformed(b.AddSref(top, leaf, 3000, 400), 0, 2.0, 180);
               Transformed(b.AddSref(top, leaf, 4000, 0), kMirrored, 1.0, 270);
               Transformed(b.AddSref(top, leaf, 5000, 0), kMirrored, 3.0, -90);
           })
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               AddLeafFlat(b, top, [](Point p) { return Point{1000 - p.y, 100 + p.x}; });
               AddLeafFlat(b, top, [](Point p) { return Point{2000 + p.x, 500 - p.y}; });
               AddLeafFlat(b, top, [](Point p) { return Point{3000 - 2 * p.x, 400 - 2 * p.y}; });
               AddLeafFlat(b, top, [](Point p) { return Point{4000 - p.y, -p.x}; });
               AddLeafFlat(b, top, [](Point p) { return Point{5000 - 3 * p.y, -3 * p.x}; });
           })
        << true;
    // A plain array, one turned, one on a slanted lattice, and an array
    // inside a turned reference: the placements compose.
    QTest::newRow("arrays place every column and row")
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               Element *leaf = AddLeaf(b);
               Element *row = b.AddElement("ROW");
               b.AddAref(top, leaf, 4, 3, {{0, 0}, {800, 0}, {0, 300}});
               b.AddAref(top, leaf, 2, 2, {{2000, 0}, {2400, 0}, {2000, 400}})->angle = 90;
               b.AddAref(top, leaf, 3, 2, {{3500, 0}, {4400, 150}, {3400, 400}});
               b.AddAref(row, leaf, 3, 1, {{0, 0}, {450, 0}, {0, 10}});
               Transformed(b.AddSref(top, row, 5500, 0), 0, 1.0, 90);
           })
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               for (int r = 0; r < 3; ++r)
                   for (int c = 0; c < 4; ++c)
                       AddLeafFlat(b, top, [=](Point p) { return Point{200 * c + p.x, 100 * r + p.y}; });
               for (int r = 0; r < 2; ++r)
                   for (int c = 0; c < 2; ++c)
                       AddLeafFlat(b, top, [=](Point p) { return Point{2000 + 200 * c - p.y, 200 * r + p.x}; });
               for (int r = 0; r < 2; ++r)
                   for (int c = 0; c < 3; ++c)
                       AddLeafFlat(b, top, [=](Point p) {
                           return Point{3500 + 300 * c - 50 * r + p.x, 50 * c + 200 * r + p.y};
                       });
               for (int c = 0; c < 3; ++c)
                   AddLeafFlat(b, top, [=](Point p) { return Point{5500 - p.y, 150 * c + p.x}; });
           })
        << true;
    QTest::newRow("arrays without a column, a row or their three points place nothing")
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               Element *leaf = AddLeaf(b);
               b.AddRect(top, 1, 0, 0, 10, 10);
               b.AddAref(top, leaf, 0, 3, {{0, 0}, {800, 0}, {0, 300}});
               b.AddAref(top, leaf, 3, -1, {{0, 0}, {800, 0}, {0, 300}});
               b.AddAref(top, leaf, 3, 3, {{0, 0}, {800, 0}});
               b.AddAref(top, nullptr, 3, 3, {{0, 0}, {800, 0}, {0, 300}});
           })
        << Build([](LayoutBuilder &b) {
               b.AddRect(b.AddElement("TOP"), 1, 0, 0, 10, 10);
               AddLeaf(b)->isReferenced = true;
           })
        << true;
    // Off the grid: the rectangle is drawn as its four turned sides, and the
    // flat equivalent's points are rounded to whole units.
    QTest::newRow("turned by 30 degrees and magnified by a half")
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               Element *leaf = AddLeaf(b);
               Transformed(b.AddSref(top, leaf, 1000, 200), 0, 1.0, 30);
               Transformed(b.AddSref(top, leaf, 3000, 200), kMirrored, 0.5, 30);
           })
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               const double c = std::cos(std::acos(-1.0) / 6);
               const double s = std::sin(std::acos(-1.0) / 6);
               AddLeafFlat(
                   b, top,
                   [=](Point p) {
                       return Point{int32_t(std::lround(1000 + c * p.x - s * p.y)),
                                    int32_t(std::lround(200 + s * p.x + c * p.y))};
                   },
                   true);
               AddLeafFlat(
                   b, top,
                   [=](Point p) {
                       return Point{int32_t(std::lround(3000 + 0.5 * (c * p.x + s * p.y))),
                                    int32_t(std::lround(200 + 0.5 * (s * p.x - c * p.y)))};
                   },
                   true);
           })
        << false;
}

// Drawn in full and, as above, with every placement judged by what it adds.
void TestLayoutPainter::transformedPlacementsDrawLikeTheirFlatEquivalent()
{
    QFETCH(Build, nested);
    QFETCH(Build, flat);
    QFETCH(bool, exact);

    QImage images[3];
    for (int i = 0; i < 3; ++i) {
        LayoutBuilder b;
        b.AddLibrary();
        (i == 1 ? flat : nested)(b);
        SetBox(b.layout, -300, -100, 6000, 1000);
        bool drawn = false;
        images[i] = Paint(b.layout, 400, 300, nullptr, &drawn, i == 2 ? 0 : DefaultFullDrawingWork);
        QVERIFY(drawn);
    }
    const QString difference =
        exact ? FirstDifference(images[0], images[1]) : WithinAPixel(images[0], images[1]);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    const QString judged = WithinAPixel(images[2], images[1]);
    QVERIFY2(judged.isEmpty(), qPrintable("judged by what it adds: " + judged));
}

void TestLayoutPainter::degenerateBoxDrawsWithFiniteFit_data()
{
    QTest::addColumn<QVector<int>>("box");
    const int lowest = std::numeric_limits<int32_t>::min();
    const int highest = std::numeric_limits<int32_t>::max();
    QTest::newRow("inverted") << QVector<int>{10, 10, 0, 0};
    QTest::newRow("empty, one unit short") << QVector<int>{5, 5, 4, 4};
    QTest::newRow("whole coordinate range") << QVector<int>{lowest, lowest, highest, highest};
    QTest::newRow("inverted over the whole range") << QVector<int>{highest, highest, lowest, lowest};
}

// The shapes reach the ends of the coordinate range, and a reference adds
// its offset beyond them.
void TestLayoutPainter::degenerateBoxDrawsWithFiniteFit()
{
    QFETCH(QVector<int>, box);
    const int32_t lowest = std::numeric_limits<int32_t>::min();
    const int32_t highest = std::numeric_limits<int32_t>::max();

    LayoutBuilder b;
    b.AddLibrary();
    Element *top = b.AddElement("TOP");
    Element *far = b.AddElement("FAR");
    b.AddRect(top, 1, 0, 0, 10, 10);
    b.Add<PathGeometry>(top, 1, {{lowest, lowest}, {highest, highest}, {0, 0}});
    b.AddSref(top, far, highest, lowest);
    b.AddRect(far, 1, highest, lowest, lowest, highest);
    SetBox(b.layout, box[0], box[1], box[2], box[3]);

    LayoutViewFit fit;
    bool drawn = false;
    const QImage image = Paint(b.layout, 300, 200, &fit, &drawn);
    QVERIFY(drawn);
    QVERIFY(std::isfinite(fit.scaleX) && std::isfinite(fit.scaleY));
    QVERIFY(std::isfinite(fit.scale) && fit.scale > 0);
    QVERIFY(image.pixel(0, 0) != qRgb(255, 0, 0)); // the background was painted
}

void TestLayoutPainter::fitFramesEverythingDrawn_data()
{
    QTest::addColumn<Build>("nested");
    QTest::addColumn<Build>("flat");
    QTest::addColumn<QVector<int>>("box");
    QTest::addColumn<QVector<int>>("framed");

    // The top cell's own shape gives the box; the end cells lie beyond it on
    // both sides.
    QTest::newRow("placements on both sides of the box")
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               Element *end = b.AddElement("END");
               b.AddRect(top, 1, 0, 0, 100, 100);
               b.AddSref(top, end, -300, 0);
               b.AddSref(top, end, 200, 0);
               b.AddRect(end, 1, 0, 0, 100, 100);
           })
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               b.AddRect(top, 1, 0, 0, 100, 100);
               b.AddRect(top, 1, -300, 0, -200, 100);
               b.AddRect(top, 1, 200, 0, 300, 100);
           })
        << QVector<int>{0, 0, 100, 100} << QVector<int>{-300, 0, 300, 100};
    // A top cell of references alone has a box of one point.
    QTest::newRow("a top cell of references alone")
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               Element *mid = b.AddElement("MID");
               Element *leaf = b.AddElement("LEAF");
               b.AddSref(top, mid, 0, 0);
               b.AddSref(top, mid, 1000, -500);
               b.AddSref(mid, leaf, 10, 10);
               b.Add<PathGeometry>(leaf, 1, {{0, 0}, {400, 300}});
           })
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               b.Add<PathGeometry>(top, 1, {{10, 10}, {410, 310}});
               b.Add<PathGeometry>(top, 1, {{1010, -490}, {1410, -190}});
           })
        << QVector<int>{0, 0, 0, 0} << QVector<int>{0, -490, 1410, 310};
    // Only the points the drawing maps count: a rectangle's second and
    // fourth points lie beyond the box but are never drawn.
    QTest::newRow("undrawn points do not count")
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               Element *leaf = b.AddElement("LEAF");
               b.AddRect(top, 1, 0, 0, 1000, 1000);
               b.AddSref(top, leaf, 100, 100);
               b.Add<BoundaryGeometry>(leaf, 1, {{0, 0}, {5000, 0}, {100, 100}, {-5000, 100}, {0, 0}});
               b.Add<TextGeometry>(leaf, 1, {{9000, 9000}});
               b.Add<BoxGeometry>(leaf, 1, {{-9000, -9000}, {9000, 9000}});
           })
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               b.AddRect(top, 1, 0, 0, 1000, 1000);
               b.AddRect(top, 1, 100, 100, 200, 200);
           })
        << QVector<int>{0, 0, 1000, 1000} << QVector<int>{0, 0, 1000, 1000};
}

// The fit frames the library's box and everything drawn together; the
// outline is still the library's box, and placed shapes are drawn where
// their flat equivalents are.
void TestLayoutPainter::fitFramesEverythingDrawn()
{
    QFETCH(Build, nested);
    QFETCH(Build, flat);
    QFETCH(QVector<int>, box);
    QFETCH(QVector<int>, framed);

    const int width = 300;
    const int height = 200;
    QImage images[2];
    LayoutViewFit fits[2];
    for (int i = 0; i < 2; ++i) {
        LayoutBuilder b;
        b.AddLibrary();
        (i == 0 ? nested : flat)(b);
        SetBox(b.layout, box[0], box[1], box[2], box[3]);
        images[i] = Paint(b.layout, width, height, &fits[i]);
    }
    const QString difference = FirstDifference(images[0], images[1]);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    const double W = framed[2] - framed[0] + 1;
    const double H = framed[3] - framed[1] + 1;
    const LayoutViewFit &fit = fits[0];
    QCOMPARE(fit.minX, framed[0]);
    QCOMPARE(fit.minY, framed[1]);
    QCOMPARE(fit.scaleX, (width - 10) / W);
    QCOMPARE(fit.scaleY, (height - 10) / H);
    QCOMPARE(fit.offsetX, static_cast<int>(width / 2 - W * fit.scale * 0.5));

    // The drawing lies inside the widget and spans the fitted side. The fit
    // leaves 5 pixels above and below, and puts the drawing 5 pixels right
    // of the centre: from x = 10 to the right edge when the width decides.
    QRect ink;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (images[0].pixel(x, y) == kWhite)
                ink |= QRect(x, y, 1, 1);
    QVERIFY2(QRect(5, 5, width - 5, height - 9).contains(ink),
             qPrintable(QString("drawn from (%1, %2) to (%3, %4)")
                            .arg(QString::number(ink.left()), QString::number(ink.top()), QString::number(ink.right()),
                                 QString::number(ink.bottom()))));
    QVERIFY(ink.width() >= width - 12 || ink.height() >= height - 12);
}

void TestLayoutPainter::nothingToDrawLeavesBlack()
{
    LayoutBuilder b;
    for (const Layout *layout : {static_cast<const Layout *>(nullptr), static_cast<const Layout *>(b.layout)}) {
        bool drawn = true;
        const QImage image = Paint(layout, 50, 40, nullptr, &drawn);
        QVERIFY(!drawn);
        const QString difference = FirstDifference(image, Expected(QSize(50, 40), {}));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

// A view moved by whole pixels shows the fitted picture moved by them; a
// zoom about a point keeps the layout point under it and scales distances
// from it.
void TestLayoutPainter::zoomAndPanMoveTheFittedPicture()
{
    LayoutBuilder b;
    b.AddLibrary();
    Element *top = b.AddElement("TOP");
    b.AddRect(top, 1, 0, 0, 100, 100);
    b.Add<PathGeometry>(top, 1, {{0, 0}, {100, 100}});
    SetBox(b.layout, 0, 0, 100, 100);

    auto paint = [&](const LayoutView &view, LayoutViewFit *fit = nullptr) {
        QImage image(210, 110, QImage::Format_RGB32);
        QPainter painter(&image);
        PaintLayout(painter, b.layout, 210, 110, fit, DefaultFullDrawingWork, view);
        return image;
    };
    LayoutViewFit fit;
    const QImage fitted = paint(LayoutView(), &fit);
    QCOMPARE(fitted, Paint(b.layout, 210, 110)); // the default view is the fit

    LayoutView panned;
    panned.shiftX = 30;
    panned.shiftY = -4;
    const QImage moved = paint(panned);
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 210; ++x) {
            const int fromX = x - 30;
            const int fromY = y + 4;
            const QRgb expected = fitted.valid(fromX, fromY) ? fitted.pixel(fromX, fromY) : kBlack;
            QVERIFY2(moved.pixel(x, y) == expected, qPrintable(QString("pixel (%1, %2)").arg(x).arg(y)));
        }

    // Panned left and down, so that slanted lines cross the widget's edges:
    // what stays in sight is the fitted picture moved.
    LayoutBuilder slanted;
    slanted.AddLibrary();
    Element *cell = slanted.AddElement("TOP");
    for (int k = 0; k < 40; ++k) {
        slanted.Add<PathGeometry>(cell, 1, {{k * 7, 0}, {300 - k * 5, 200}, {k * 3 + 11, 97}});
        slanted.Add<BoundaryGeometry>(cell, 2, {{k * 9, k * 4}, {k * 9 + 37, k * 4 + 13}, {k * 9 + 5, k * 4 + 29}, {k * 9, k * 4}});
    }
    SetBox(slanted.layout, 0, 0, 300, 200);
    const auto paintSlanted = [&](const LayoutView &view) {
        QImage image(331, 217, QImage::Format_RGB32);
        QPainter painter(&image);
        PaintLayout(painter, slanted.layout, 331, 217, nullptr, DefaultFullDrawingWork, view);
        return image;
    };
    const QImage slantedFit = paintSlanted(LayoutView());
    LayoutView away;
    away.shiftX = -120;
    away.shiftY = 66;
    const QImage slantedMoved = paintSlanted(away);
    int off = 0;
    for (int y = 0; y < 217; ++y)
        for (int x = 0; x < 331; ++x)
            if (slantedFit.valid(x + 120, y - 66) && slantedMoved.pixel(x, y) != slantedFit.pixel(x + 120, y - 66))
                ++off;
    // Only where the raster engine clips a long slanted line at the widget's
    // edge does it light a pixel here and there apart from the same line
    // drawn whole: 16 pixels of this picture (838 when positions were
    // rounded toward zero, which moved everything left of or above the
    // widget by one pixel).
    QVERIFY2(off <= 20, qPrintable(QString::number(off)));

    // Zoomed by 4 about the rectangle's centre (110, 55): its left edge
    // moves from x = 60 to 110 - 4 * 50 = -90, out of sight, and the layout
    // point under (110, 55) stays.
    LayoutView zoomed;
    zoomed.ZoomAbout(4, 110, 55);
    const QPointF before = LayoutPointAt(fit, LayoutView(), QPointF(110, 55));
    const QPointF after = LayoutPointAt(fit, zoomed, QPointF(110, 55));
    QVERIFY(std::abs(before.x() - after.x()) < 1e-9 && std::abs(before.y() - after.y()) < 1e-9);
    QCOMPARE(before, QPointF(50.5, 50.5));
    const QImage inside = paint(zoomed);
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 210; ++x)
            if (std::abs(x + y - 165) > 2) // off the diagonal path
                QVERIFY2(inside.pixel(x, y) == kBlack, qPrintable(QString("pixel (%1, %2)").arg(x).arg(y)));
    // The path passes through the pixel under that point, or its neighbour
    // where the point lies on a pixel's edge.
    bool throughCentre = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            throughCentre = throughCentre || inside.pixel(110 + dx, 55 + dy) == kWhite;
    QVERIFY(throughCentre);
}

// With colours, each layer/datatype pair's shapes take the colour of the
// pair's place in the sorted pairs, on their rim; the box stays white.
// Without, everything is white.
void TestLayoutPainter::layerColours()
{
    LayoutBuilder b;
    b.AddLibrary();
    b.AddLayers({7, 3});
    Element *top = b.AddElement("TOP");
    b.AddRect(top, 3, 10, 10, 40, 40);
    b.AddRect(top, 7, 60, 60, 90, 90);
    SetBox(b.layout, 0, 0, 100, 100);
    QVERIFY(LayerColour(0) != LayerColour(1) && LayerColour(0) != QColor(Qt::white));

    for (bool colours : {false, true}) {
        LayoutView view;
        view.layerColours = colours;
        QImage image(210, 110, QImage::Format_RGB32);
        LayoutViewFit fit;
        {
            QPainter painter(&image);
            PaintLayout(painter, b.layout, 210, 110, &fit, DefaultFullDrawingWork, view);
        }
        // The left edges of the two rectangles, and of the box.
        const auto pixel = [&](QPointF point) {
            const QPointF at = PixelAt(fit, view, point);
            return QPoint(int(std::floor(at.x())), int(std::floor(at.y())));
        };
        const QPoint layer3 = pixel(QPointF(10, 25)), layer7 = pixel(QPointF(60, 75));
        QCOMPARE(QColor(image.pixel(layer3)), colours ? LayerColour(0) : QColor(Qt::white));
        QCOMPARE(QColor(image.pixel(layer7)), colours ? LayerColour(1) : QColor(Qt::white));
        QCOMPARE(image.pixel(60, 50), kWhite);
    }
}

// No platform plug-in: painting into an image needs none.

// A few hundred bytes of references can stand for billions of placements.
// Each row draws such a hierarchy next to its flat equivalent: the same
// picture, exactly or (`exact` false) within a pixel, while the number of
// placements drawn stays bounded.
void TestLayoutPainter::multiplyingHierarchiesPaintInBoundedTime_data()
{
    QTest::addColumn<Build>("nested");
    QTest::addColumn<Build>("flat");
    QTest::addColumn<bool>("exact");

    QTest::newRow("2^40 copies at the same point")
        << Build([](LayoutBuilder &b) { AddDoublingLevels(b, 40, [](int) { return Point{0, 0}; }); })
        << Build([](LayoutBuilder &b) { b.AddRect(b.AddElement("TOP"), 1, 0, 0, 100, 100); }) << true;
    // The leaf places the top again: every level lies on a cycle.
    QTest::newRow("2^30 copies at the same point, all on a cycle")
        << Build([](LayoutBuilder &b) {
               Element *top = AddDoublingLevels(b, 30, [](int) { return Point{0, 0}; });
               Element *entry = b.AddElement("ENTRY");
               b.AddSref(entry, top, 0, 0);
               b.AddSref(b.layout->libraries[0]->elements[0], top, 0, 0);
           })
        << Build([](LayoutBuilder &b) { b.AddRect(b.AddElement("TOP"), 1, 0, 0, 100, 100); }) << true;
    // Odd levels place their second copy to the right, even levels above:
    // a square of 4096 x 4096 leaves, far more than the view has pixels. It
    // shows as a solid square, like lines drawn through every pixel row.
    QTest::newRow("2^24 copies in a square")
        << Build([](LayoutBuilder &b) {
               AddDoublingLevels(b, 24, [](int level) {
                   const int32_t step = 100 << ((level - 1) / 2);
                   return level % 2 ? Point{step, 0} : Point{0, step};
               });
           })
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               for (int y = 0; y <= kSquare; y += 1000)
                   b.Add<PathGeometry>(top, 1, {{0, y}, {kSquare, y}});
               b.Add<PathGeometry>(top, 1, {{0, kSquare}, {kSquare, kSquare}});
           })
        << false;
    // The copies are placed in a column far to the right of the box, every
    // 40 units upwards: the fit frames them with the box, and the column
    // shows as its two long sides.
    QTest::newRow("2^24 copies in a column beside the box")
        << Build([](LayoutBuilder &b) {
               Element *far = AddDoublingLevels(b, 24, [](int level) { return Point{0, 20 << level}; });
               Element *top = b.AddElement("TOP");
               b.AddRect(top, 1, 0, 0, 100, 100);
               b.AddSref(top, far, 100000, 0);
           })
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               b.AddRect(top, 1, 0, 0, 100, 100);
               const int32_t height = 40 * ((1 << 24) - 1) + 100;
               b.Add<PathGeometry>(top, 1, {{100000, 0}, {100000, height}});
               b.Add<PathGeometry>(top, 1, {{100100, 0}, {100100, height}});
           })
        << false;

    // One array record of 4096 x 4096 placements gives the same square.
    QTest::newRow("4096 x 4096 array in a square")
        << Build([](LayoutBuilder &b) {
               Element *leaf = b.AddElement("L0");
               b.AddRect(leaf, 1, 0, 0, 100, 100);
               b.AddAref(b.AddElement("TOP"), leaf, 4096, 4096, {{0, 0}, {kSquare, 0}, {0, kSquare}});
           })
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               for (int y = 0; y <= kSquare; y += 1000)
                   b.Add<PathGeometry>(top, 1, {{0, y}, {kSquare, y}});
               b.Add<PathGeometry>(top, 1, {{0, kSquare}, {kSquare, kSquare}});
           })
        << false;
    // 10^8 placements, each mirrored and turned (which maps the leaf
    // square onto itself): the fit frames the whole array with the box.
    QTest::newRow("10000 x 10000 array, mirrored and turned")
        << Build([](LayoutBuilder &b) {
               Element *leaf = b.AddElement("L0");
               b.AddRect(leaf, 1, 0, 0, 100, 100);
               ArefGeometry *array = b.AddAref(b.AddElement("TOP"), leaf, 10000, 10000,
                                               {{0, 0}, {1000000, 0}, {0, 1000000}});
               array->strans = kMirrored;
               array->angle = 90;
           })
        << Build([](LayoutBuilder &b) {
               Element *top = b.AddElement("TOP");
               for (int y = 0; y <= 1000000; y += 2000)
                   b.Add<PathGeometry>(top, 1, {{0, y}, {1000000, y}});
               b.Add<PathGeometry>(top, 1, {{0, 1000000}, {1000000, 1000000}});
           })
        << false;
}

void TestLayoutPainter::multiplyingHierarchiesPaintInBoundedTime()
{
    QFETCH(Build, nested);
    QFETCH(Build, flat);
    QFETCH(bool, exact);

    QImage images[2];
    LayoutViewFit fits[2];
    for (int i = 0; i < 2; ++i) {
        LayoutBuilder b;
        b.AddLibrary();
        (i == 0 ? nested : flat)(b);
        if (exact)
            SetBox(b.layout, 0, 0, 200, 150);
        else
            SetBox(b.layout, 0, 0, kSquare, kSquare);
        images[i] = Paint(b.layout, 400, 300, &fits[i]);
    }
    QVERIFY2(fits[0].placementsDrawn < 10000000, qPrintable(QString::number(fits[0].placementsDrawn)));
    const QString difference = exact ? FirstDifference(images[0], images[1]) : WithinAPixel(images[0], images[1]);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Leaves of random rectangles, bent paths, slanted lines and many-sided
// polygons, placed in a grid moved, turned by right angles, mirrored,
// magnified and in arrays, beside a top cell of its own polygons.
void AddRandomHierarchy(LayoutBuilder &b, unsigned seed)
{
    std::mt19937 random(seed);
    auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<Element *> leaves;
    auto addPolygon = [&](Element *element, int32_t cx, int32_t cy, int radius) {
        std::vector<Point> points;
        const int corners = between(16, 40);
        for (int k = 0; k < corners; ++k) {
            const double angle = 2 * 3.14159265358979323846 * k / corners;
            const double r = between(radius / 2, radius);
            points.push_back({cx + static_cast<int32_t>(std::lround(r * std::cos(angle))),
                              cy + static_cast<int32_t>(std::lround(r * std::sin(angle)))});
        }
        points.push_back(points.front());
        b.Add<BoundaryGeometry>(element, 1, points);
    };
    for (int i = 0; i < 6; ++i) {
        Element *leaf = b.AddElement("LEAF" + std::to_string(i));
        for (int k = between(20, 60); k > 0; --k) {
            const int32_t x = between(0, 900), y = between(0, 900);
            switch (between(0, 3)) {
            case 0: b.AddRect(leaf, 1, x, y, x + between(0, 300), y + between(0, 300)); break;
            case 1: b.Add<PathGeometry>(leaf, 1, {{x, y}, {x + between(-200, 200), y}, {x + 50, y + between(-200, 200)}}); break;
            case 2: b.Add<PathGeometry>(leaf, 1, {{x, y}, {x + between(-300, 300), y + between(-300, 300)}}); break;
            default: addPolygon(leaf, x, y, between(20, 200)); break;
            }
        }
        leaves.push_back(leaf);
    }
    Element *top = b.AddElement("TOP");
    for (int row = 0; row < 15; ++row)
        for (int column = 0; column < 20; ++column) {
            SrefGeometry *reference = b.AddSref(top, leaves[between(0, 5)], column * 1200 + between(0, 99),
                                                row * 1200 + between(0, 99));
            const int kind = between(0, 9);
            if (kind < 4)
                Transformed(reference, kind % 2 ? kMirrored : 0, 1.0, 90.0 * between(0, 3));
            else if (kind == 4)
                Transformed(reference, 0, 2.0, 0);
        }
    b.AddAref(top, leaves[0], 4, 3, {{0, -5000}, {4 * 1100, -5000}, {0, -5000 + 3 * 1100}});
    for (int k = 0; k < 40; ++k)
        addPolygon(top, between(0, 24000), between(-5000, 18000), between(50, 400));
}

// Where drawing a pixel again changes nothing, the painter leaves out
// outlines that add no pixel, draws small elements from their pixel box and
// keeps work for the next paint in a cache. None of that may change a pixel
// or the placements followed: each view is compared with the same paint by
// a painter that copies its pen's pixels (Source), which these shortcuts
// leave alone, with the full work and with a work budget that runs out half
// way, with and without the cache.
void TestLayoutPainter::shortcutsKeepEveryPixel_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<size_t>("fullWork");
    for (unsigned seed : {1u, 2u, 3u}) {
        QTest::addRow("seed %u, full work", seed) << seed << DefaultFullDrawingWork;
        QTest::addRow("seed %u, budget", seed) << seed << size_t(20000);
    }
}

void TestLayoutPainter::shortcutsKeepEveryPixel()
{
    QFETCH(unsigned, seed);
    QFETCH(size_t, fullWork);
    LayoutBuilder b;
    b.AddLibrary();
    AddRandomHierarchy(b, seed);
    SetBox(b.layout, 0, 0, 1000, 1000);
    // Some views put small cells across the widget's edges, where the
    // raster engine clips.
    struct Step {
        double zoom, x, y, panX, panY;
    };
    std::vector<Step> steps = {{1, 0, 0, 0, 0},  {0.25, 200, 150, 0, 0}, {3, 123, 77, 0, 0},
                               {0.5, 390, 10, 0, 0}, {12, 300, 200, 0, 0},  {60, 51, 249, 0, 0}};
    for (int k = 1; k <= 12; ++k)
        steps.push_back(Step{1 + k * 0.05, 0, 0, -1.7 * k, -1.3 * k});
    LayoutPaintCache cache;
    for (const Step &step : steps) {
        LayoutView view;
        view.ZoomAbout(step.zoom, step.x, step.y);
        view.shiftX += step.panX;
        view.shiftY += step.panY;
        const QString difference = DiffersFromSourcePainter(b.layout, view, fullWork, cache);
        QVERIFY2(difference.isEmpty(), qPrintable(QString("zoom %1: %2").arg(step.zoom).arg(difference)));
    }
}

// A layout without placements is drawn in one walk on the fit of the
// library's box, working out what it draws on the way; when a shape lies
// outside that box (a box not kept up to date), the paint starts again on
// the right fit. Either way the picture is that of the painter without
// shortcuts (Source), and the next paint from the cache draws it again.
void TestLayoutPainter::flatLayoutsKeepEveryPixel_data()
{
    QTest::addColumn<bool>("stale");
    QTest::newRow("box up to date") << false;
    QTest::newRow("shapes beyond the box") << true;
}

void TestLayoutPainter::flatLayoutsKeepEveryPixel()
{
    QFETCH(bool, stale);
    LayoutBuilder b;
    b.AddLibrary();
    Element *top = b.AddElement("TOP");
    std::mt19937 random(7);
    auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Enough shapes for the painter to share them out between threads.
    for (int i = 0; i < 3000; ++i) {
        const int x = between(0, 9000), y = between(0, 9000);
        b.AddRect(top, 1, x, y, x + between(5, 900), y + between(5, 900));
    }
    for (int i = 0; i < 1500; ++i) {
        // Polygons of many points, small and large, some slanted.
        const int cx = between(0, 10000), cy = between(0, 10000), radius = between(10, 1500);
        const int points = between(16, 80);
        std::vector<Point> outline;
        for (int k = 0; k < points; ++k) {
            const double angle = 2 * 3.14159265358979 * k / points;
            outline.push_back(Point{cx + int(std::lround(radius * std::cos(angle))),
                                    cy + int(std::lround(radius * std::sin(angle)))});
        }
        outline.push_back(outline.front());
        b.Add<BoundaryGeometry>(top, 1, outline);
    }
    if (stale)
        SetBox(b.layout, 1000, 1000, 8000, 8000);
    else
        SetBox(b.layout, -1500, -1500, 11500, 11500);
    LayoutPaintCache cache;
    for (double zoom : {1.0, 1.0, 3.0}) {
        LayoutView view;
        view.ZoomAbout(zoom, 150, 120);
        const QString difference = DiffersFromSourcePainter(b.layout, view, DefaultFullDrawingWork, cache);
        QVERIFY2(difference.isEmpty(), qPrintable(QString("zoom %1: %2").arg(zoom).arg(difference)));
    }
}

// Thousands of placed cells a few pixels wide, some turned or mirrored: the
// painter puts their drawing off and shares it out between threads, before
// the full work is reached as well as after. The picture and the
// placements followed must be those of the painter without shortcuts
// (Source), with the full work reached early, half way and not at all.
void TestLayoutPainter::manyPlacedCellsKeepEveryPixel_data()
{
    QTest::addColumn<size_t>("fullWork");
    // Each placement counts 5 units: 1, and 1 for each 16 of its 50 outlines begun.
    QTest::newRow("reached early") << size_t(10000);
    QTest::newRow("reached half way") << size_t(30000);
    QTest::newRow("full work") << DefaultFullDrawingWork;
}

// A top cell of 110 x 110 placements of `cells` at a pitch of 1100, chosen
// at random, one in six turned by 90 degrees and one in six mirrored.
Element *PlaceInRows(LayoutBuilder &b, const std::vector<Element *> &cells, std::mt19937 &random)
{
    auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    Element *top = b.AddElement("TOP");
    for (int row = 0; row < 110; ++row)
        for (int column = 0; column < 110; ++column) {
            SrefGeometry *reference =
                b.AddSref(top, cells[between(0, static_cast<int>(cells.size()) - 1)], column * 1100, row * 1100);
            const int turn = between(0, 5);
            if (turn == 1)
                Transformed(reference, 0, 1.0, 90);
            else if (turn == 2)
                Transformed(reference, int16_t(0x8000), 1.0, 0);
        }
    return top;
}

// 110 x 110 placements of 120 small cells of rectangles and wires, some
// turned or mirrored.
void AddManyPlacedCells(LayoutBuilder &b)
{
    b.AddLibrary();
    std::mt19937 random(11);
    auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<Element *> cells;
    for (int i = 0; i < 120; ++i) {
        Element *cell = b.AddElement("CELL" + std::to_string(i));
        for (int k = 0; k < 30; ++k) {
            const int x = between(0, 900), y = between(0, 900);
            b.AddRect(cell, 1, x, y, x + between(5, 100), y + between(5, 100));
        }
        for (int k = 0; k < 10; ++k) {
            const int x = between(0, 900), y = between(0, 900), run = between(-100, 100);
            b.Add<PathGeometry>(cell, 1, {{x, y}, {x + run, y}, {x + run, y + between(-100, 100)}});
        }
        cells.push_back(cell);
    }
    PlaceInRows(b, cells, random);
    SetBox(b.layout, 0, 0, 0, 0);
}

void TestLayoutPainter::manyPlacedCellsKeepEveryPixel()
{
    QFETCH(size_t, fullWork);
    LayoutBuilder b;
    AddManyPlacedCells(b);
    LayoutPaintCache cache;
    for (double zoom : {1.0, 1.0, 2.5}) {
        LayoutView view;
        view.ZoomAbout(zoom, 170, 130);
        const QString difference = DiffersFromSourcePainter(b.layout, view, fullWork, cache);
        QVERIFY2(difference.isEmpty(), qPrintable(QString("zoom %1: %2").arg(zoom).arg(difference)));
    }
}

// Placements, chains and outlines wholly off the painter's device are left
// out: a zoomed view shows what a painter moved into the middle of a larger
// device shows of it, which leaves nothing out (with and without the
// shortcuts, and with layer colours on one layer, so that no colour is drawn
// over another), but for the outermost pixels, and follows fewer placements.
void TestLayoutPainter::placementsOffTheDeviceAreLeftOut_data()
{
    QTest::addColumn<Build>("build");
    QTest::newRow("placed cells") << Build(AddManyPlacedCells);
    // Polygons of many points whose sides follow the axes: the raster
    // engine cuts slanted lines and rectangles at a device's edge with
    // pixels of their own.
    QTest::newRow("staircases") << Build([](LayoutBuilder &b) {
        b.AddLibrary();
        Element *top = b.AddElement("TOP");
        std::mt19937 random(5);
        auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        for (int i = 0; i < 1500; ++i) {
            std::vector<Point> outline{{between(0, 10000), between(0, 10000)}};
            const int points = between(16, 80), run = between(10, 400);
            for (int k = 1; k < points; ++k) {
                const Point last = outline.back();
                const int step = between(-run, run);
                outline.push_back(k % 2 ? Point{last.x + step, last.y} : Point{last.x, last.y + step});
            }
            outline.push_back(Point{outline.front().x, outline.back().y});
            outline.push_back(outline.front());
            b.Add<BoundaryGeometry>(top, 1, outline);
        }
        SetBox(b.layout, -20000, -20000, 30000, 30000);
    });
}

void TestLayoutPainter::placementsOffTheDeviceAreLeftOut()
{
    QFETCH(Build, build);
    LayoutBuilder b;
    build(b);
    LayoutView view;
    view.ZoomAbout(3, 170, 130);
    for (const QString mode : {"shortcuts", "source", "colours"}) {
        view.layerColours = mode == "colours";
        QImage images[2] = {QImage(400, 300, QImage::Format_RGB32), QImage(800, 600, QImage::Format_RGB32)};
        LayoutViewFit fits[2];
        for (int i = 0; i < 2; ++i) {
            images[i].fill(Qt::black);
            QPainter painter(&images[i]);
            if (mode == "source")
                painter.setCompositionMode(QPainter::CompositionMode_Source);
            if (i == 1)
                painter.translate(200, 150);
            PaintLayout(painter, b.layout, 400, 300, &fits[i], SIZE_MAX, view);
        }
        // The raster engine cuts lines at a device's edge with a pixel's
        // difference at their ends, so the widget's outermost pixels are
        // left out of the comparison.
        const QString difference =
            FirstDifference(images[0].copy(1, 1, 398, 298), images[1].copy(201, 151, 398, 298));
        QVERIFY2(difference.isEmpty(), qPrintable(mode + ": " + difference));
        const QString followed =
            QString("%1 and %2 placements followed").arg(fits[0].placementsDrawn).arg(fits[1].placementsDrawn);
        QVERIFY2(fits[0].placementsDrawn < fits[1].placementsDrawn || fits[1].placementsDrawn == 0,
                 qPrintable(mode + ": " + followed));
    }
}

// With layer colours, placed cells and chains of a few pixels are drawn
// into a mask of colours: every pixel shows where the raster engine draws
// one (a painter that copies its pen's pixels), and in the colour of a layer
// whose outlines draw it, as the white picture of that layer alone shows;
// where layers cross, either may show.
void TestLayoutPainter::smallShapesKeepEachLayersPixels_data()
{
    QTest::addColumn<BuildOnLayer>("build");
    // 110 x 110 placements of 60 cells of rectangles and wires on layers
    // 1 to 3 (see PlaceInRows).
    QTest::newRow("placed cells") << BuildOnLayer([](LayoutBuilder &b, int16_t onlyLayer) {
        std::mt19937 random(5);
        auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        std::vector<Element *> cells;
        for (int i = 0; i < 60; ++i) {
            Element *cell = b.AddElement("CELL" + std::to_string(i));
            for (int k = 0; k < 30; ++k) {
                const int16_t layer = static_cast<int16_t>(between(1, 3));
                const int x = between(0, 900), y = between(0, 900), w = between(5, 300), h = between(5, 300);
                const int run = between(-200, 200), rise = between(-200, 200);
                if (onlyLayer != 0 && layer != onlyLayer)
                    continue;
                if (k % 3 == 0)
                    b.Add<PathGeometry>(cell, layer, {{x, y}, {x + run, y}, {x + run, y + rise}});
                else
                    b.AddRect(cell, layer, x, y, x + w, y + h);
            }
            cells.push_back(cell);
        }
        PlaceInRows(b, cells, random);
    });
    // 100 x 80 overlapping polygons of 16 to 40 corners, on layers 1 to 3.
    QTest::newRow("polygons, no placement") << BuildOnLayer([](LayoutBuilder &b, int16_t onlyLayer) {
        std::mt19937 random(6);
        auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        Element *top = b.AddElement("TOP");
        for (int row = 0; row < 80; ++row)
            for (int column = 0; column < 100; ++column) {
                const int16_t layer = static_cast<int16_t>(between(1, 3));
                const int corners = between(16, 40);
                std::vector<Point> points;
                for (int k = 0; k < corners; ++k) {
                    const double angle = 2 * 3.14159265358979323846 * k / corners;
                    const double radius = between(300, 900);
                    points.push_back({column * 1200 + static_cast<int32_t>(std::lround(radius * std::cos(angle))),
                                      row * 1200 + static_cast<int32_t>(std::lround(radius * std::sin(angle)))});
                }
                points.push_back(points.front());
                if (onlyLayer == 0 || layer == onlyLayer)
                    b.Add<BoundaryGeometry>(top, layer, points);
            }
        return top;
    });
}

void TestLayoutPainter::smallShapesKeepEachLayersPixels()
{
    QFETCH(BuildOnLayer, build);
    auto make = [&](LayoutBuilder &b, int16_t onlyLayer) {
        b.AddLibrary();
        b.AddLayers({1, 2, 3, 4});
        build(b, onlyLayer);
        // The same fit for every layer alone, and the same pairs (so the
        // same colours and stipples).
        Element *top = b.layout->libraries.front()->elements.back();
        for (int16_t layer = 1; layer <= 3; ++layer)
            b.AddRect(top, layer, -2000, -2000, -1990, -1990);
        b.AddRect(top, 4, -2000, -2000, -1900, -1900);
        b.AddRect(top, 4, 122000, 122000, 122100, 122100);
        SetBox(b.layout, -2000, -2000, 122100, 122100);
    };
    LayoutBuilder all;
    make(all, 0);
    LayoutBuilder layers[3];
    for (int16_t i = 0; i < 3; ++i)
        make(layers[i], int16_t(i + 1));
    auto paint = [](const Layout *layout, LayoutView view, bool colours, bool source) {
        view.layerColours = colours;
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        if (source)
            painter.setCompositionMode(QPainter::CompositionMode_Source);
        PaintLayout(painter, layout, 400, 300, nullptr, DefaultFullDrawingWork, view);
        return image;
    };
    for (double zoom : {1.0, 2.5}) {
        LayoutView view;
        view.ZoomAbout(zoom, 170, 130);
        const QImage coloured = paint(all.layout, view, true, false);
        const QImage reference = paint(all.layout, view, true, true);
        QImage alone[3];
        // Each layer alone, drawn solid: every pixel it covers shows.
        for (int i = 0; i < 3; ++i) {
            LayoutView solid = view;
            solid.highlightLayer = int64_t(i + 1) << 16;
            alone[i] = paint(layers[i].layout, solid, true, true);
        }
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const QRgb pixel = coloured.pixel(x, y);
                const QString where = QString("zoom %1, pixel (%2, %3)").arg(zoom).arg(x).arg(y);
                QVERIFY2((pixel == kBlack) == (reference.pixel(x, y) == kBlack), qPrintable(where));
                // Cells of a few pixels are drawn from a coarse grid of their
                // box (parts of up to a pixel, lit where a shape reaches
                // in), which differs with the layers they hold: within a
                // pixel, of shapes that may lie just outside the widget.
                const bool border = x < 1 || y < 1 || x >= 399 || y >= 299;
                for (int i = 0; i < 3 && !border; ++i)
                    if (pixel == LayerColour(size_t(i)).rgb()) {
                        bool near = false;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx)
                                near = near || (alone[i].valid(x + dx, y + dy) && alone[i].pixel(x + dx, y + dy) == pixel);
                        QVERIFY2(near, qPrintable(where + " of another layer"));
                    }
            }
    }
}

// A cell chosen as the top is drawn and framed as a layout holding it alone
// would be: with what it places, fitted to it, its own box; the others and
// the library's box are left out.
void TestLayoutPainter::aChosenCellIsDrawnAloneAsTheTop()
{
    const auto build = [](bool withOther, Element **chosen) {
        auto *builder = new LayoutBuilder;
        builder->AddLibrary();
        if (withOther)
            builder->AddRect(builder->AddElement("A"), 1, 0, 0, 100, 100);
        Element *b = builder->AddElement("B");
        Element *leaf = builder->AddElement("LEAF");
        builder->AddRect(b, 2, 500, 500, 700, 560);
        builder->Add<PathGeometry>(leaf, 3, {{0, 0}, {40, 90}});
        builder->AddSref(b, leaf, 600, 600);
        b->minX = 500, b->minY = 500, b->maxX = 700, b->maxY = 560;
        Library *library = builder->layout->libraries[0];
        library->minX = withOther ? 0 : 500;
        library->minY = withOther ? 0 : 500;
        library->maxX = 700;
        library->maxY = 560;
        *chosen = b;
        return builder;
    };
    Element *alone = nullptr, *chosen = nullptr;
    std::unique_ptr<LayoutBuilder> only(build(false, &alone)), both(build(true, &chosen));
    const auto paint = [](const Layout *layout, const Element *top) {
        QImage image(320, 200, QImage::Format_RGB32);
        QPainter painter(&image);
        LayoutView view;
        view.topCell = top;
        PaintLayout(painter, layout, 320, 200, nullptr, DefaultFullDrawingWork, view);
        return image;
    };
    const QImage expected = paint(only->layout, nullptr);
    QCOMPARE(paint(both->layout, chosen), expected);
    QVERIFY(paint(both->layout, nullptr) != expected);
    // A cell of another layout is no choice: every top cell is drawn.
    QCOMPARE(paint(both->layout, alone), paint(both->layout, nullptr));
}

QTEST_GUILESS_MAIN(TestLayoutPainter)
#include "tst_LayoutPainter.moc"
