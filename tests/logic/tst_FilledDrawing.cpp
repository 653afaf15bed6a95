// The drawing with layer colours, against a small renderer of its own: each
// layer/datatype pair filled with its stipple, rimmed in its colour; paths
// with their width and ends; boxes; texts; hidden pairs; placements drawn
// as their flat equivalents; cells below the chosen depth as frames.
#include "LayoutBuilder.h"
#include "LayoutPainter.h"
#include "Painter/LayerMasks.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

const int kWidth = 300, kHeight = 200;
const QRgb kBlack = qRgb(0, 0, 0);

uint32_t Key(int layer, int datatype)
{
    return (uint32_t(uint16_t(layer)) << 16) | uint16_t(datatype);
}

QImage Paint(const Layout *layout, const LayoutView &view, LayoutViewFit *fit = nullptr)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    PaintLayout(painter, layout, kWidth, kHeight, fit, DefaultFullDrawingWork, view);
    return image;
}

// A shape as the reference sees it: a ring of layout points, and its pair.
struct RefShape {
    uint32_t pair;
    std::vector<QPointF> ring;
};

// Whether the pixel centre lies inside the ring (even-odd).
bool CentreInside(const std::vector<QPointF> &ring, QPointF centre)
{
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const QPointF a = ring[i], b = ring[j];
        if ((a.y() > centre.y()) != (b.y() > centre.y())
            && centre.x() < (b.x() - a.x()) * (centre.y() - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

// The rectangle a straight path of two points covers, worked out here
// from its ends, width and extensions.
std::vector<QPointF> StraightPath(QPointF from, QPointF to, double width, double begin, double end)
{
    const QPointF along = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF across(-along.y() * width / 2, along.x() * width / 2);
    const QPointF a = from - along * begin, b = to + along * end;
    return {a + across, b + across, b - across, a - across};
}

// Compares `image` with the reference drawing of `shapes` (pairs in
// their sorted order, later pairs over earlier ones): a pixel whose whole
// 3 x 3 neighbourhood of centres lies inside a shape of one pair and no
// later pair's is that pair's stipple there; a pixel with no centre of any
// shape within a pixel is black, unless it is on the frame of the box.
QString DiffersFromReference(const QImage &image, const LayoutViewFit &fit, const LayoutView &view,
                             const std::vector<RefShape> &shapes, const std::vector<uint32_t> &pairs)
{
    // Centres inside, and every pixel a shape touches (its centres, and
    // the pixels its edges pass through).
    std::vector<std::vector<uint8_t>> masks(pairs.size(), std::vector<uint8_t>(kWidth * kHeight, 0));
    std::vector<std::vector<uint8_t>> touched = masks;
    for (const RefShape &shape : shapes) {
        if (std::binary_search(view.hiddenLayers.begin(), view.hiddenLayers.end(), shape.pair))
            continue;
        const size_t index = size_t(std::lower_bound(pairs.begin(), pairs.end(), shape.pair) - pairs.begin());
        std::vector<QPointF> pixels;
        for (const QPointF &point : shape.ring)
            pixels.push_back(PixelAt(fit, view, point));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (CentreInside(pixels, QPointF(x + 0.5, y + 0.5)))
                    masks[index][size_t(y * kWidth + x)] = touched[index][size_t(y * kWidth + x)] = 1;
        for (size_t i = 0; i < pixels.size(); ++i) {
            const QPointF a = pixels[i], b = pixels[(i + 1) % pixels.size()];
            const int steps = int(std::ceil(4 * std::hypot(b.x() - a.x(), b.y() - a.y()))) + 1;
            for (int k = 0; k <= steps; ++k) {
                const QPointF p = a + (b - a) * (double(k) / steps);
                const int x = int(std::floor(p.x())), y = int(std::floor(p.y()));
                if (x >= 0 && y >= 0 && x < kWidth && y < kHeight)
                    touched[index][size_t(y * kWidth + x)] = 1;
            }
        }
    }
    const auto touches = [&](size_t index, int x, int y) {
        return x >= 0 && y >= 0 && x < kWidth && y < kHeight && touched[index][size_t(y * kWidth + x)];
    };
    const auto lit = [&](size_t index, int x, int y) {
        return x >= 0 && y >= 0 && x < kWidth && y < kHeight && masks[index][size_t(y * kWidth + x)];
    };
    for (int y = 1; y + 1 < kHeight; ++y)
        for (int x = 1; x + 1 < kWidth; ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) == 255 && qGreen(pixel) == 255 && qBlue(pixel) == 255)
                continue; // the box's frame
            int top = -1;
            bool near = false;
            for (size_t i = 0; i < pairs.size(); ++i) {
                bool all = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        all = all && lit(i, x + dx, y + dy);
                        near = near || touches(i, x + dx, y + dy);
                    }
                if (all)
                    top = int(i);
            }
            const QString where = QString("pixel (%1, %2)").arg(x).arg(y);
            if (!near && pixel != kBlack)
                return where + " is lit outside every shape";
            if (top < 0)
                continue;
            // Later pairs near this pixel may draw over it.
            bool later = false;
            for (size_t i = size_t(top) + 1; i < pairs.size(); ++i)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        later = later || touches(i, x + dx, y + dy);
            if (later)
                continue;
            const bool stippled = (LayerStipple(size_t(top))[y & 7] >> (x & 7)) & 1;
            const bool solid = view.highlightLayer == int64_t(pairs[size_t(top)]);
            if (stippled || solid) {
                if (pixel != LayerColour(size_t(top)).rgb())
                    return where + QString(" inside pair %1 is %2, not its colour").arg(top).arg(pixel, 0, 16);
                continue;
            }
            // Off the stipple, what is below shows: black, or an earlier
            // pair that touches the pixel.
            bool below = pixel == kBlack;
            for (int i = 0; i < top && !below; ++i)
                below = pixel == LayerColour(size_t(i)).rgb() && touches(size_t(i), x, y);
            if (!below)
                return where + QString(" off the stipple of pair %1 is %2").arg(top).arg(pixel, 0, 16);
        }
    // Every pair drawn shows its colour somewhere.
    for (size_t i = 0; i < pairs.size(); ++i) {
        bool any = false, shown = false;
        for (int p = 0; p < kWidth * kHeight; ++p)
            any = any || masks[i][size_t(p)];
        for (int y = 0; y < kHeight && !shown; ++y)
            for (int x = 0; x < kWidth && !shown; ++x)
                shown = image.pixel(x, y) == LayerColour(i).rgb();
        if (any != shown)
            return QString("pair %1 %2").arg(i).arg(any ? "does not show" : "shows, hidden");
    }
    return QString();
}

std::vector<QPointF> Ring(std::initializer_list<QPointF> points)
{
    return std::vector<QPointF>(points);
}

} // namespace

using Case = std::function<void(LayoutBuilder &, std::vector<RefShape> &, LayoutView &)>;
Q_DECLARE_METATYPE(Case)

class TestFilledDrawing : public QObject {
    Q_OBJECT
private slots:
    void drawsLikeTheReference_data();
    void drawsLikeTheReference();
    void placementsDrawLikeTheirFlatEquivalent();
    void textsAreReadableOrMarked();
    void cellsBelowTheDepthAreFrames();
    void outlineDrawingStaysWithoutColours();
    void aCellOfAnotherLibraryIsDrawnAsTheTop();
    void pairsPastTheMemoryShareAMask();
};

void TestFilledDrawing::drawsLikeTheReference_data()
{
    QTest::addColumn<Case>("build");
    const auto box = [](LayoutBuilder &b) {
        Library *library = b.layout->libraries[0];
        library->minX = 0, library->minY = 0, library->maxX = 1000, library->maxY = 600;
    };
    QTest::newRow("rectangles, datatypes apart") << Case([box](LayoutBuilder &b, std::vector<RefShape> &ref, LayoutView &) {
        Element *top = b.AddElement("TOP");
        b.AddRect(top, 16, 50, 50, 400, 300);
        auto *other = b.AddRect(top, 16, 500, 100, 900, 550);
        other->dataType = 5;
        b.AddRect(top, 2, 100, 350, 300, 560);
        box(b);
        ref.push_back({Key(16, 0), Ring({{50, 50}, {400, 50}, {400, 300}, {50, 300}})});
        ref.push_back({Key(16, 5), Ring({{500, 100}, {900, 100}, {900, 550}, {500, 550}})});
        ref.push_back({Key(2, 0), Ring({{100, 350}, {300, 350}, {300, 560}, {100, 560}})});
    });
    QTest::newRow("overlapping slanted polygons") << Case([box](LayoutBuilder &b, std::vector<RefShape> &ref, LayoutView &) {
        Element *top = b.AddElement("TOP");
        b.Add<BoundaryGeometry>(top, 1, {{0, 0}, {900, 100}, {300, 600}, {0, 0}});
        b.Add<BoundaryGeometry>(top, 3, {{400, 50}, {1000, 300}, {500, 500}, {450, 300}, {400, 50}});
        box(b);
        ref.push_back({Key(1, 0), Ring({{0, 0}, {900, 100}, {300, 600}})});
        ref.push_back({Key(3, 0), Ring({{400, 50}, {1000, 300}, {500, 500}, {450, 300}})});
    });
    QTest::newRow("paths with width and ends") << Case([box](LayoutBuilder &b, std::vector<RefShape> &ref, LayoutView &) {
        Element *top = b.AddElement("TOP");
        auto *flush = b.Add<PathGeometry>(top, 1, {{100, 100}, {900, 100}});
        flush->width = 60;
        auto *square = b.Add<PathGeometry>(top, 2, {{100, 300}, {800, 450}});
        square->width = 80;
        square->pathType = 2;
        auto *extended = b.Add<PathGeometry>(top, 3, {{200, 550}, {700, 550}});
        extended->width = 40;
        extended->pathType = 4;
        extended->beginExtension = 100;
        extended->endExtension = -50;
        box(b);
        ref.push_back({Key(1, 0), StraightPath({100, 100}, {900, 100}, 60, 0, 0)});
        ref.push_back({Key(2, 0), StraightPath({100, 300}, {800, 450}, 80, 40, 40)});
        ref.push_back({Key(3, 0), StraightPath({200, 550}, {700, 550}, 40, 100, -50)});
    });
    QTest::newRow("boxes") << Case([box](LayoutBuilder &b, std::vector<RefShape> &ref, LayoutView &) {
        Element *top = b.AddElement("TOP");
        auto *read = b.Add<BoxGeometry>(top, 4, {{100, 100}, {600, 100}, {600, 400}, {100, 400}, {100, 100}});
        read->boxType = 1;
        box(b);
        ref.push_back({Key(4, 1), Ring({{100, 100}, {600, 100}, {600, 400}, {100, 400}})});
    });
    QTest::newRow("a hidden pair") << Case([box](LayoutBuilder &b, std::vector<RefShape> &ref, LayoutView &view) {
        Element *top = b.AddElement("TOP");
        b.AddRect(top, 1, 50, 50, 400, 300);
        b.AddRect(top, 2, 300, 200, 900, 550);
        box(b);
        ref.push_back({Key(1, 0), Ring({{50, 50}, {400, 50}, {400, 300}, {50, 300}})});
        ref.push_back({Key(2, 0), Ring({{300, 200}, {900, 200}, {900, 550}, {300, 550}})});
        view.hiddenLayers = {Key(2, 0)};
    });
    QTest::newRow("a pair drawn solid, zoomed and panned") << Case([box](LayoutBuilder &b, std::vector<RefShape> &ref, LayoutView &view) {
        Element *top = b.AddElement("TOP");
        b.AddRect(top, 1, 50, 50, 400, 300);
        b.Add<BoundaryGeometry>(top, 2, {{300, 200}, {900, 250}, {600, 550}, {300, 200}});
        box(b);
        ref.push_back({Key(1, 0), Ring({{50, 50}, {400, 50}, {400, 300}, {50, 300}})});
        ref.push_back({Key(2, 0), Ring({{300, 200}, {900, 250}, {600, 550}})});
        view.highlightLayer = Key(2, 0);
        view.ZoomAbout(1.7, 140, 90);
        view.shiftX -= 23;
        view.shiftY += 11;
    });
}

void TestFilledDrawing::drawsLikeTheReference()
{
    QFETCH(Case, build);
    LayoutBuilder b;
    b.AddLibrary();
    std::vector<RefShape> shapes;
    LayoutView view;
    build(b, shapes, view);
    view.layerColours = true;
    LayoutViewFit fit;
    const QImage image = Paint(b.layout, view, &fit);
    std::vector<uint32_t> pairs = LayerPairsOf(*b.layout->libraries[0]);
    QVERIFY(std::is_sorted(pairs.begin(), pairs.end()));
    const QString difference = DiffersFromReference(image, fit, view, shapes, pairs);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A cell placed turned, mirrored, magnified and in an array fills the
// pixels its shapes drawn flat fill.
void TestFilledDrawing::placementsDrawLikeTheirFlatEquivalent()
{
    const std::vector<Point> leafPolygon = {{0, 0}, {100, 0}, {100, 60}, {40, 90}, {0, 0}};
    struct Placed {
        int16_t strans;
        double magnification, angle;
        Point at;
    };
    const std::vector<Placed> placements = {{0, 1, 90, {400, 100}}, {int16_t(0x8000), 1, 0, {600, 400}},
                                            {int16_t(0x8000), 2, 270, {100, 500}}, {0, 1.5, 180, {900, 300}}};
    LayoutBuilder placed, flat;
    placed.AddLibrary();
    flat.AddLibrary();
    Element *leaf = placed.AddElement("LEAF");
    placed.Add<BoundaryGeometry>(leaf, 1, leafPolygon);
    auto *path = placed.Add<PathGeometry>(leaf, 2, {{0, 0}, {100, 100}});
    path->width = 20;
    Element *top = placed.AddElement("TOP");
    Element *flatTop = flat.AddElement("TOP");
    const auto map = [](const Placed &p, double x, double y) {
        if (p.strans & 0x8000)
            y = -y;
        const double r = p.angle * M_PI / 180;
        const double c = std::round(std::cos(r)), s = std::round(std::sin(r));
        return Point{int32_t(std::lround(p.magnification * (c * x - s * y) + p.at.x)),
                     int32_t(std::lround(p.magnification * (s * x + c * y) + p.at.y))};
    };
    for (const Placed &p : placements) {
        SrefGeometry *reference = placed.AddSref(top, leaf, p.at.x, p.at.y);
        reference->strans = p.strans;
        reference->magnification = p.magnification;
        reference->angle = p.angle;
        std::vector<Point> polygon;
        for (const Point &q : leafPolygon)
            polygon.push_back(map(p, q.x, q.y));
        flat.Add<BoundaryGeometry>(flatTop, 1, polygon);
        auto *flatPath = flat.Add<PathGeometry>(flatTop, 2, {map(p, 0, 0), map(p, 100, 100)});
        flatPath->width = int32_t(20 * p.magnification);
    }
    // An array of 3 x 2 and its six placements.
    placed.AddAref(top, leaf, 3, 2, {{100, 700}, {550, 700}, {100, 1000}});
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) {
            const Placed p{0, 1, 0, {100 + 150 * column, 700 + 150 * row}};
            std::vector<Point> polygon;
            for (const Point &q : leafPolygon)
                polygon.push_back(map(p, q.x, q.y));
            flat.Add<BoundaryGeometry>(flatTop, 1, polygon);
            flat.Add<PathGeometry>(flatTop, 2, {map(p, 0, 0), map(p, 100, 100)})->width = 20;
        }
    for (LayoutBuilder *b : {&placed, &flat}) {
        Library *library = b->layout->libraries[0];
        library->minX = -200, library->minY = -200, library->maxX = 1200, library->maxY = 1200;
    }
    LayoutView view;
    view.layerColours = true;
    const QImage fromPlacements = Paint(placed.layout, view), fromFlat = Paint(flat.layout, view);
    // Rounding of the turned coordinates may move an edge pixel; the fills agree.
    int differing = 0, lit = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            differing += fromPlacements.pixel(x, y) != fromFlat.pixel(x, y);
            lit += fromFlat.pixel(x, y) != kBlack;
        }
    QVERIFY2(lit > 1000, qPrintable(QString::number(lit)));
    QVERIFY2(differing <= 8, qPrintable(QString("%1 of %2 lit pixels differ").arg(differing).arg(lit)));
}

// A text is its string where it is readable, and a cross where it is not;
// a hidden text's pair draws neither.
void TestFilledDrawing::textsAreReadableOrMarked()
{
    LayoutBuilder b;
    Library *library = b.AddLibrary();
    library->dbUnitInUserUnits = 0.001;
    Element *top = b.AddElement("TOP");
    b.AddRect(top, 1, 0, 0, 10000, 6000);
    auto *large = b.Add<TextGeometry>(top, 5, {{1000, 3000}});
    large->text = "VDD";
    large->magnification = 1.5; // 1.5 user units, about 4 % of the height
    auto *small = b.Add<TextGeometry>(top, 6, {{8000, 1000}});
    small->text = "out";
    small->magnification = 0.01;
    library->maxX = 10000, library->maxY = 6000;
    LayoutView view;
    view.layerColours = true;
    LayoutViewFit fit;
    const QImage image = Paint(b.layout, view, &fit);
    const std::vector<uint32_t> pairs = LayerPairsOf(*library);
    QCOMPARE(pairs, (std::vector<uint32_t>{Key(1, 0), Key(5, 0), Key(6, 0)}));
    // The large text's glyphs lie right of and below its point (top left).
    const QPointF at = PixelAt(fit, view, QPointF(1000, 3000));
    const auto glyphsNear = [](const QImage &picture, QPointF point) {
        int glyphs = 0;
        for (int y = int(point.y()); y < int(point.y()) + 30; ++y)
            for (int x = int(point.x()); x < int(point.x()) + 80; ++x)
                glyphs += picture.pixel(x, y) != kBlack && picture.pixel(x, y) != LayerColour(0).rgb();
        return glyphs;
    };
    QVERIFY2(glyphsNear(image, at) > 15, qPrintable(QString::number(glyphsNear(image, at))));
    // The small one is a diagonal cross of five pixels.
    const QPointF mark = PixelAt(fit, view, QPointF(8000, 1000));
    const int mx = int(std::floor(mark.x())), my = int(std::floor(mark.y()));
    for (const QPoint &p : {QPoint(mx, my), QPoint(mx - 1, my - 1), QPoint(mx + 1, my - 1), QPoint(mx - 1, my + 1),
                            QPoint(mx + 1, my + 1)})
        QCOMPARE(QColor(image.pixel(p)), LayerColour(2));
    view.hiddenLayers = {Key(5, 0), Key(6, 0)};
    const QImage hidden = Paint(b.layout, view);
    QCOMPARE(glyphsNear(hidden, at), 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            QVERIFY(hidden.pixel(x, y) != LayerColour(2).rgb());
            QVERIFY(hidden.pixel(x, y) != LayerColour(1).rgb());
        }
}

// Below the chosen depth a placed cell is its frame (with its name where it
// fits); its shapes are not drawn.
void TestFilledDrawing::cellsBelowTheDepthAreFrames()
{
    LayoutBuilder b;
    b.AddLibrary();
    Element *child = b.AddElement("CHILD");
    b.AddRect(child, 2, 0, 0, 400, 300);
    Element *top = b.AddElement("TOP");
    b.AddRect(top, 1, 0, 0, 100, 100);
    b.AddSref(top, child, 500, 200);
    Library *library = b.layout->libraries[0];
    library->maxX = 1000, library->maxY = 600;
    LayoutView view;
    view.layerColours = true;
    LayoutViewFit fit;
    const QImage all = Paint(b.layout, view, &fit);
    // Centred in the widget's height too.
    const double scale = std::min(290.0 / 1001, 190.0 / 601);
    QCOMPARE(fit.offsetY, int(std::floor((190 - 601 * scale) / 2)));
    view.depth = 0;
    const QImage framed = Paint(b.layout, view);
    const QPointF corner = PixelAt(fit, view, QPointF(500, 200)), far = PixelAt(fit, view, QPointF(900, 500));
    const QRect inside = QRectF(corner, far).normalized().toAlignedRect().adjusted(3, 3, -3, -3);
    int childColour = 0, framedChild = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            childColour += all.pixel(x, y) == LayerColour(1).rgb();
            framedChild += framed.pixel(x, y) == LayerColour(1).rgb();
        }
    QVERIFY(childColour > 100);
    QCOMPARE(framedChild, 0);
    // The frame: grey along the cell's left edge.
    const int left = int(std::floor(corner.x())), middle = int((corner.y() + far.y()) / 2);
    bool grey = false;
    for (int dx = -1; dx <= 1; ++dx)
        grey = grey || QColor(framed.pixel(left + dx, middle)) == QColor(160, 160, 160);
    QVERIFY(grey);
    // The top cell's own shapes stay.
    const QPointF own = PixelAt(fit, view, QPointF(50, 50));
    QCOMPARE(QColor(framed.pixel(own.toPoint())), QColor(all.pixel(own.toPoint())));
}

// Without colours, the picture is the white outline, whatever pairs are
// hidden or how deep placements would be drawn.
void TestFilledDrawing::outlineDrawingStaysWithoutColours()
{
    LayoutBuilder b;
    b.AddLibrary();
    Element *top = b.AddElement("TOP");
    b.AddRect(top, 1, 0, 0, 100, 100);
    auto *path = b.Add<PathGeometry>(top, 2, {{0, 50}, {100, 50}});
    path->width = 30;
    b.layout->libraries[0]->maxX = 100, b.layout->libraries[0]->maxY = 100;
    const QImage plain = Paint(b.layout, LayoutView());
    LayoutView view;
    view.hiddenLayers = {Key(1, 0)};
    view.depth = 0;
    view.highlightLayer = Key(2, 0);
    QCOMPARE(Paint(b.layout, view), plain);
}

// A cell of the second library, chosen as the top, is drawn with that
// library's pairs, in both drawings; by default the first library is.
void TestFilledDrawing::aCellOfAnotherLibraryIsDrawnAsTheTop()
{
    LayoutBuilder b;
    b.AddLibrary("FIRST");
    Element *first = b.AddElement("A");
    b.AddRect(first, 1, 0, 0, 100, 100);
    b.layout->libraries[0]->maxX = 100, b.layout->libraries[0]->maxY = 100;
    b.AddLibrary("SECOND");
    Element *other = b.AddElement("B");
    b.AddRect(other, 7, 0, 0, 300, 50);
    b.AddRect(other, 8, 100, 10, 200, 40);
    for (bool colours : {false, true}) {
        LayoutView view;
        view.layerColours = colours;
        const QImage whole = Paint(b.layout, view);
        view.topCell = other;
        LayoutViewFit fit;
        const QImage alone = Paint(b.layout, view, &fit);
        QVERIFY(alone != whole);
        // Framed by its own box: 300 x 50 spans the width.
        QCOMPARE(fit.maxX - fit.minX, 300);
        // The inner rectangle's left edge, off the box's frame, in the
        // colour of the second library's second pair.
        const QPointF inside = PixelAt(fit, view, QPointF(100, 25));
        const QRgb edge = alone.pixel(int(std::floor(inside.x())), int(std::floor(inside.y())));
        QCOMPARE(QColor(edge), colours ? LayerColour(1) : QColor(Qt::white));
    }
}

// Past the memory masks may take, a further pair draws into the mask made
// last, in that pair's colour: shown, not lost, and no more memory.
void TestFilledDrawing::pairsPastTheMemoryShareAMask()
{
    const size_t oneMask = 8 * 4; // 64 x 4 pixels: one word a row
    painter::MaskStore store(64, 4, 3, nullptr, false, 2 * oneMask);
    painter::LayerMasks masks(store);
    masks.SetPixel(0, 1, 1);
    masks.SetPixel(1, 10, 1);
    masks.SetPixel(2, 20, 1);
    QImage image(64, 4, QImage::Format_RGB32);
    image.fill(Qt::black);
    const std::vector<QRgb> colours{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    store.Compose(image, colours, SIZE_MAX, 1);
    QCOMPARE(image.pixel(1, 1), colours[0]);
    QCOMPARE(image.pixel(10, 1), colours[1]);
    QCOMPARE(image.pixel(20, 1), colours[1]);
}

QTEST_MAIN(TestFilledDrawing)
#include "tst_FilledDrawing.moc"
