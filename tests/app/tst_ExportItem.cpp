// The Export item writing its input layout: the output file chosen with the
// gear button, a real flow Import -> Extract -> Export whose file is read
// back, and every way the write can fail, with the real layout library of
// the build folder (and one without a writer).

#include "AppTestSupport.h"
#include "FlowCanvasTestSupport.h"
#include "GdsWriter.h"
#include "LayoutItemDialogAnswers.h"

#include "FlowItem_Export.h"
#include "FlowItem_Import.h"
#include "FlowRun.h"
#include "LayoutLoader.h"
#include "StandardFlowItems.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>

#include <fstream>
#include <set>

namespace {

// What a save dialog showed before it was answered.
struct SaveDialogSeen {
    bool shown = false;
    QString caption;
    QStringList filters;
    bool parentless = false;
    bool savesFiles = false;
};

// Answers the next file dialog: types `name` into its name field and
// accepts, or cancels when `name` is empty.
void AnswerSaveDialog(const QString &name, SaveDialogSeen *seen = nullptr)
{
    const auto ready = [](QWidget *window) {
        auto *files = qobject_cast<QFileDialog *>(window);
        return files && QApplication::activeModalWidget() == files
               && files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    };
    new WindowAnswer(ready, [=](QWidget *window) {
        auto *files = static_cast<QFileDialog *>(window);
        if (seen) {
            seen->shown = true;
            seen->caption = files->windowTitle();
            seen->filters = files->nameFilters();
            seen->parentless = files->parentWidget() == nullptr;
            seen->savesFiles = files->acceptMode() == QFileDialog::AcceptSave;
        }
        if (name.isEmpty()) {
            files->reject();
        } else {
            files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(name);
            static_cast<QDialog *>(files)->accept(); // QFileDialog's own, which takes the typed name
        }
    });
}

// Compares log lines; a "*" in an expected line stands for digits.
bool LinesMatch(const QStringList &actual, const QStringList &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (int i = 0; i < actual.size(); ++i) {
        const QString pattern =
            QRegularExpression::escape(expected[i]).replace(QStringLiteral("\\*"), QStringLiteral("\\d+"));
        if (!QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(actual[i]).hasMatch())
            return false;
    }
    return true;
}

#define COMPARE_LINES(actual, expected)                                                                      \
    QVERIFY2(LinesMatch(actual, expected),                                                                    \
             qPrintable(QStringLiteral("log:\n  %1\nexpected:\n  %2")                                         \
                            .arg((actual).join(QStringLiteral("\n  ")), (expected).join(QStringLiteral("\n  ")))))

bool WriteFile(const QString &path, const gdsw::GdsWriter &gds)
{
    std::ofstream out(QFile::encodeName(path).constData(), std::ios::binary);
    out.write(reinterpret_cast<const char *>(gds.Data().data()), static_cast<std::streamsize>(gds.Size()));
    return out.good();
}

// A layout read back from a file through the loader; released with the
// object.
struct ReadBack {
    explicit ReadBack(const QString &path)
    {
        layoutLoader->CreateLayoutFromFile(path, layout);
        read = layout->fileName == path.toStdWString();
    }
    ~ReadBack() { DeleteLayout(layout); }
    ReadBack(const ReadBack &) = delete;
    ReadBack &operator=(const ReadBack &) = delete;
    Layout *layout = new Layout;
    bool read = false;
};

// Per element: its name and the kind and layer of each geometry, the
// library's layer numbers, and its name and units: what Extract leaves and
// Export must write.
QString Content(const Layout *layout)
{
    QStringList parts;
    for (const Library *library : layout->libraries) {
        parts << QStringLiteral("library %1 %2 %3")
                     .arg(QString::fromStdString(library->name))
                     .arg(library->dbUnitInUserUnits)
                     .arg(library->dbUnitInMeters);
        for (const Element *element : library->elements) {
            QStringList geometries;
            for (const Geometry *geometry : element->geometries)
                geometries << QStringLiteral("%1@%2:%3")
                                  .arg(geometry->kind)
                                  .arg(geometry->layer)
                                  .arg(geometry->points.size());
            parts << QString::fromStdString(element->name) + QStringLiteral(": ") + geometries.join(QLatin1Char(' '));
        }
        QStringList layers;
        for (const Layer &layer : library->layers)
            layers << QString::number(layer.number);
        parts << QStringLiteral("layers ") + layers.join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char('\n'));
}

} // namespace

class ExportItemTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void gearChoosesTheOutputFile();
    void importExtractExportWritesTheKeptLayers();
    void failuresAbortTheRun_data();
    void failuresAbortTheRun();
    void libraryWithoutWriter();

private:
    QString Fixture();

    Logger loaderLogger;
    QTemporaryDir workDir;
    QString previousDir;
};

void ExportItemTest::initTestCase()
{
    RegisterTestResources();
    CreateLayoutLoader(&loaderLogger, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
    QVERIFY(layoutLoader);
    QVERIFY2(layoutLoader->library.isLoaded(), qPrintable(layoutLoader->library.errorString()));
    QVERIFY(workDir.isValid());
    previousDir = QDir::currentPath();
    QDir::setCurrent(workDir.path());
}

void ExportItemTest::cleanupTestCase()
{
    DestroyLayoutLoader();
    QDir::setCurrent(previousDir);
}

// One library "LIB": TOP holds rectangles on layers 1 and 2.
QString ExportItemTest::Fixture()
{
    gdsw::GdsWriter gds;
    gds.Header().BeginLibrary("LIB").BeginStructure("TOP").Rect(1, 0, 0, 10, 10).Rect(2, 20, 0, 30, 10);
    gds.EndStructure().EndLibrary();
    const QString path = workDir.filePath(QStringLiteral("fixture.gds"));
    if (!WriteFile(path, gds))
        qWarning("cannot write the fixture");
    return path;
}

void ExportItemTest::gearChoosesTheOutputFile()
{
    TestCanvas canvas;
    QVERIFY(canvas.dropRecord(EXPORT_ITEM, 0, QPoint(300, 200)));
    auto *exportItem = static_cast<FlowItem_Export *>(canvas.flowItems().first());
    QCOMPARE(exportItem->outputFileName(), QString());
    QCOMPARE(exportItem->textLine2, QString());
    const QPoint gear = canvas.viewPos(exportItem->scenePos() + QPointF(60, 3));
    canvas.clearLog();

    // A name without extension gets ".gds", so Import can read the file.
    SaveDialogSeen seen;
    AnswerSaveDialog(workDir.filePath(QStringLiteral("chosen")), &seen);
    QTest::mouseClick(canvas.view->viewport(), Qt::LeftButton, Qt::NoModifier, gear);
    QVERIFY(seen.shown);
    QCOMPARE(seen.caption, QStringLiteral("Export Layout File"));
    QCOMPARE(seen.filters, QStringList{QStringLiteral("GDSII files (*.gds *.gdsii)")});
    QVERIFY(seen.parentless);
    QVERIFY(seen.savesFiles);
    const QString chosen = workDir.filePath(QStringLiteral("chosen.gds"));
    QCOMPARE(exportItem->outputFileName(), chosen);
    // Shown as Import shows its input file.
    QCOMPARE(exportItem->textLine1, QStringLiteral("GDSII"));
    QCOMPARE(exportItem->textLine2, QStringLiteral("chosen.gds"));
    QCOMPARE(exportItem->GetInfoString(), QStringLiteral("Export info string\nOutput file: ") + chosen);

    // Cancelling keeps the file; a .gdsii name stays as it is.
    AnswerSaveDialog(QString());
    QTest::mouseClick(canvas.view->viewport(), Qt::LeftButton, Qt::NoModifier, gear);
    QCOMPARE(exportItem->outputFileName(), chosen);
    AnswerSaveDialog(workDir.filePath(QStringLiteral("other.gdsii")));
    QTest::mouseClick(canvas.view->viewport(), Qt::LeftButton, Qt::NoModifier, gear);
    QCOMPARE(exportItem->outputFileName(), workDir.filePath(QStringLiteral("other.gdsii")));
    const QString properties = QStringLiteral("'EXPORT-PROPERTIES' was called");
    QCOMPARE(canvas.lines(), (QStringList{properties, properties, properties}));
    // Choosing writes nothing.
    QVERIFY(!QFile::exists(chosen));
}

// The flow a user builds to keep two layers of a real file: dropped from
// the palette, joined with the mouse, the output chosen with the gear, run.
void ExportItemTest::importExtractExportWritesTheKeptLayers()
{
    const QString path = QStringLiteral(QUENLO_TESTDATA_GDS_DIR "/klayout-samples-ringo.gds");
    if (!QFileInfo(path).isFile())
        QSKIP("the shared test data is not there");
    QTemporaryDir outDir;
    QVERIFY(outDir.isValid());
    const QString output = outDir.filePath(QStringLiteral("kept.gds"));

    TestCanvas canvas;
    AnswerImport(path);
    QVERIFY(canvas.dropRecord(IMPORT_ITEM, 0, QPoint(300, 80)));
    QVERIFY(canvas.dropRecord(EXTRACT_ITEM, 0, QPoint(300, 230)));
    QVERIFY(canvas.dropRecord(EXPORT_ITEM, 0, QPoint(300, 380)));
    FlowItem *import = nullptr, *extract = nullptr;
    FlowItem_Export *exportItem = nullptr;
    for (FlowItem *item : canvas.flowItems()) {
        if (item->itemType == IMPORT_ITEM)
            import = item;
        else if (item->itemType == EXTRACT_ITEM)
            extract = item;
        else if (item->itemType == EXPORT_ITEM)
            exportItem = static_cast<FlowItem_Export *>(item);
    }
    QVERIFY(import && extract && exportItem);
    canvas.connect(import->outputPorts.first(), extract->inputPorts.first());
    canvas.connect(extract->outputPorts.first(), exportItem->inputPorts.first());
    QCOMPARE(canvas.connectionCount(), 2);
    AnswerSaveDialog(output);
    QTest::mouseClick(canvas.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      canvas.viewPos(exportItem->scenePos() + QPointF(60, 3)));
    QCOMPARE(exportItem->outputFileName(), output);

    QStringList kept;
    OnModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<Dlg_Extract *>(modal);
        if (!dialog || !dialog->layersList || dialog->layersList->count() <= 2) {
            static_cast<QDialog *>(modal)->reject(); // checked below: nothing was kept
            return;
        }
        kept = QStringList{dialog->layersList->item(0)->text(), dialog->layersList->item(2)->text()};
        AnswerExtractDialog(modal, kept, true, nullptr);
    });
    canvas.clearLog();
    RunFlow(canvas.view->scene, &canvas.logger);
    QCOMPARE(kept.size(), 2);
    QCOMPARE(exportItem->state, int(EXECUTED));
    const QStringList lines = canvas.lines();
    QVERIFY(lines.size() >= 2);
    COMPARE_LINES(lines.mid(lines.size() - 2),
                  (QStringList{QStringLiteral("'EXPORT-EXECUTE' was called"),
                               QStringLiteral("Layout written to '%1' in * ms.").arg(output)}));

    // The file holds exactly what Extract kept: the two layers, every
    // element, every geometry on them.
    ReadBack written(output);
    QVERIFY(written.read);
    QCOMPARE(written.layout->libraries.size(), size_t(1));
    QStringList layers;
    for (const Layer &layer : written.layout->libraries[0]->layers)
        layers << QString::number(layer.number);
    QCOMPARE(layers, kept);
    QCOMPARE(Content(written.layout), Content(extract->layout));
    QVERIFY(Content(written.layout) != Content(import->layout));
    // Only the file itself: no temporary file is left beside it.
    QCOMPARE(QDir(outDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.gds")});
}

void ExportItemTest::failuresAbortTheRun_data()
{
    QTest::addColumn<QString>("target");  // relative to the work folder
    QTest::addColumn<int>("input");       // 0 not connected, 1 an empty layout, 2 a layout
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("not connected") << "a.gds" << 0
                                   << QStringList{"Flow item 'EXPORT' has no layout at its input: nothing to write"};
    QTest::newRow("empty layout") << "b.gds" << 1
                                  << QStringList{"Flow item 'EXPORT' has an empty layout at its input: nothing to write"};
    QTest::newRow("target is a folder") << "folder.gds" << 2 << QStringList{"Failed to write layout to '%1'"};
    QTest::newRow("folder of the target missing") << "missing/c.gds" << 2
                                                  << QStringList{"Failed to write layout to '%1'"};
}

// The item reports the failure, stays ready, and the run stops there.
void ExportItemTest::failuresAbortTheRun()
{
    QFETCH(QString, target);
    QFETCH(int, input);
    QFETCH(QStringList, errors);
    QDir(workDir.path()).mkpath(QStringLiteral("folder.gds"));
    const QString output = workDir.filePath(target);

    TestCanvas canvas;
    FlowItem *source = nullptr;
    if (input == 2) {
        AnswerImport(Fixture());
        QVERIFY(canvas.dropRecord(IMPORT_ITEM, 0, QPoint(300, 80)));
        source = canvas.flowItems().first();
    } else if (input == 1) {
        // A source that hands on a layout without libraries.
        auto *empty = new ScriptedItem(IMPORT_ITEM, QStringLiteral("SOURCE"), &canvas.logger, NEW);
        empty->AddOutputPort();
        source = canvas.add(empty, QPointF(0, 0));
    }
    auto *exportItem = static_cast<FlowItem_Export *>(
        canvas.add(CreateStandardFlowItem(EXPORT_ITEM, &canvas.logger), QPointF(0, 200)));
    if (source)
        canvas.connect(source->outputPorts.first(), exportItem->inputPorts.first());
    exportItem->setOutputFileName(output);
    canvas.clearLog();

    if (input == 0)
        QVERIFY(!exportItem->ExecuteOrOpenResults());
    else
        RunFlow(canvas.view->scene, &canvas.logger);
    QStringList expected{QStringLiteral("'EXPORT-EXECUTE' was called")};
    for (const QString &error : errors)
        expected << QStringLiteral("[error] : ") + QString(error).replace(QStringLiteral("%1"), output);
    if (input != 0)
        expected << QStringLiteral("[error] : Flow run aborted.");
    const QStringList lines = canvas.lines();
    QVERIFY2(lines.mid(lines.size() - expected.size()) == expected, qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(exportItem->state, int(READY));
    QVERIFY(!QFileInfo(output).isFile());
}

// A layout library of the five exports only: the program starts without a
// word; Export without a file behaves as ever, with one it says that
// writing is not available.
void ExportItemTest::libraryWithoutWriter()
{
    DestroyLayoutLoader();
    {
        // One logger for all, as in the program.
        TestCanvas canvas;
        CreateLayoutLoader(&canvas.logger, QStringLiteral(QUENLO_INCOMPLETE_LIBRARIES_DIR "/without_WriteLayoutToFile"));
        QVERIFY(layoutLoader->library.isLoaded());
        QCOMPARE(canvas.lines(), QStringList());

        auto *source = canvas.add(NewSource(QStringLiteral("SOURCE"), &canvas.logger), QPointF(0, 0));
        auto *exportItem = static_cast<FlowItem_Export *>(
            canvas.add(CreateStandardFlowItem(EXPORT_ITEM, &canvas.logger), QPointF(0, 200)));
        canvas.connect(source->outputPorts.first(), exportItem->inputPorts.first());
        RunFlow(canvas.view->scene, &canvas.logger);
        QCOMPARE(exportItem->state, int(EXECUTED));
        const QStringList ran = canvas.lines();
        QCOMPARE(ran.mid(ran.size() - 2), (QStringList{QStringLiteral("'EXPORT-EXECUTE' was called"),
                                                     QStringLiteral("[warning] : 'EXPORT' wrote nothing: it has no "
                                                                    "output file. Choose one with its settings (gear) "
                                                                    "button.")}));

        ResetFlow(canvas.view->scene);
        const QString output = workDir.filePath(QStringLiteral("unavailable.gds"));
        exportItem->setOutputFileName(output);
        canvas.clearLog();
        RunFlow(canvas.view->scene, &canvas.logger);
        const QStringList lines = canvas.lines();
        const QStringList expected{
            QStringLiteral("'EXPORT-EXECUTE' was called"),
            QStringLiteral("[error] : Writing layouts is not available: library 'libQuenlo_DLL_Layout.so' has no "
                           "function to write layout."),
            QStringLiteral("[error] : Failed to write layout to '%1'").arg(output),
            QStringLiteral("[error] : Flow run aborted.")};
        QVERIFY2(lines.mid(lines.size() - expected.size()) == expected, qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(!QFile::exists(output));
        DestroyLayoutLoader();
    }
    CreateLayoutLoader(&loaderLogger, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
}

QTEST_MAIN(ExportItemTest)
#include "tst_ExportItem.moc"
