// The Import, Extract and Map items in flows on a real canvas: files read
// through the real layout library of the build folder, copies made by it,
// the items' dialogs answered as a user would, and the layout viewer of a
// real main window kept clear of released layouts.

#include "AppTestSupport.h"
#include "FlowCanvasTestSupport.h"
#include "GdsWriter.h"
#include "LayoutItemDialogAnswers.h"

#include "Dlg_Extract.h"
#include "Dlg_Import.h"
#include "Dlg_Map.h"
#include "FlowItem_Extract.h"
#include "FlowItem_Import.h"
#include "FlowItem_Map.h"
#include "FlowRun.h"
#include "LayoutLoader.h"
#include "LayoutPainter.h"
#include "LayoutReduction.h"
#include "LayoutViewer.h"
#include "PlacedShapes.h"
#include "MainWindow.h"
#include "StandardFlowItems.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace {

// Layouts are written as text, elements separated by ";": "TOP: L1 >A"
// is an element TOP holding a rectangle on layer 1 and a reference to A.

// Writes such a layout as a GDSII stream file of one library "LIB".
bool WriteGds(const QString &path, const QString &description)
{
    gdsw::GdsWriter gds;
    gds.Header().BeginLibrary("LIB");
    for (const QString &element : description.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = element.section(QLatin1Char(':'), 0, 0).trimmed();
        gds.BeginStructure(name.toStdString());
        int offset = 0;
        for (const QString &part : element.section(QLatin1Char(':'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (part.startsWith(QLatin1Char('>')))
                gds.Sref(part.mid(1).toStdString(), 0, 0);
            else
                gds.Rect(static_cast<int16_t>(part.mid(1).toInt()), offset, 0, offset + 100, 100);
            offset += 200;
        }
        gds.EndStructure();
    }
    gds.EndLibrary();
    std::ofstream out(QFile::encodeName(path).constData(), std::ios::binary);
    out.write(reinterpret_cast<const char *>(gds.Data().data()), static_cast<std::streamsize>(gds.Size()));
    return out.good();
}

// The first library of a layout in the same text, followed by its layer
// entries and its top-level elements: "A: >B; B: L1 | layers 1 | top A".
QString Describe(const Layout *layout)
{
    if (!layout || layout->libraries.empty())
        return QStringLiteral("<no library>");
    const Library *library = layout->libraries.front();
    QStringList elements;
    QStringList top;
    for (const Element *element : library->elements) {
        QStringList parts;
        for (const Geometry *geometry : element->geometries) {
            if (geometry->kind == SREF) {
                const auto *reference = static_cast<const SrefGeometry *>(geometry);
                parts << QStringLiteral(">") + (reference->referencedElement
                                                    ? QString::fromStdString(reference->referencedElement->name)
                                                    : QStringLiteral("?"));
            } else {
                parts << QStringLiteral("L%1").arg(geometry->layer);
            }
        }
        elements << QString::fromStdString(element->name) + QStringLiteral(": ") + parts.join(QLatin1Char(' '));
        if (!element->isReferenced)
            top << QString::fromStdString(element->name);
    }
    QStringList layers;
    for (const Layer &layer : library->layers)
        layers << QString::number(layer.number);
    return elements.join(QStringLiteral("; ")) + QStringLiteral(" | layers ") + layers.join(QLatin1Char(','))
           + QStringLiteral(" | top ") + top.join(QLatin1Char(','));
}

// The files of the shared test data; none when it is not there.
QStringList RealFiles()
{
    const QDir folder(QStringLiteral(QUENLO_TESTDATA_GDS_DIR));
    return folder.exists() ? folder.entryList({QStringLiteral("*.gds")}, QDir::Files, QDir::Name) : QStringList();
}

using LayoutPointer = std::unique_ptr<Layout, void (*)(Layout *)>;

LayoutPointer ReadRealFile(const QString &fileName)
{
    LayoutPointer layout(new Layout, DeleteLayout);
    layoutLoader->CreateLayoutFromFile(QStringLiteral(QUENLO_TESTDATA_GDS_DIR "/") + fileName, layout.get());
    return layout;
}

const Element *PlacedElement(const Geometry *geometry)
{
    if (geometry->kind == SREF)
        return static_cast<const SrefGeometry *>(geometry)->referencedElement;
    if (geometry->kind == AREF)
        return static_cast<const ArefGeometry *>(geometry)->referencedElement;
    return nullptr;
}

// The shapes on `layers` that the first library's top-level elements place,
// each counted by its kind, its layer and its points moved by its placement
// offset (a reference places its element at its first point; an element is
// not followed into itself). Gives up, leaving `complete` false, beyond
// `limit` placements.
struct PlacedShapes {
    std::unordered_map<uint64_t, int64_t> counts;
    int64_t total = 0;
    bool complete = true;

    bool operator==(const PlacedShapes &other) const { return total == other.total && counts == other.counts; }
};

PlacedShapes CountPlacedShapes(const Layout &layout, const std::unordered_set<int> &layers, int64_t limit = 20000000)
{
    struct Frame {
        const Element *element;
        int64_t ox;
        int64_t oy;
        size_t next;
    };
    auto mix = [](uint64_t hash, int64_t value) {
        hash ^= static_cast<uint64_t>(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
        return hash * 0xff51afd7ed558ccdULL;
    };
    PlacedShapes shapes;
    const Library &library = *layout.libraries.front();
    int64_t placements = 0;
    for (const Element *top : library.elements) {
        if (top->isReferenced)
            continue;
        std::vector<Frame> path{{top, 0, 0, 0}};
        std::unordered_set<const Element *> onPath{top};
        while (!path.empty()) {
            Frame &frame = path.back();
            if (frame.next == frame.element->geometries.size()) {
                onPath.erase(frame.element);
                path.pop_back();
                continue;
            }
            const Geometry *geometry = frame.element->geometries[frame.next++];
            if (geometry->kind == SREF || geometry->kind == AREF) {
                const Element *placed = PlacedElement(geometry);
                if (!placed || geometry->points.empty() || onPath.count(placed))
                    continue;
                if (++placements > limit) {
                    shapes.complete = false;
                    return shapes;
                }
                const int64_t ox = frame.ox + geometry->points[0].x;
                const int64_t oy = frame.oy + geometry->points[0].y;
                path.push_back(Frame{placed, ox, oy, 0}); // `frame` is stale from here
                onPath.insert(placed);
                continue;
            }
            if (!layers.count(geometry->layer))
                continue;
            uint64_t hash = mix(mix(0, geometry->kind), geometry->layer);
            for (const Point &point : geometry->points)
                hash = mix(mix(hash, point.x + frame.ox), point.y + frame.oy);
            ++shapes.counts[hash];
            ++shapes.total;
        }
    }
    return shapes;
}

// What the viewer's fit frames, worked out on its own: the library's box
// and every point the drawing maps (a 5-point boundary's first and third
// points, each point of another boundary or a path), placed by references
// at their first points, from the top-level elements down.
struct Box64 {
    int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool empty = true;
    void Add(int64_t x, int64_t y)
    {
        minX = empty ? x : std::min(minX, x);
        maxX = empty ? x : std::max(maxX, x);
        minY = empty ? y : std::min(minY, y);
        maxY = empty ? y : std::max(maxY, y);
        empty = false;
    }
};

QStringList LayerNames(const Layout *layout)
{
    QStringList names;
    if (layout && !layout->libraries.empty())
        for (const Layer &layer : layout->libraries.front()->layers)
            names << QStringLiteral("%1=").arg(layer.number) + QString::fromStdString(layer.name);
    return names;
}

QStringList LayerNumbers(const Layout *layout)
{
    QStringList numbers;
    if (layout && !layout->libraries.empty())
        for (const Layer &layer : layout->libraries.front()->layers)
            numbers << QString::number(layer.number);
    return numbers;
}

// Types `names` into the name column of the next Map dialog, row by row,
// then presses OK or Cancel.
void AnswerMap(const QStringList &names, bool ok, const std::function<void()> &then = {})
{
    OnModal([=](QWidget *modal) {
        auto *dialog = qobject_cast<Dlg_Map *>(modal);
        if (!dialog) {
            qWarning("not the Map dialog");
            return;
        }
        for (int row = 0; row < names.size() && row < dialog->layersTable->rowCount(); ++row)
            dialog->layersTable->item(row, 1)->setText(names[row]);
        if (then)
            then();
        Press(dialog, ok);
    });
}

// Drops an Import item on the canvas and answers its dialog.
FlowItem_Import *DropImport(TestCanvas &canvas, const QPoint &at, const QString &layoutPath,
                            const QString &techPath = QString())
{
    AnswerImport(layoutPath, techPath);
    if (!canvas.dropRecord(IMPORT_ITEM, 0, at))
        return nullptr;
    for (FlowItem *item : canvas.flowItems())
        if (item->itemType == IMPORT_ITEM && item->pos() == canvas.view->mapToScene(at))
            return static_cast<FlowItem_Import *>(item);
    return nullptr;
}

FlowItem *AddStandard(QGraphicsScene *scene, int type, BasicLogger *logger, const QPointF &at)
{
    FlowItem *item = CreateStandardFlowItem(type, logger);
    scene->addItem(item);
    item->setPos(at);
    return item;
}

QStringList ReadLines(const QString &path)
{
    return QStringList{QStringLiteral("Input file '%1' (GDSII format) readed successfully.").arg(path),
                       QStringLiteral("Layout read in * ms.")};
}

// Compares log lines; a "*" in an expected line stands for digits.
bool LinesMatch(const QStringList &actual, const QStringList &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (int i = 0; i < actual.size(); ++i) {
        const QString pattern = QRegularExpression::escape(expected[i]).replace(QStringLiteral("\\*"), QStringLiteral("\\d+"));
        if (!QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(actual[i]).hasMatch())
            return false;
    }
    return true;
}

#define COMPARE_LINES(actual, expected)                                                                      \
    QVERIFY2(LinesMatch(actual, expected),                                                                    \
             qPrintable(QStringLiteral("log:\n  %1\nexpected:\n  %2")                                         \
                            .arg((actual).join(QStringLiteral("\n  ")), (expected).join(QStringLiteral("\n  ")))))

const char *const TwoLayers = "TOP: L1 L2";

} // namespace

class LayoutItemsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void importLabelsAndReads_data();
    void importLabelsAndReads();
    void importReadsAfreshEachTime();
    void runReadsAChangedFileAgain();
    void importWithoutLayoutLibrary();
    void importNamesLayersFromTechFile_data();
    void importNamesLayersFromTechFile();
    void realFileThroughImportAndExtract();
    void importItemShowsItsFileOnceDropped();
    void viewerFramesRealFilesWhole_data();
    void viewerFramesRealFilesWhole();

    void extractReduces_data();
    void extractReduces();
    void extractCancelledOrRepeated();
    void extractUsesItsStoredChoiceWithoutAsking();
    void extractWithoutInput();
    void extractKeepsEveryPlacedShapeOfRealFiles_data();
    void extractKeepsEveryPlacedShapeOfRealFiles();

    void mapThroughTheFlow_data();
    void mapThroughTheFlow();

    void viewerNeverShowsAReleasedLayout();

private:
    QString Fixture(const QString &name, const QString &description = QLatin1String(TwoLayers));

    Logger loaderLogger;
    QTemporaryDir workDir;
    QString previousDir;
};

void LayoutItemsTest::initTestCase()
{
    RegisterTestResources();
    CreateLayoutLoader(&loaderLogger, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
    QVERIFY(layoutLoader);
    QVERIFY2(layoutLoader->library.isLoaded(), qPrintable(layoutLoader->library.errorString()));
    // The main window writes its log file here.
    QVERIFY(workDir.isValid());
    previousDir = QDir::currentPath();
    QDir::setCurrent(workDir.path());
}

void LayoutItemsTest::cleanupTestCase()
{
    DestroyLayoutLoader();
    QDir::setCurrent(previousDir);
}

QString LayoutItemsTest::Fixture(const QString &name, const QString &description)
{
    const QString path = workDir.filePath(name);
    if (!WriteGds(path, description))
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

void LayoutItemsTest::importLabelsAndReads_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("read");
    // Why a read failed, as the layout library says, after the failure.
    QTest::addColumn<QString>("reason");
    const QString gdsOnly = QStringLiteral("this program reads GDSII stream files (.gds, .gdsii, optionally gzip-compressed)");
    QTest::newRow("gds") << "chip.gds" << "GDSII" << true << QString();
    QTest::newRow("gdsii") << "chip.gdsii" << "GDSII" << true << QString();
    // Neither the label nor the layout library's choice of reader minds case.
    QTest::newRow("GDS in capitals") << "chip.GDS" << "GDSII" << true << QString();
    QTest::newRow("compressed name") << "chip.gds.gz" << "GDSII" << true << QString();
    QTest::newRow("msk") << "chip.msk" << "MSK" << false << "'chip.msk' is an MSK file, which is not read; " + gdsOnly;
    QTest::newRow("oas") << "chip.oas" << "???" << false << "'chip.oas' is an OASIS file; " + gdsOnly;
    // The info string is filled in one pass: a name that looks like a
    // placeholder stays as it is.
    QTest::newRow("placeholder-like name") << "chip%1.gds" << "GDSII" << true << QString();
}

void LayoutItemsTest::importLabelsAndReads()
{
    QFETCH(QString, fileName);
    QFETCH(QString, label);
    QFETCH(bool, read);
    QFETCH(QString, reason);

    // The same GDSII stream under each name.
    const QString path = Fixture(fileName);
    const qint64 size = QFileInfo(path).size();
    QVERIFY(size > 0);

    TestCanvas canvas;
    FlowItem_Import *import = DropImport(canvas, QPoint(200, 150), path);
    QVERIFY(import);
    QCOMPARE(import->layoutFilePath, path);
    QCOMPARE(import->layoutFileName, fileName);
    QCOMPARE(import->techFilePath, QString());
    QCOMPARE(import->layoutFileSize, size);
    QCOMPARE(import->textLine1, label);
    QCOMPARE(import->textLine2, fileName);
    QCOMPARE(import->GetInfoString(),
             QStringLiteral("File name: ") + fileName + QStringLiteral("\nFile type: ") + label
                 + QStringLiteral(" (based on extension)\nFile size: ") + QString::number(size));

    canvas.clearLog();
    QCOMPARE(import->ExecuteOrOpenResults(), read);
    QStringList expected{QStringLiteral("'IMPORT-EXECUTE' was called")};
    if (read) {
        expected << ReadLines(path);
        QCOMPARE(Describe(import->layout), QStringLiteral("TOP: L1 L2 | layers 1,2 | top TOP"));
        QCOMPARE(import->outputPorts.first()->layout, import->layout);
        QCOMPARE(import->state, int(EXECUTED));
    } else {
        expected << QStringLiteral("[error] : Failed to read layout from '%1'").arg(path)
                 << QStringLiteral("[error] : ") + reason;
        QCOMPARE(import->state, int(READY));
        QCOMPARE(import->outputPorts.first()->layout, static_cast<Layout *>(nullptr));
    }
    COMPARE_LINES(canvas.lines(), expected);
}

void LayoutItemsTest::importReadsAfreshEachTime()
{
    const QString path = Fixture(QStringLiteral("again.gds"));
    TestCanvas canvas;
    FlowItem_Import *import = DropImport(canvas, QPoint(200, 150), path);
    QVERIFY(import);
    QVERIFY(import->ExecuteOrOpenResults());

    // The file changes between runs; the next run reads what is there now.
    QVERIFY(WriteGds(path, QStringLiteral("TOP: L5")));
    QVERIFY(import->ResetItem());
    QVERIFY(import->ExecuteOrOpenResults());
    QCOMPARE(Describe(import->layout), QStringLiteral("TOP: L5 | layers 5 | top TOP"));

    // A file gone by the time of the run fails the read; the item stays ready.
    QVERIFY(import->ResetItem());
    QVERIFY(QFile::remove(path));
    canvas.clearLog();
    QVERIFY(!import->ExecuteOrOpenResults());
    QCOMPARE(canvas.lines(), (QStringList{QStringLiteral("'IMPORT-EXECUTE' was called"),
                                          QStringLiteral("[error] : Failed to read layout from '%1'").arg(path),
                                          QStringLiteral("[error] : 'again.gds' cannot be opened: No such file or directory")}));
    QCOMPARE(import->state, int(READY));
}

// A run after the file changed on disk reads it again, and runs again what
// is below the Import; an unchanged file is not read again.
void LayoutItemsTest::runReadsAChangedFileAgain()
{
    const QString path = Fixture(QStringLiteral("changing.gds"));
    TestCanvas canvas;
    FlowItem_Import *import = DropImport(canvas, QPoint(200, 150), path);
    QVERIFY(import);
    FlowItem *below = canvas.add(CreateStandardFlowItem(HEAL_ITEM, &canvas.logger), QPointF(200, 300));
    canvas.connect(import->outputPorts.first(), below->inputPorts.first());
    RunFlow(canvas.view->scene, &canvas.logger);
    QCOMPARE(below->state, int(EXECUTED));
    QCOMPARE(Describe(import->layout), QStringLiteral("TOP: L1 L2 | layers 1,2 | top TOP"));

    canvas.clearLog();
    RunFlow(canvas.view->scene, &canvas.logger);
    QCOMPARE(canvas.lines(), QStringList()); // nothing changed: nothing to do

    QVERIFY(WriteGds(path, QStringLiteral("TOP: L5")));
    RunFlow(canvas.view->scene, &canvas.logger);
    const QStringList lines = canvas.lines();
    QVERIFY2(!lines.isEmpty() && lines.first() == QStringLiteral("'%1' changed since it was read: reading it again.").arg(path),
             qPrintable(lines.join('\n')));
    QVERIFY(lines.contains(QStringLiteral("'IMPORT-EXECUTE' was called")));
    QVERIFY(lines.contains(QStringLiteral("'HEAL-EXECUTE' was called")));
    QCOMPARE(Describe(import->layout), QStringLiteral("TOP: L5 | layers 5 | top TOP"));
    QCOMPARE(below->state, int(EXECUTED));
}

void LayoutItemsTest::importWithoutLayoutLibrary()
{
    const QString path = Fixture(QStringLiteral("nolibrary.gds"));
    TestCanvas canvas;
    FlowItem_Import *import = DropImport(canvas, QPoint(200, 150), path);
    QVERIFY(import);
    DestroyLayoutLoader();
    canvas.clearLog();
    const bool executed = import->ExecuteOrOpenResults();
    CreateLayoutLoader(&loaderLogger, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
    QVERIFY(!executed);
    QCOMPARE(canvas.lines(), (QStringList{QStringLiteral("'IMPORT-EXECUTE' was called"),
                                          QStringLiteral("[error] : Failed to read layout from '%1'").arg(path)}));
}

void LayoutItemsTest::importNamesLayersFromTechFile_data()
{
    QTest::addColumn<QString>("techText"); // empty: the file is gone by the run
    QTest::addColumn<QStringList>("names");
    QTest::newRow("names the layers it lists")
        << "layerDefinitions(\n techLayers(\n ( Metal1 1 M1 )\n ( Poly 3 PO )\n )\n)\n"
        << QStringList{"1=Metal1", "2="};
    QTest::newRow("missing at the run") << "" << QStringList{"1=", "2="};
}

void LayoutItemsTest::importNamesLayersFromTechFile()
{
    QFETCH(QString, techText);
    QFETCH(QStringList, names);

    const QString layoutPath = Fixture(QStringLiteral("named.gds"));
    const QString techPath = workDir.filePath(QStringLiteral("named.tf"));
    {
        QFile tech(techPath);
        QVERIFY(tech.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tech.write(techText.toUtf8());
    }
    TestCanvas canvas;
    FlowItem_Import *import = DropImport(canvas, QPoint(200, 150), layoutPath, techPath);
    QVERIFY(import);
    QCOMPARE(import->techFilePath, techPath);
    if (techText.isEmpty())
        QVERIFY(QFile::remove(techPath));

    // Each run reads afresh and names again.
    for (int run = 0; run < 2; ++run) {
        canvas.clearLog();
        QVERIFY(import->ExecuteOrOpenResults());
        QStringList expected = QStringList{QStringLiteral("'IMPORT-EXECUTE' was called")} + ReadLines(layoutPath);
        if (techText.isEmpty())
            expected << QStringLiteral("[error] : Can't open tech file '%1'. Layers will not be mapped.").arg(techPath);
        COMPARE_LINES(canvas.lines(), expected);
        QCOMPARE(LayerNames(import->layout), names);
        QCOMPARE(import->state, int(EXECUTED));
        QVERIFY(import->ResetItem());
    }
}

void LayoutItemsTest::realFileThroughImportAndExtract()
{
    const QString path = QStringLiteral(QUENLO_TESTDATA_GDS_DIR "/klayout-samples-ringo.gds");
    if (!QFileInfo(path).isFile())
        QSKIP("the shared test data is not there");

    TestCanvas canvas;
    FlowItem_Import *import = DropImport(canvas, QPoint(200, 100), path);
    QVERIFY(import);
    QCOMPARE(import->textLine1, QStringLiteral("GDSII"));
    FlowItem *extract = AddStandard(canvas.view->scene, EXTRACT_ITEM, &canvas.logger, QPointF(0, 200));
    Join(import, extract);

    ExtractAnswer answer;
    QStringList kept;
    OnModal([&](QWidget *modal) {
        // The first two layers of the list are kept.
        auto *dialog = qobject_cast<Dlg_Extract *>(modal);
        if (!dialog || !dialog->layersList || dialog->layersList->count() <= 2) {
            static_cast<QDialog *>(modal)->reject(); // checked below: nothing was kept
            return;
        }
        kept = QStringList{dialog->layersList->item(0)->text(), dialog->layersList->item(1)->text()};
        AnswerExtractDialog(modal, kept, true, &answer);
    });
    canvas.clearLog();
    RunFlow(canvas.view->scene, &canvas.logger);
    QCOMPARE(kept.size(), 2);
    QCOMPARE(extract->state, int(EXECUTED));

    const QStringList lines = canvas.lines();
    COMPARE_LINES(lines.mid(0, 3), QStringList{QStringLiteral("'IMPORT-EXECUTE' was called")} + ReadLines(path));
    COMPARE_LINES(lines.mid(3), (QStringList{QStringLiteral("Copying layout for 'EXTRACT' took * ms"),
                                            QStringLiteral("'EXTRACT-EXECUTE' was called")}));

    // Only the two layers are left in the copy, and only geometries on them.
    const Library *reduced = extract->layout->libraries.front();
    QCOMPARE(LayerNumbers(extract->layout), kept);
    int kinds[AREF + 1] = {};
    for (const Element *element : reduced->elements) {
        QVERIFY(!element->geometries.empty());
        for (const Geometry *geometry : element->geometries) {
            ++kinds[geometry->kind];
            if (geometry->kind != SREF && geometry->kind != AREF)
                QVERIFY(kept.contains(QString::number(geometry->layer)));
        }
    }
    QVERIFY(kinds[BOUNDARY] + kinds[PATH] + kinds[BOX] > 0);

    // The Import item's layout is whole: every layer and every geometry.
    auto geometryCount = [](const Library *library) {
        size_t n = 0;
        for (const Element *element : library->elements)
            n += element->geometries.size();
        return n;
    };
    const Library *read = import->layout->libraries.front();
    QCOMPARE(LayerNumbers(import->layout), answer.offered);
    QVERIFY(answer.offered.size() > kept.size());
    QVERIFY(geometryCount(read) > geometryCount(reduced));
}

void LayoutItemsTest::extractReduces_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("result");

    QTest::newRow("layers 1 2 3, only 2 kept")
        << "TOP: L1 L2 L3 >A >B; A: L1 L3; B: L2" << QStringList{"2"} << "TOP: L2 >B; B: L2 | layers 2 | top TOP";
    QTest::newRow("reference to an element on a kept layer")
        << "TOP: >A; A: L1 L2" << QStringList{"1"} << "TOP: >A; A: L1 | layers 1 | top TOP";
    // A holds only a reference, but what it places is kept: the whole
    // hierarchy stays.
    QTest::newRow("three levels, all kept")
        << "TOP: >A; A: >B; B: L1 L2" << QStringList{"1", "2"} << "TOP: >A; A: >B; B: L1 L2 | layers 1,2 | top TOP";
    QTest::newRow("three levels, one layer kept")
        << "TOP: >A L2; A: >B L2; B: L1 L2" << QStringList{"1"} << "TOP: >A; A: >B; B: L1 | layers 1 | top TOP";
    QTest::newRow("placed element removed before")
        << "B: L3; A: L1 >B" << QStringList{"1"} << "A: L1 | layers 1 | top A";
    QTest::newRow("placed element emptied later")
        << "A: L1 >B; B: L3" << QStringList{"1"} << "A: L1 | layers 1 | top A";
    QTest::newRow("negative layer number")
        << "TOP: L-5 L7" << QStringList{"-5"} << "TOP: L-5 | layers -5 | top TOP";
}

void LayoutItemsTest::extractReduces()
{
    QFETCH(QString, input);
    QFETCH(QStringList, ticked);
    QFETCH(QString, result);

    const QString path = Fixture(QStringLiteral("reduce.gds"), input);
    TestCanvas canvas;
    FlowItem_Import *import = DropImport(canvas, QPoint(200, 100), path);
    QVERIFY(import);
    auto *extract = static_cast<FlowItem_Extract *>(
        AddStandard(canvas.view->scene, EXTRACT_ITEM, &canvas.logger, QPointF(0, 200)));
    Join(import, extract);

    ExtractAnswer answer;
    AnswerExtract(ticked, true, &answer);
    RunFlow(canvas.view->scene, &canvas.logger);
    QCOMPARE(extract->state, int(EXECUTED));

    // The file was read as written, and every layer of the copy was
    // offered, in order, none ticked.
    const QString read = Describe(import->layout);
    QCOMPARE(read.section(QStringLiteral(" | "), 0, 0), input);
    QCOMPARE(answer.offered, LayerNumbers(import->layout));
    QCOMPARE(Describe(extract->layout), result);
    QCOMPARE(extract->outputPorts.first()->layout, extract->layout);
    QVector<int> selected;
    for (const QString &label : ticked)
        selected << label.toInt();
    QCOMPARE(extract->settings.selectedLayers, selected);

    // The item above keeps the layout as read.
    QVERIFY(import->layout != extract->layout);
    QCOMPARE(Describe(import->layout), read);
}

void LayoutItemsTest::extractCancelledOrRepeated()
{
    const QString path = Fixture(QStringLiteral("repeat.gds"));
    TestCanvas canvas;
    FlowItem_Import *import = DropImport(canvas, QPoint(200, 100), path);
    QVERIFY(import);
    FlowItem *extract = AddStandard(canvas.view->scene, EXTRACT_ITEM, &canvas.logger, QPointF(0, 200));
    Join(import, extract);

    ExtractAnswer first;
    AnswerExtract({"2"}, true, &first);
    RunFlow(canvas.view->scene, &canvas.logger);
    QCOMPARE(Describe(extract->layout), QStringLiteral("TOP: L2 | layers 2 | top TOP"));

    // The next execution starts from a fresh copy and offers every layer
    // unticked again; cancelling leaves that copy whole and the item ready.
    ResetFlow(canvas.view->scene);
    ExtractAnswer second;
    AnswerExtract({"1"}, false, &second);
    canvas.clearLog();
    RunFlow(canvas.view->scene, &canvas.logger);
    QCOMPARE(second.offered, (QStringList{"1", "2"}));
    QCOMPARE(extract->state, int(READY));
    QCOMPARE(Describe(extract->layout), QStringLiteral("TOP: L1 L2 | layers 1,2 | top TOP"));
    QCOMPARE(extract->outputPorts.first()->layout, static_cast<Layout *>(nullptr));
    COMPARE_LINES(canvas.lines().mid(3), (QStringList{QStringLiteral("Copying layout for 'EXTRACT' took * ms"),
                                                     QStringLiteral("'EXTRACT-EXECUTE' was called"),
                                                     QStringLiteral("[error] : Flow run aborted.")}));
}

// "Use this choice for the next runs" stores the ticked layers; the next
// run keeps them without a dialog, and a stored choice that keeps nothing of
// the input fails the run naming the choice and the input's layers.
void LayoutItemsTest::extractUsesItsStoredChoiceWithoutAsking()
{
    const QString path = Fixture(QStringLiteral("stored.gds"), QStringLiteral("TOP: L1 L2 L3"));
    TestCanvas canvas;
    FlowItem_Import *import = DropImport(canvas, QPoint(200, 100), path);
    QVERIFY(import);
    auto *extract = static_cast<FlowItem_Extract *>(
        AddStandard(canvas.view->scene, EXTRACT_ITEM, &canvas.logger, QPointF(0, 200)));
    Join(import, extract);

    OnModal([](QWidget *modal) {
        auto *dialog = qobject_cast<Dlg_Extract *>(modal);
        AnswerExtractDialog(modal, {"1", "3"}, true, nullptr, [dialog] {
            QVERIFY(dialog && dialog->keepChoiceBox && !dialog->keepChoiceBox->isChecked());
            dialog->keepChoiceBox->setChecked(true);
        });
    });
    RunFlow(canvas.view->scene, &canvas.logger);
    QCOMPARE(extract->state, int(EXECUTED));
    QCOMPARE(extract->keptLayers, QStringLiteral("1,3"));
    QVERIFY(canvas.lines().contains(QStringLiteral("'EXTRACT' keeps the layers 1,3 in the next runs.")));

    QVERIFY(import->ResetItem());
    canvas.clearLog();
    RunFlow(canvas.view->scene, &canvas.logger); // a dialog would hang here: none is answered
    QCOMPARE(extract->state, int(EXECUTED));
    QCOMPARE(Describe(extract->layout), QStringLiteral("TOP: L1 L3 | layers 1,3 | top TOP"));
    QVERIFY(canvas.lines().contains(QStringLiteral("'EXTRACT' kept the layers 1,3.")));

    extract->keptLayers = QStringLiteral("7/0,8");
    QVERIFY(import->ResetItem());
    canvas.clearLog();
    RunFlow(canvas.view->scene, &canvas.logger);
    QCOMPARE(extract->state, int(READY));
    QVERIFY2(canvas.lines().contains(QStringLiteral(
                 "[error] : 'EXTRACT': the stored choice '7/0,8' keeps none of the input's layers (1/0,2/0,3/0)")),
             qPrintable(canvas.lines().join('\n')));
}

void LayoutItemsTest::extractWithoutInput()
{
    // Execute itself refuses what the executor normally refuses before it.
    TestCanvas canvas;
    FlowItem *extract = AddStandard(canvas.view->scene, EXTRACT_ITEM, &canvas.logger, QPointF(0, 200));
    QVERIFY(!extract->Execute());
    ScriptedItem *source = canvas.add(NewSource(QStringLiteral("SOURCE"), &canvas.logger), QPointF(0, 0));
    Join(source, extract);
    QVERIFY(!extract->Execute());
    QCOMPARE(canvas.lines(), (QStringList{QStringLiteral("'EXTRACT-EXECUTE' was called"),
                                          QStringLiteral("'EXTRACT-EXECUTE': input is not connected!"),
                                          QStringLiteral("'EXTRACT-EXECUTE' was called"),
                                          QStringLiteral("'EXTRACT-EXECUTE': input layout is nullptr")}));
}

void LayoutItemsTest::mapThroughTheFlow_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("names");
    // Names are written as UTF-8; a cleared cell gives an empty name.
    QTest::newRow("OK") << true << QStringList{"1=M\u00e9tal 1", "2="};
    QTest::newRow("Cancel") << false << QStringList{"1=Metal1", "2=Poly"};
}

void LayoutItemsTest::mapThroughTheFlow()
{
    QFETCH(bool, ok);
    QFETCH(QStringList, names);

    const QString layoutPath = Fixture(QStringLiteral("map.gds"));
    const QString techPath = workDir.filePath(QStringLiteral("map.tf"));
    {
        QFile tech(techPath);
        QVERIFY(tech.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tech.write("layerDefinitions(\n techLayers(\n ( Metal1 1 M1 )\n ( Poly 2 PO )\n )\n)\n");
    }
    TestCanvas canvas;
    FlowItem_Import *import = DropImport(canvas, QPoint(200, 100), layoutPath, techPath);
    QVERIFY(import);
    FlowItem *map = AddStandard(canvas.view->scene, MAP_ITEM, &canvas.logger, QPointF(0, 150));
    FlowItem *extract = AddStandard(canvas.view->scene, EXTRACT_ITEM, &canvas.logger, QPointF(0, 300));
    Join(import, map);
    Join(map, extract);

    ExtractAnswer answer;
    std::function<void()> thenExtract;
    if (ok)
        thenExtract = [&answer] { AnswerExtract({"1", "2"}, true, &answer); };
    AnswerMap({QStringLiteral("M\u00e9tal 1"), QString()}, ok, thenExtract);
    canvas.clearLog();
    RunFlow(canvas.view->scene, &canvas.logger);

    QCOMPARE(LayerNames(import->layout), names);
    QCOMPARE(import->layout->libraries.front()->layers[0].name,
             std::string(ok ? "M\xc3\xa9tal 1" : "Metal1"));
    QCOMPARE(map->layout, import->layout);
    if (ok) {
        QCOMPARE(map->state, int(EXECUTED));
        QCOMPARE(extract->inputPorts.first()->layout, import->layout);
        QCOMPARE(extract->state, int(EXECUTED));
        QCOMPARE(LayerNames(extract->layout), names);
        QVERIFY(extract->layout != import->layout);
    } else {
        // The run stops at Map; nothing reaches Extract.
        QCOMPARE(map->state, int(READY));
        QCOMPARE(extract->state, int(READY));
        QCOMPARE(extract->layout, static_cast<Layout *>(nullptr));
        QCOMPARE(answer.offered, QStringList());
        QCOMPARE(canvas.lines().mid(3), (QStringList{QStringLiteral("'MAP-EXECUTE' was called"),
                                                     QStringLiteral("[error] : Flow run aborted.")}));
    }
}

namespace {

// Collects the regions painted on a widget while armed.
class PaintRecorder : public QObject {
public:
    bool armed = false;
    QRegion painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (armed && event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The canvas was painted while the Import dialog was open, before the item
// knew its file: once the drop is done, the item is painted again. A name
// longer than the item is shown elided, the whole path in the tool tip.
void LayoutItemsTest::importItemShowsItsFileOnceDropped()
{
    const QString path =
        Fixture(QStringLiteral("a-layout-file-whose-name-is-far-longer-than-the-item-on-the-canvas-is-wide.gds"));
    TestCanvas canvas;
    PaintRecorder recorder;
    canvas.view->viewport()->installEventFilter(&recorder);
    FlowItem_Import *import = DropImport(canvas, QPoint(300, 200), path);
    QVERIFY(import);
    recorder.armed = true;
    const QRect onView = canvas.view->mapFromScene(import->sceneBoundingRect()).boundingRect().adjusted(1, 1, -1, -1);
    QTRY_VERIFY2(recorder.painted.contains(onView), "the item was not painted again after its drop");
    QCOMPARE(import->textLine2, QFileInfo(path).fileName());
    QCOMPARE(import->toolTip(), path);
}

void LayoutItemsTest::extractKeepsEveryPlacedShapeOfRealFiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("choice"); // "all", "first", "alternate" or a layer number
    const QStringList files = RealFiles();
    if (files.isEmpty())
        QSKIP("the shared test data is not there");
    for (const QString &file : files)
        for (const char *choice : {"all", "first", "alternate"})
            QTest::addRow("%s, %s", qPrintable(file), choice) << file << QString::fromLatin1(choice);
    // Cases where keeping one layer used to lose most of its placed shapes.
    if (files.contains(QStringLiteral("klayout-algo-net_proc_au3.gds")))
        QTest::newRow("net_proc_au3, layer 1000") << QStringLiteral("klayout-algo-net_proc_au3.gds") << "1000";
    if (files.contains(QStringLiteral("klayout-gds-t9.gds")))
        QTest::newRow("t9, layer 2") << QStringLiteral("klayout-gds-t9.gds") << "2";
}

// Keeping layers never drops what lies on them: the placed shapes on the
// kept layers, each where it is placed, are the same before and after.
void LayoutItemsTest::extractKeepsEveryPlacedShapeOfRealFiles()
{
    QFETCH(QString, fileName);
    QFETCH(QString, choice);
    LayoutPointer layout = ReadRealFile(fileName);
    QVERIFY2(!layout->libraries.empty(), "the file was not read");
    const std::vector<Layer> &layers = layout->libraries.front()->layers;
    QVector<int> kept;
    for (size_t i = 0; i < layers.size(); ++i)
        if (choice == QLatin1String("all") || (choice == QLatin1String("first") && i == 0)
            || (choice == QLatin1String("alternate") && i % 2 == 0) || choice == QString::number(layers[i].number))
            kept << layers[i].number;
    const std::unordered_set<int> keptSet(kept.begin(), kept.end());

    const PlacedShapes before = CountPlacedShapes(*layout, keptSet);
    if (!before.complete)
        QSKIP("the file places too many shapes to count");
    ReduceLayoutToLayers(layout.get(), kept);
    const PlacedShapes after = CountPlacedShapes(*layout, keptSet);

    QVERIFY2(after == before, qPrintable(QStringLiteral("%1 placed shapes on the kept layers before, %2 after")
                                             .arg(QString::number(before.total), QString::number(after.total))));
}

void LayoutItemsTest::viewerFramesRealFilesWhole_data()
{
    QTest::addColumn<QString>("fileName");
    const QStringList files = RealFiles();
    if (files.isEmpty())
        QSKIP("the shared test data is not there");
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << file;
}

// The viewer frames the library's box together with everything it draws,
// every reference and array placed with its whole transform: a top cell
// built from placements (ringo's inverters, t11's cell of references alone)
// is shown whole. Where the drawing lies inside the box,
// as in every flat file, the fit is the box's, so the picture is as before.
void LayoutItemsTest::viewerFramesRealFilesWhole()
{
    QFETCH(QString, fileName);
    LayoutPointer layout = ReadRealFile(fileName);
    QVERIFY2(!layout->libraries.empty(), "the file was not read");
    const Library &library = *layout->libraries.front();

    // What the viewer draws, placed with each reference's whole transform:
    // boundaries and paths, a rectangle as its four corners.
    Box64 framed;
    framed.Add(library.minX, library.minY);
    framed.Add(library.maxX, library.maxY);
    for (const Element *element : library.elements) {
        if (element->isReferenced)
            continue;
        placed::ForEachPlacedGeometry(*element, placed::Transform(),
                                      [&](const Geometry &geometry, const placed::Transform &transform) {
            std::vector<Point> points = geometry.points;
            if ((geometry.kind != BOUNDARY && geometry.kind != PATH) || points.size() < 2)
                return;
            if (geometry.kind == BOUNDARY && points.size() == 5)
                points = {points[0], {points[2].x, points[0].y}, points[2], {points[0].x, points[2].y}};
            for (const Point &point : points) {
                double x = 0, y = 0;
                transform.Apply(point, x, y);
                framed.Add(static_cast<int64_t>(std::floor(x)), static_cast<int64_t>(std::floor(y)));
                framed.Add(static_cast<int64_t>(std::ceil(x)), static_cast<int64_t>(std::ceil(y)));
            }
        });
    }
    const int64_t int32Min = std::numeric_limits<int32_t>::min();
    const int64_t int32Max = std::numeric_limits<int32_t>::max();
    QVERIFY(framed.minX >= int32Min && framed.maxX <= int32Max && framed.minY >= int32Min && framed.maxY <= int32Max);

    const int w = 400;
    const int h = 300;
    QImage image(w, h, QImage::Format_RGB32);
    LayoutViewFit fit;
    {
        QPainter painter(&image);
        QVERIFY(PaintLayout(painter, layout.get(), w, h, &fit));
    }
    const int64_t W = framed.maxX - framed.minX + 1;
    const int64_t H = framed.maxY - framed.minY + 1;
    const double scale = std::min(static_cast<double>(w - 10) / W, static_cast<double>(h - 10) / H);
    QCOMPARE(int64_t(fit.minX), framed.minX);
    QCOMPARE(int64_t(fit.minY), framed.minY);
    QCOMPARE(fit.scale, scale);
    QCOMPARE(fit.offsetX, static_cast<int>(static_cast<double>(w / 2) - W * scale * 0.5));
    const bool insideBox = framed.minX == library.minX && framed.minY == library.minY && framed.maxX == library.maxX
                           && framed.maxY == library.maxY;
    qInfo("%s: drawing %s its box", qPrintable(fileName), insideBox ? "inside" : "beyond");

    // Everything drawn lies inside the widget (5 pixels from its top and
    // bottom, from x = 5 to its right edge: the fit puts the drawing 5
    // pixels right of the centre) and spans the fitted side.
    QRect ink;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                ink |= QRect(x, y, 1, 1);
    QVERIFY2(QRect(5, 5, w - 5, h - 9).contains(ink),
             qPrintable(QStringLiteral("drawn from (%1, %2) to (%3, %4)")
                            .arg(QString::number(ink.left()), QString::number(ink.top()),
                                 QString::number(ink.right()), QString::number(ink.bottom()))));
    QVERIFY2(ink.width() >= w - 14 || ink.height() >= h - 14,
             qPrintable(QStringLiteral("drawn %1 by %2 pixels")
                            .arg(QString::number(ink.width()), QString::number(ink.height()))));
}

void LayoutItemsTest::viewerNeverShowsAReleasedLayout()
{
    const QString path = Fixture(QStringLiteral("view.gds"), QStringLiteral("TOP: L1 L2 >A; A: L1"));
    // The window stays hidden, so that the viewer gets no OpenGL surface: the
    // Mesa driver leaves allocations behind under LeakSanitizer, and what is
    // tested here is what the viewer reads, not what the surface shows.
    Logger logger;
    auto *window = new MainWindow(&logger);
    LayoutViewer *viewer = window->layoutViewer;
    QDockWidget *dock = window->layoutViewerDock;
    QGraphicsScene *scene = window->flowWidget->scene;

    auto *import = static_cast<FlowItem_Import *>(AddStandard(scene, IMPORT_ITEM, &logger, QPointF(0, 0)));
    import->layoutFilePath = path;
    FlowItem *extract = AddStandard(scene, EXTRACT_ITEM, &logger, QPointF(0, 150));
    Join(import, extract);
    // After each step the viewer's layout is painted as the viewer paints
    // it: under the address sanitizer, a paint that still reaches a released
    // layout stops the test.
    auto paint = [viewer] {
        QImage image(400, 300, QImage::Format_RGB32);
        QPainter painter(&image);
        PaintLayout(painter, viewer->layout, image.width(), image.height());
    };

    AnswerExtract({"1"}, true, nullptr);
    window->runAction->trigger();
    QCOMPARE(extract->state, int(EXECUTED));
    QVERIFY(dock->isHidden());

    // The view button of an executed item shows its layout.
    QVERIFY(extract->ExecuteOrOpenResults());
    QVERIFY(!dock->isHidden());
    QCOMPARE(viewer->layout, extract->layout);
    paint();

    // Reset hides the viewer and empties it.
    window->resetAction->trigger();
    QVERIFY(dock->isHidden());
    QCOMPARE(viewer->layout, static_cast<Layout *>(nullptr));
    paint();

    // Running an item again replaces the layout on show: the viewer lets go.
    AnswerExtract({"1"}, true, nullptr);
    window->runAction->trigger();
    QVERIFY(import->ExecuteOrOpenResults());
    QCOMPARE(viewer->layout, import->layout);
    QVERIFY(import->ResetItem());
    QVERIFY(import->ExecuteOrOpenResults());
    QCOMPARE(viewer->layout, static_cast<Layout *>(nullptr));
    paint();

    // The same for the copy of Extract, reset by the cascade above.
    AnswerExtract({"1"}, true, nullptr);
    QVERIFY(extract->ExecuteOrOpenResults());
    QVERIFY(extract->ExecuteOrOpenResults());
    QCOMPARE(viewer->layout, extract->layout);
    QVERIFY(extract->ResetItem());
    AnswerExtract({"2"}, true, nullptr);
    QVERIFY(extract->ExecuteOrOpenResults());
    QCOMPARE(viewer->layout, static_cast<Layout *>(nullptr));
    paint();
    QVERIFY(extract->ExecuteOrOpenResults());
    QCOMPARE(viewer->layout, extract->layout);
    QCOMPARE(Describe(extract->layout), QStringLiteral("TOP: L2 | layers 2 | top TOP"));
    paint();

    // Deleting an item whose layout is not on show leaves the viewer alone;
    // deleting the one whose layout is on show empties it.
    delete import;
    QCOMPARE(viewer->layout, extract->layout);
    paint();
    delete extract;
    QCOMPARE(viewer->layout, static_cast<Layout *>(nullptr));
    paint();

    delete window;
}

QTEST_MAIN(LayoutItemsTest)
#include "tst_LayoutItems.moc"
