// Draws the program's images into the resources folder. The PNG files are
// kept in the repository, so a build does not run this; run it after
// changing a drawing:  cmake --build <build> --target quenlo_icons

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {

// These colours are shared by the drawings, so a change here shows in several icons at once;
// Terminal, Moon and Gear also use colours of their own.
const QColor Ink(0x37, 0x47, 0x4f);
const QColor Green(0x2e, 0x9d, 0x4f);
const QColor Red(0xd3, 0x3b, 0x30);
const QColor Blue(0x2f, 0x6f, 0xc4);
const QColor Amber(0xf0, 0xa2, 0x1b);
const QColor Paper(0xfa, 0xfa, 0xfa);

// Every drawing works on a 32 x 32 canvas and is scaled to the file's size.
using Drawing = std::function<void(QPainter &)>;

// Renders one drawing into a square image and writes it as a PNG below dir, creating missing
// folders first. The scale maps the 32-unit canvas to the pixel size: 16 gives a factor of 0.5 and
// 128 gives 4, so pen widths change along with the shapes.
bool Save(const QString &dir, const QString &name, int size, const Drawing &draw)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without the fill, areas the drawing leaves uncovered
    // would hold garbage.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    draw(p);
    // Painting has to be finished before the image is saved; the painter would otherwise stay
    // active on it until the function returns.
    p.end();
    const QString path = QDir(dir).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

void Tiles(QPainter &p)
{
    p.setPen(QPen(Ink, 1.5));
    const QColor fills[] = {Blue, Green, Amber};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(fills[i]);
        // The tops fall at 3, 12.5 and 22, so the 7-high bars have gaps of 2.5 and the last one
        // ends at 29, inside the canvas.
        p.drawRoundedRect(QRectF(4, 3 + i * 9.5, 24, 7), 2, 2);
    }
}

void Terminal(QPainter &p)
{
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(QColor(0x26, 0x32, 0x38));
    p.drawRoundedRect(QRectF(2.5, 5.5, 27, 21), 3, 3);
    p.setPen(QPen(Paper, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(8, 11), QPointF(13, 16), QPointF(8, 21)}));
    p.drawLine(QPointF(16, 21), QPointF(23, 21));
}

void LayoutShapes(QPainter &p)
{
    p.setPen(QPen(Blue.darker(130), 1.2));
    // The fills are partly transparent (alpha 150 of 255), so where rectangles cross, the earlier
    // one shows through the later.
    p.setBrush(QColor(Blue.red(), Blue.green(), Blue.blue(), 150));
    p.drawRect(QRectF(3.5, 6.5, 16, 10));
    p.setPen(QPen(Red.darker(130), 1.2));
    p.setBrush(QColor(Red.red(), Red.green(), Red.blue(), 150));
    p.drawRect(QRectF(12.5, 3.5, 6, 25));
    p.setPen(QPen(Green.darker(130), 1.2));
    p.setBrush(QColor(Green.red(), Green.green(), Green.blue(), 150));
    p.drawRect(QRectF(8.5, 19.5, 20, 8));
}

void Play(QPainter &p)
{
    p.setPen(QPen(Green.darker(140), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Green);
    p.drawPolygon(QPolygonF({QPointF(8, 4), QPointF(27, 16), QPointF(8, 28)}));
}

void PlayTo(QPainter &p)
{
    p.setPen(QPen(Green.darker(140), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Green);
    p.drawPolygon(QPolygonF({QPointF(4, 5), QPointF(20, 16), QPointF(4, 27)}));
    p.setBrush(Ink);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(22, 5, 5, 22), 1.5, 1.5);
}

void StopSquare(QPainter &p)
{
    p.setPen(QPen(Red.darker(140), 1.5));
    p.setBrush(Red);
    p.drawRoundedRect(QRectF(6, 6, 20, 20), 3, 3);
}

void ResetArrow(QPainter &p)
{
    p.setPen(QPen(Blue, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc starts at 100 degrees and spans 280, ending at 380, which is 20, so the gap lies at the
    // upper right. The head below sits on the 100 degree end, near (14.3, 6.2), and points right
    // into the gap.
    p.drawArc(QRectF(6, 6, 20, 20), 100 * 16, 280 * 16);
    // Arrow head at the open end of the arc, pointing along it.
    p.setPen(Qt::NoPen);
    p.setBrush(Blue);
    p.drawPolygon(QPolygonF({QPointF(11, 1.5), QPointF(20, 6.5), QPointF(11, 11.5)}));
}

void FlowGraph(QPainter &p)
{
    p.setPen(QPen(Ink, 2));
    p.setBrush(Qt::NoBrush);
    // The wire is drawn first, and its ends at (11, 9) and (21, 23) lie inside the two boxes,
    // which then cover them.
    QPainterPath wire(QPointF(11, 9));
    wire.cubicTo(QPointF(20, 9), QPointF(12, 23), QPointF(21, 23));
    p.drawPath(wire);
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(Blue);
    p.drawRoundedRect(QRectF(2, 4, 10, 10), 2, 2);
    p.setBrush(Green);
    p.drawRoundedRect(QRectF(20, 18, 10, 10), 2, 2);
}

void Moon(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x00, 0x00, 0x80));
    p.drawEllipse(QRectF(2, 6, 24, 24));
    p.setBrush(Paper);
    p.drawEllipse(QRectF(12, 11, 8, 8));
    p.setBrush(QColor(0x00, 0x00, 0x80));
    p.drawEllipse(QRectF(23, 1, 8, 8));
}

void Eye(QPainter &p)
{
    QPainterPath lid;
    lid.moveTo(2, 16);
    // A quadratic curve only goes halfway to its control point: with ends at y 16 and control at y
    // 2 it peaks at y 9. The lid therefore spans 9 to 23, just enough for the iris, which spans 10
    // to 22.
    lid.quadTo(16, 2, 30, 16);
    lid.quadTo(16, 30, 2, 16);
    p.setPen(QPen(Ink, 2.5));
    p.setBrush(Paper);
    p.drawPath(lid);
    p.setPen(Qt::NoPen);
    p.setBrush(Blue);
    p.drawEllipse(QPointF(16, 16), 6, 6);
    p.setBrush(Ink);
    p.drawEllipse(QPointF(16, 16), 2.5, 2.5);
}

void Gear(QPainter &p)
{
    QPainterPath gear;
    const int teeth = 8;
    // Walks the outline in 16 steps of 22.5 degrees, alternating tooth tops at radius 14.5 with
    // gaps at 10.5.
    for (int i = 0; i < teeth * 2; ++i) {
        const double a = i * M_PI / teeth;
        const double r = (i % 2 == 0) ? 14.5 : 10.5;
        // Half the angle of each flat: 22.5 / 2.2 is about 10.2 degrees. Staying below 11.25
        // leaves about 2 degrees between neighbouring flats for the sloping tooth sides; a divisor
        // under 2 would make them overlap.
        const double half = M_PI / teeth / 2.2;
        const QPointF p1(16 + r * qCos(a - half), 16 + r * qSin(a - half));
        const QPointF p2(16 + r * qCos(a + half), 16 + r * qSin(a + half));
        if (i == 0)
            gear.moveTo(p1);
        else
            gear.lineTo(p1);
        gear.lineTo(p2);
    }
    gear.closeSubpath();
    gear.addEllipse(QPointF(16, 16), 4.5, 4.5);
    // With the odd-even rule the circle inside the outline is left unpainted, so the hub is a
    // transparent hole.
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(Ink.darker(120), 1));
    p.setBrush(QColor(0x78, 0x90, 0x9c));
    p.drawPath(gear);
}

void Logo(QPainter &p)
{
    // A flow of three nodes on a rounded tile.
    QLinearGradient shade(0, 0, 0, 32);
    shade.setColorAt(0, Blue.lighter(120));
    shade.setColorAt(1, Blue.darker(130));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setPen(QPen(Paper, 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath wires(QPointF(9, 9));
    wires.cubicTo(QPointF(16, 9), QPointF(10, 23), QPointF(17, 23));
    // Returns to the first node to start a second wire; without this move the curve would continue
    // from the end of the first.
    wires.moveTo(9, 9);
    wires.cubicTo(QPointF(18, 9), QPointF(16, 14), QPointF(23, 14));
    p.drawPath(wires);
    p.setPen(QPen(Ink, 1));
    p.setBrush(Paper);
    p.drawRoundedRect(QRectF(5, 5, 8, 8), 1.5, 1.5);
    p.setBrush(Amber);
    p.drawRoundedRect(QRectF(21, 10.5, 7, 7), 1.5, 1.5);
    p.setBrush(Green);
    p.drawRoundedRect(QRectF(15, 19.5, 7, 7), 1.5, 1.5);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    struct Image { const char *name; int size; Drawing draw; };
    // Names are relative to the given folder, and one drawing may serve several sizes. The
    // drawings use shapes only: painting text on a QImage would need a QGuiApplication, which main
    // does not create.
    const Image images[] = {
        {"toolbar/items.png", 32, Tiles},
        {"toolbar/console.png", 32, Terminal},
        {"toolbar/layout.png", 32, LayoutShapes},
        {"toolbar/run.png", 32, Play},
        {"toolbar/runto.png", 32, PlayTo},
        {"toolbar/stop.png", 32, StopSquare},
        {"toolbar/reset.png", 32, ResetArrow},
        {"pages/items.png", 16, Tiles},
        {"pages/flow.png", 16, FlowGraph},
        {"pages/console.png", 16, Terminal},
        {"pages/lua.png", 16, Moon},
        {"flowitembuttons/run.png", 16, Play},
        {"flowitembuttons/view.png", 16, Eye},
        {"flowitembuttons/settings.png", 16, Gear},
        {"dialogs/logo.png", 128, Logo},
    };
    bool ok = true;
    // Save stands before && ok so that it still runs after an earlier failure; one bad file does
    // not keep the rest from being written, but the exit code becomes 1.
    for (const Image &image : images)
        ok = Save(dir, QString::fromLatin1(image.name), image.size, image.draw) && ok;
    return ok ? 0 : 1;
}
