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
#include "LayoutViewer.h"
#include "MainWindow.h"
#include "StandardFlowItems.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include <fstream>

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

void Join(FlowItem *from, FlowItem *to)
{
    auto *connection = new FlowItemConnection;
    from->scene()->addItem(connection);
    connection->sourcePort = from->outputPorts.first();
    connection->destPort = to->inputPorts.first();
    connection->sourcePort->connections << connection;
    connection->destPort->connections << connection;
    connection->destPort->layout = connection->sourcePort->layout;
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
    void importWithoutLayoutLibrary();
    void importNamesLayersFromTechFile_data();
    void importNamesLayersFromTechFile();
    void realFileThroughImportAndExtract();

    void extractReduces_data();
    void extractReduces();
    void extractCancelledOrRepeated();
    void extractWithoutInput();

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
    QTest::newRow("gds") << "chip.gds" << "GDSII" << true;
    QTest::newRow("gdsii") << "chip.gdsii" << "GDSII" << true;
    // The label ignores case, the layout library's choice of reader does not.
    QTest::newRow("GDS in capitals") << "chip.GDS" << "GDSII" << false;
    QTest::newRow("msk") << "chip.msk" << "MSK" << false;
    QTest::newRow("oas") << "chip.oas" << "???" << false;
    // The info string is filled in one pass: a name that looks like a
    // placeholder stays as it is.
    QTest::newRow("placeholder-like name") << "chip%1.gds" << "GDSII" << true;
}

void LayoutItemsTest::importLabelsAndReads()
{
    QFETCH(QString, fileName);
    QFETCH(QString, label);
    QFETCH(bool, read);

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
        expected << QStringLiteral("[error] : Failed to read layout from '%1'").arg(path);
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
                                          QStringLiteral("[error] : Failed to read layout from '%1'").arg(path)}));
    QCOMPARE(import->state, int(READY));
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
        AnswerExtract(kept, true, &answer);
    }, 60000);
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
    // A holds nothing on a layer of its own, so the reference to it goes and
    // TOP goes empty; A, no longer placed, becomes top-level.
    QTest::newRow("three levels, all kept")
        << "TOP: >A; A: >B; B: L1 L2" << QStringList{"1", "2"} << "A: >B; B: L1 L2 | layers 1,2 | top A";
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
