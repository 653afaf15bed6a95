// Item settings kept in the flow: set with the gear or a double-click,
// shown in the item info, stored in the flow file and applied at Run without
// a dialog; Import's layers mask and boxes option; file dialogs that start
// in the folder last used.

#include "FlowDocumentTestSupport.h"

#include "ConsoleWidget.h"
#include "Dlg_Boolean.h"
#include "Dlg_Import.h"
#include "Dlg_LayerChoice.h"
#include "Dlg_MapTable.h"
#include "Dlg_Size.h"
#include "FlowItemDragRecord.h"
#include "FlowItem_Boolean.h"
#include "FlowItem_Export.h"
#include "FlowItem_Extract.h"
#include "FlowItem_Import.h"
#include "FlowItem_Map.h"
#include "FlowItem_Size.h"
#include "FlowRun.h"
#include "FlowScene.h"
#include "FlowWidget.h"
#include "LayoutLoader.h"
#include "LayoutReduction.h"
#include "Logger.h"
#include "RecentFolders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QUndoStack>

namespace {

// Rectangles on 1/0, 2/0, 2/5 and 3/0, and a triangle on 2/5.
bool WritePairsGds(const QString &path)
{
    // The writer builds the file as records in memory, so the calls have to follow the nesting of
    // the format: library, structure, shapes, then both ends. Each outline repeats its first point
    // at the end, as GDSII asks of a boundary. Where no datatype is passed after the points the
    // shape goes to datatype 0, so Boundary(2, ...) gives 2/0 and the calls ending in 5 give 2/5.
    gdsw::GdsWriter gds;
    gds.Header().BeginLibrary("LIB");
    gds.BeginStructure("TOP");
    gds.Boundary(1, {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
    gds.Boundary(2, {{200, 0}, {300, 0}, {300, 100}, {200, 100}, {200, 0}});
    gds.Boundary(2, {{400, 0}, {500, 0}, {500, 100}, {400, 100}, {400, 0}}, 5);
    // Three corners and the repeated first point. This is the one shape here that cannot be
    // written as a box, which the boxes test relies on.
    gds.Boundary(2, {{600, 0}, {700, 0}, {600, 100}, {600, 0}}, 5);
    gds.Boundary(3, {{800, 0}, {900, 0}, {900, 100}, {800, 100}, {800, 0}});
    gds.EndStructure();
    gds.EndLibrary();
    std::ofstream out(QFile::encodeName(path).constData(), std::ios::binary);
    out.write(reinterpret_cast<const char *>(gds.Data().data()), static_cast<std::streamsize>(gds.Size()));
    // A stream that failed to open stays in its failed state through the write, so this one result
    // covers both failures.
    return out.good();
}

// Runs `act` on the next dialog of type D once it is the modal widget.
template <typename D> void OnDialog(std::function<void(D *)> act)
{
    // Set this up before the click that opens the dialog: the click returns after the dialog has
    // closed, and `act` runs in between. That is why callers may capture locals by reference and
    // compare them straight after the click. The type test in the first function is what makes the
    // cast in the second valid.
    new WindowAnswer([](QWidget *modal) { return qobject_cast<D *>(modal) && QApplication::activeModalWidget() == modal; },
                     [act](QWidget *modal) { act(static_cast<D *>(modal)); });
}

// The layer/datatype pairs of a written file, and the kinds of its shapes.
QString FileContent(const QString &path)
{
    // Reads the file back through the global layoutLoader, so initTestCase must have created it.
    // The result looks like "2/0,2/5 | box,box,boundary": the pairs, then one word per shape in
    // element and geometry order, with everything that is not a BOX called a boundary.
    Layout layout;
    layoutLoader->CreateLayoutFromFile(path, &layout);
    // Returns before front() is taken of an empty list, and gives the comparison a readable word
    // to fail on.
    if (layout.libraries.empty())
        return QStringLiteral("<unreadable>");
    QStringList kinds;
    for (const Element *element : layout.libraries.front()->elements)
        for (const Geometry *geometry : element->geometries)
            kinds << (geometry->kind == BOX ? QStringLiteral("box") : QStringLiteral("boundary"));
    // The text is put together before the loop below frees the shapes it is read from.
    const QString text = LayerDatatypePairs(layout).join(',') + QStringLiteral(" | ") + kinds.join(',');
    // The layout is held through raw pointers, so it is released from the inside out: geometries,
    // then their element, then the library. Clearing the list afterwards leaves no pointers to
    // freed libraries in the local layout.
    for (Library *library : layout.libraries) {
        for (Element *element : library->elements) {
            for (Geometry *geometry : element->geometries)
                DeleteGeometry(geometry);
            delete element;
        }
        delete library;
    }
    layout.libraries.clear();
    return text;
}

} // namespace

class FlowSettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir;
    // Restored at the end so that the process no longer stands in the temporary folder when
    // workDir removes it.
    QString previousDir;
    QString layoutPath;
    Logger logger;
    // Becomes null by itself when the window is destroyed, which is how CloseWindow knows that the
    // closing is complete.
    QPointer<MainWindow> window;

    void NewWindow()
    {
        window = new MainWindow(&logger);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void CloseWindow()
    {
        if (!window)
            return;
        // The answer has to be waiting before close(), which does not return while the message box
        // is open. It is set up just for the case in which the box is expected.
        if (!window->flowFilePath.isEmpty() && window->HasUnsavedChanges())
            AnswerMessageBox(QMessageBox::Discard);
        window->close();
        // The window is destroyed from the event loop some time after close(), so this keeps
        // processing events until the pointer is null.
        QTRY_VERIFY(window.isNull());
    }

    FlowScene *Scene() const { return window->flowWidget->scene; }
    // The log grows through a test. Tests note its size before an action and look at mid(before)
    // afterwards, so that older lines cannot satisfy a check.
    QStringList Lines() const { return LogLines(window->console); }

    FlowItem *Drop(int itemType, const QPoint &offset) { return DropOnCanvas(window, itemType, offset, layoutPath); }

    // The offsets here and in GearOf are scene distances from the item's position to a spot on its
    // body and on its gear. They depend on how the item is drawn and must follow a change of its
    // shape. mapFromScene gives viewport coordinates, which is what the mouse events below are
    // sent with.
    QPoint BodyOf(FlowItem *item) const { return window->flowWidget->mapFromScene(item->scenePos() + QPointF(-40, 15)); }
    QPoint GearOf(FlowItem *item) const { return window->flowWidget->mapFromScene(item->scenePos() + QPointF(60, 3)); }
    void Click(const QPoint &at) { QTest::mouseClick(window->flowWidget->viewport(), Qt::LeftButton, Qt::NoModifier, at); }
    void DoubleClick(const QPoint &at)
    {
        QTest::mouseDClick(window->flowWidget->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(RegisterTestResources());
        QVERIFY(workDir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(workDir.path());
        QVERIFY(PrepareWorkFolder(workDir.path(), false));
        CreateLayoutLoader(&logger, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
        QVERIFY(layoutLoader && layoutLoader->library.isLoaded());
        // The folder must exist before the layout is written, as std::ofstream creates files but
        // no folders.
        QVERIFY(QDir().mkpath(workDir.filePath(QStringLiteral("data"))));
        layoutPath = workDir.filePath(QStringLiteral("data/pairs.gds"));
        QVERIFY(WritePairsGds(layoutPath));
    }

    void cleanupTestCase()
    {
        // Runs after the last cleanup(), so the window has been closed by the time the loader
        // goes.
        DestroyLayoutLoader();
        QDir::setCurrent(previousDir);
    }

    void init() { NewWindow(); }
    void cleanup() { CloseWindow(); }

    // Import -> Extract (two pairs) -> Map (one pair to a new number, with a
    // name) -> Export, all set with the items' own dialogs: saved, closed,
    // opened again, it runs to the same file without any dialog.
    void flowRunsWithoutDialogsAfterReopening()
    {
        FlowItem *import = Drop(IMPORT_ITEM, QPoint(0, -180));
        auto *extract = dynamic_cast<FlowItem_Extract *>(Drop(EXTRACT_ITEM, QPoint(0, -60)));
        auto *map = dynamic_cast<FlowItem_Map *>(Drop(MAP_ITEM, QPoint(0, 60)));
        auto *exportItem = dynamic_cast<FlowItem_Export *>(Drop(EXPORT_ITEM, QPoint(0, 180)));
        QVERIFY(import && extract && map && exportItem);
        Join(import->outputPorts[0], extract->inputPorts[0]);
        Join(extract->outputPorts[0], map->inputPorts[0]);
        Join(map->outputPorts[0], exportItem->inputPorts[0]);

        // Extract lists its input's pairs once the input is there.
        QVERIFY(import->ExecuteOrOpenResults());
        QStringList offered;
        OnDialog<Dlg_LayerChoice>([&offered](Dlg_LayerChoice *dialog) {
            // Without a list the loop does not run and `offered` stays empty, so the comparison
            // below fails instead of a null pointer being read. Ticking rows 0 and 2 of 1/0, 2/0,
            // 2/5, 3/0 gives the expected "1/0,2/5".
            for (int i = 0; dialog->pairsList && i < dialog->pairsList->count(); ++i) {
                offered << dialog->pairsList->item(i)->text();
                if (i == 0 || i == 2)
                    dialog->pairsList->item(i)->setCheckState(Qt::Checked);
            }
            Press(dialog, true);
        });
        Click(GearOf(extract));
        QCOMPARE(offered, (QStringList{"1/0", "2/0", "2/5", "3/0"}));
        QCOMPARE(extract->keptLayers, QStringLiteral("1/0,2/5"));

        OnDialog<Dlg_MapTable>([](Dlg_MapTable *dialog) {
            // An empty table offers the input's pairs (none here yet).
            QCOMPARE(dialog->rowsTable->rowCount(), 0);
            // The button is found by its caption, so a new caption needs a change here too. The
            // click must come first: it makes row 0 and the three cells filled in below, which
            // hold the source pair, the target pair and the name.
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (button->text() == QLatin1String("Add row"))
                    button->click();
            dialog->rowsTable->item(0, 0)->setText(QStringLiteral("2/5"));
            dialog->rowsTable->item(0, 1)->setText(QStringLiteral("20/0"));
            dialog->rowsTable->item(0, 2)->setText(QStringLiteral("Poly \"gate\""));
            Press(dialog, true);
        });
        DoubleClick(BodyOf(map));
        // The name is quoted in the table's text and its own quotes are escaped with a backslash,
        // so a name containing quotes tests both the writing and, after reopening, the reading.
        QCOMPARE(map->Table().Text(), QStringLiteral("2/5 -> 20/0 \"Poly \\\"gate\\\"\""));
        Scene()->clearSelection();
        map->setSelected(true);
        QVERIFY2(window->console->itemInfoView->toPlainText().endsWith(
                     QStringLiteral("\n\nSettings:\ntable: 2/5 -> 20/0 \"Poly \\\"gate\\\"\"")),
                 qPrintable(window->console->itemInfoView->toPlainText()));

        const QString output = workDir.filePath(QStringLiteral("data/out.gds"));
        exportItem->setOutputFileName(output);
        const QString path = workDir.filePath(QStringLiteral("settings.qflow"));
        QVERIFY(window->SaveFlowFile(path));
        // The item pointers taken above belong to the scene of the window closed here. From now on
        // items are looked up again in the new scene.
        CloseWindow();
        NewWindow();
        QVERIFY(window->OpenFlowFile(path));

        // This call also runs the flow: the states and the output file checked below come from it.
        QVERIFY(!RunAskedAnything(window));
        QList<FlowItem *> items = FlowItemsOf(Scene());
        for (FlowItem *item : items)
            QCOMPARE(item->state, int(EXECUTED));
        // Of the five shapes Extract keeps the rectangle on 1/0 and the rectangle and triangle on
        // 2/5. Map moves the last two to 20/0 and passes 1/0 on, as the table has no row for it.
        // That leaves three boundaries on two pairs.
        QCOMPARE(FileContent(output), QStringLiteral("1/0,20/0 | boundary,boundary,boundary"));
        // The name is in the layout handed on; the item above keeps its numbers.
        FlowItem_Map *reopenedMap = nullptr;
        FlowItem_Extract *reopenedExtract = nullptr;
        for (FlowItem *item : items) {
            reopenedMap = reopenedMap ? reopenedMap : dynamic_cast<FlowItem_Map *>(item);
            reopenedExtract = reopenedExtract ? reopenedExtract : dynamic_cast<FlowItem_Extract *>(item);
        }
        QVERIFY(reopenedMap && reopenedExtract);
        QStringList names;
        for (const Layer &layer : reopenedMap->layout->libraries.front()->layers)
            names << QStringLiteral("%1 %2").arg(layer.number).arg(QString::fromStdString(layer.name));
        // Layer 1 has no name, hence the trailing space in "1 ".
        QCOMPARE(names, (QStringList{"1 ", "20 Poly \"gate\""}));
        QCOMPARE(LayerDatatypePairs(*reopenedExtract->layout), (QStringList{"1/0", "2/5"}));
    }

    // The mask keeps what it selects (refused with its reason in the dialog
    // when it does not parse), the boxes option writes rectangles as boxes,
    // and a mask that keeps nothing of the file fails the read.
    void importMaskAndBoxes()
    {
        auto *import = dynamic_cast<FlowItem_Import *>(Drop(IMPORT_ITEM, QPoint(0, -60)));
        auto *exportItem = dynamic_cast<FlowItem_Export *>(Drop(EXPORT_ITEM, QPoint(0, 60)));
        QVERIFY(import && exportItem);
        Join(import->outputPorts[0], exportItem->inputPorts[0]);
        QVERIFY(import->ExecuteOrOpenResults());

        QString refusal;
        OnDialog<Dlg_Import>([&refusal](Dlg_Import *dialog) {
            QCOMPARE(dialog->layersMaskEdit->text(), QStringLiteral("*"));
            // The first comma is followed by another where a layer should stand, so the refusal
            // names character 3. The dialog must stay open after it; had it closed, `refusal`
            // would read "<accepted>".
            dialog->layersMaskEdit->setText(QStringLiteral("2,,"));
            Press(dialog, true);
            auto *label = dialog->findChild<QLabel *>(QStringLiteral("maskProblemLabel"));
            refusal = dialog->isVisible() && label && label->isVisible() ? label->text() : QStringLiteral("<accepted>");
            // Every datatype of layer 2, which the item stores in its shorter form "2".
            dialog->layersMaskEdit->setText(QStringLiteral("2/*"));
            dialog->boxesCheckBox->setChecked(true);
            Press(dialog, true);
        });
        Click(GearOf(import));
        QCOMPARE(refusal, QStringLiteral("Layers mask at character 3: a layer number or * expected"));
        QCOMPARE(import->layersMask, QStringLiteral("2"));
        QVERIFY(import->boxes);
        // Read with the old settings: to be read again.
        QCOMPARE(import->state, int(READY));

        const QString output = workDir.filePath(QStringLiteral("data/masked.gds"));
        exportItem->setOutputFileName(output);
        window->OnMenu_Flow_Run();
        QCOMPARE(exportItem->state, int(EXECUTED));
        // Layer 2 has a rectangle on 2/0 and a rectangle and a triangle on 2/5. The rectangles
        // become boxes and the triangle stays a boundary.
        QCOMPARE(FileContent(output), QStringLiteral("2/0,2/5 | box,box,boundary"));

        // One step takes back both the mask and the boxes option, so the dialog's changes count as
        // a single edit and the run in between adds none.
        Scene()->undoStack->undo();
        QCOMPARE(import->layersMask, QStringLiteral("*"));
        QVERIFY(!import->boxes);
        import->layersMask = QStringLiteral("7-9");
        // The mask was written straight into the field, past the dialog and the undo stack, so the
        // item is reset by hand before it is run with it.
        QVERIFY(import->ResetItem());
        const int before = Lines().size();
        QVERIFY(!import->ExecuteOrOpenResults());
        QVERIFY2(Lines().mid(before).contains(QStringLiteral(
                     "[error] : 'IMPORT': the layers mask '7-9' selects none of the layers of '%1' (1/0,2/0,2/5,3/0)")
                                                   .arg(layoutPath)),
                 qPrintable(Lines().mid(before).join('\n')));
    }

    // A double-click on an item's body is its gear: an undoable edit that
    // marks the flow changed.
    void doubleClickEditsSettingsUndoably()
    {
        auto *extract = dynamic_cast<FlowItem_Extract *>(Drop(EXTRACT_ITEM, QPoint(0, 0)));
        QVERIFY(extract);
        // Counted after the drop, which is an undo step itself, so that the difference below is
        // the dialog's edit alone.
        const int steps = Scene()->undoStack->count();
        QString refusal;
        OnDialog<Dlg_LayerChoice>([&refusal](Dlg_LayerChoice *dialog) {
            QVERIFY(!dialog->pairsList); // no input: an expression only
            // The x stands where the datatype should, at character 3.
            dialog->expressionEdit->setText(QStringLiteral("3/x"));
            Press(dialog, true);
            refusal = dialog->findChild<QLabel *>(QStringLiteral("problemLabel"))->text();
            // The spaces go when the expression is stored, and 5 stays without a datatype:
            // "3/0,5".
            dialog->expressionEdit->setText(QStringLiteral(" 3/0 , 5 "));
            Press(dialog, true);
        });
        DoubleClick(BodyOf(extract));
        QCOMPARE(refusal, QStringLiteral("at character 3: a datatype number or * expected"));
        QCOMPARE(extract->keptLayers, QStringLiteral("3/0,5"));
        QCOMPARE(Scene()->undoStack->count(), steps + 1);
        Scene()->undoStack->undo();
        QCOMPARE(extract->keptLayers, QString());
    }

    // Heal and Flatten run from their stored settings, which a save keeps;
    // Heal's log gives each layer's shapes in and polygons out.
    void healAndFlattenRunFromTheirSettings()
    {
        const QString output = workDir.filePath(QStringLiteral("data/healed.gds"));
        const QString flow = workDir.filePath(QStringLiteral("heal.qflow"));
        // The flow is written by hand so that the settings come from the file and not from a
        // dialog. Connections name items by their place in the "items" list, so 0 to 1, 1 to 2 and
        // 2 to 3 make one chain, and moving an item in the list means renumbering them. Numeric
        // settings are stored as strings. Passing both paths to one arg() call fills them in a
        // single pass, so a % in the first path is not taken for a marker.
        const QString text = QStringLiteral(
            "{\"format\": \"Quenlo flow\", \"version\": 2, \"items\": ["
            "{\"type\": 2, \"name\": \"IMPORT\", \"x\": 0, \"y\": 0, \"settings\": {\"layoutFile\": \"%1\"}},"
            "{\"type\": 7, \"name\": \"HEAL\", \"x\": 0, \"y\": 100, \"settings\": {\"layers\": \"2\", "
            "\"scope\": \"flat\", \"maxPoints\": \"100\"}},"
            "{\"type\": 8, \"name\": \"FLATTEN\", \"x\": 0, \"y\": 200, \"settings\": {\"depth\": \"2\"}},"
            "{\"type\": 4, \"name\": \"EXPORT\", \"x\": 0, \"y\": 300, \"settings\": {\"outputFile\": \"%2\"}}],"
            "\"connections\": [{\"from\": {\"item\": 0, \"port\": 0}, \"to\": {\"item\": 1, \"port\": 0}},"
            "{\"from\": {\"item\": 1, \"port\": 0}, \"to\": {\"item\": 2, \"port\": 0}},"
            "{\"from\": {\"item\": 2, \"port\": 0}, \"to\": {\"item\": 3, \"port\": 0}}]}")
                                 .arg(layoutPath, output);
        QFile file(flow);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0);
        // Closing writes out what is still buffered; OpenFlowFile reads the file by its path next.
        file.close();
        QVERIFY(window->OpenFlowFile(flow));
        const int before = Lines().size();
        window->OnMenu_Flow_Run();
        const QStringList lines = Lines().mid(before);
        // Layer "2" takes in both 2/0 and 2/5. The rectangle on 2/5 ends at x = 500 and the
        // triangle begins at x = 600, so there is nothing to merge and two shapes give two
        // polygons.
        QVERIFY2(lines.contains(QStringLiteral("'HEAL' 2/0: 1 shapes in, 1 polygons out.")), qPrintable(lines.join('\n')));
        QVERIFY2(lines.contains(QStringLiteral("'HEAL' 2/5: 2 shapes in, 2 polygons out.")), qPrintable(lines.join('\n')));
        for (FlowItem *item : FlowItemsOf(Scene()))
            QCOMPARE(item->state, int(EXECUTED));
        // All five shapes arrive: 1/0 and 3/0 are outside Heal's layers and pass through it.
        QCOMPARE(FileContent(output), QStringLiteral("1/0,2/0,2/5,3/0 | boundary,boundary,boundary,boundary,boundary"));

        const QString saved = workDir.filePath(QStringLiteral("heal-saved.qflow"));
        QVERIFY(window->SaveFlowFile(saved));
        QFile again(saved);
        QVERIFY(again.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(again.readAll());
        // The search is for exact text, including the space after the colon, so it depends on the
        // JSON layout of the saved file as well as on the values.
        for (const char *setting : {"\"scope\": \"flat\"", "\"maxPoints\": \"100\"", "\"depth\": \"2\""})
            QVERIFY2(written.contains(QLatin1String(setting)), qPrintable(written));
    }

    // Boolean's and Size's dialogs refuse what does not parse with the
    // reason, keep the rest in normal form as one undoable edit, and the
    // flow file keeps it.
    void booleanAndSizeDialogsKeepTheirSettings()
    {
        auto *boolean = dynamic_cast<FlowItem_Boolean *>(Drop(BOOLEAN_ITEM, QPoint(-120, 0)));
        auto *size = dynamic_cast<FlowItem_Size *>(Drop(SIZE_ITEM, QPoint(120, 0)));
        QVERIFY(boolean && size);
        const int steps = Scene()->undoStack->count();
        QStringList refusals;
        const auto refusal = [&refusals](QDialog *dialog) {
            refusals << dialog->findChild<QLabel *>(QStringLiteral("problemLabel"))->text();
        };
        OnDialog<Dlg_Boolean>([&](Dlg_Boolean *dialog) {
            // MINUS is not an operation. It stands on the second line, so the refusal names rule
            // 2.
            dialog->rulesEdit->setPlainText(QStringLiteral("1 and 2 -> 100\n100/0 MINUS 3 -> 101/0"));
            Press(dialog, true);
            refusal(dialog);
            // The stored form joins the lines with "; ", writes the operations in capitals and
            // gives the output 100 the datatype 0. The operands 1 and 2 keep no datatype.
            dialog->rulesEdit->setPlainText(QStringLiteral("1 and 2 -> 100\n100/0 not 3 -> 101/0"));
            // The second entry is the one stored as `replace` false and saved as "output": "add".
            dialog->outputBox->setCurrentIndex(1);
            Press(dialog, true);
        });
        DoubleClick(BodyOf(boolean));
        QCOMPARE(boolean->settings.rules, QStringLiteral("1 AND 2 -> 100/0; 100/0 NOT 3 -> 101/0"));
        QVERIFY(boolean->settings.flat);
        QVERIFY(!boolean->settings.replace);

        OnDialog<Dlg_Size>([&](Dlg_Size *dialog) {
            dialog->layersEdit->setText(QStringLiteral("100/0"));
            // Each refused press leaves the dialog open with its entries, so the steps below
            // correct one field at a time. Distances of 0.05 and -0.05 are refused for their
            // signs, then 0.05 and 0.025 pass and the output "x" is refused.
            dialog->dxBox->setValue(0.05);
            dialog->dyBox->setValue(-0.05);
            Press(dialog, true);
            refusal(dialog);
            dialog->dyBox->setValue(0.025);
            dialog->outputEdit->setText(QStringLiteral("x"));
            Press(dialog, true);
            refusal(dialog);
            dialog->outputEdit->setText(QStringLiteral(" 102 "));
            dialog->unitBox->setCurrentIndex(1);
            dialog->modeBox->setCurrentIndex(0);
            Press(dialog, true);
        });
        DoubleClick(BodyOf(size));
        // One list serves both dialogs, so the order matters: the first text is from Boolean, the
        // other two are from Size.
        QCOMPARE(refusals, (QStringList{"rule 2: no operation (AND, OR, XOR or NOT) between two layer expressions",
                                        "The x and y distances must not differ in sign.",
                                        "Output layer: at character 1: a layer number expected"}));
        QCOMPARE(size->settings.output, QStringLiteral("102/0"));
        // QDoubleSpinBox rounds to its number of decimals, so this also needs dyBox to have at
        // least three.
        QCOMPARE(size->settings.dy, 0.025);
        QVERIFY(size->settings.userUnits);
        QCOMPARE(size->settings.mode, 0);
        // One step for each dialog; the three refused presses add none.
        QCOMPARE(Scene()->undoStack->count(), steps + 2);

        const QString saved = workDir.filePath(QStringLiteral("operations.qflow"));
        QVERIFY(window->SaveFlowFile(saved));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        // The key "output" is looked for twice because both items use it: "add" is Boolean's
        // choice and "102/0" is Size's layer.
        for (const char *setting : {"\"rules\": \"1 AND 2 -> 100/0; 100/0 NOT 3 -> 101/0\"", "\"output\": \"add\"",
                                    "\"dx\": \"0.05\"", "\"dy\": \"0.025\"", "\"unit\": \"user\"", "\"mode\": \"0\"",
                                    "\"output\": \"102/0\""})
            QVERIFY2(written.contains(QLatin1String(setting)), qPrintable(written));
        // Size was edited last, so this takes back its whole dialog at once and leaves the default
        // settings.
        Scene()->undoStack->undo();
        QCOMPARE(size->settings, SizeSettings());
    }

    // Each kind of file dialog starts where a file of its kind was last
    // taken from, while that folder exists.
    void fileDialogsStartInTheFolderLastUsed()
    {
        const QString folder = workDir.filePath(QStringLiteral("data"));
        QStringList startedIn;
        // `file` is copied into the second function because that runs later, when the parameter
        // here no longer exists. `startedIn` outlives both and is filled by reference.
        const auto answerWith = [&startedIn](const QString &file) {
            new WindowAnswer(
                [](QWidget *modal) {
                    // The line edit with this name belongs to Qt's own file dialog, so the answer
                    // needs that one and not the platform's native dialog.
                    return qobject_cast<QFileDialog *>(modal) && QApplication::activeModalWidget() == modal
                        && modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                },
                [&startedIn, file](QWidget *modal) {
                    auto *files = static_cast<QFileDialog *>(modal);
                    startedIn << files->directory().absolutePath();
                    files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(file);
                    // accept() is protected in QFileDialog but public in QDialog. As it is
                    // virtual, the call through the base still runs the file dialog's version.
                    static_cast<QDialog *>(files)->accept();
                });
        };
        Dlg_Import dialog;
        answerWith(layoutPath);
        dialog.OnOpenLayoutClick();
        answerWith(layoutPath);
        dialog.OnOpenLayoutClick();
        // The size is checked before index 1 is read. Where the first dialog started is not
        // compared; the second has to start in the folder the first file was taken from.
        QCOMPARE(startedIn.size(), 2);
        QCOMPARE(startedIn[1], folder);
        QCOMPARE(RecentFolders::StartFolder(RecentFolders::TechFile), QStringLiteral("."));

        const QString gone = workDir.filePath(QStringLiteral("gone"));
        QVERIFY(QDir().mkpath(gone));
        // Takes the path of a file and remembers its folder; x.gds itself is never created.
        RecentFolders::Remember(RecentFolders::Export, gone + QStringLiteral("/x.gds"));
        QCOMPARE(RecentFolders::StartFolder(RecentFolders::Export), gone);
        QVERIFY(QDir(gone).removeRecursively());
        // With the remembered folder gone the start falls back to ".", the current folder, just as
        // for a kind that has nothing remembered.
        QCOMPARE(RecentFolders::StartFolder(RecentFolders::Export), QStringLiteral("."));
    }
};

// Supplies main() with the application object that the widgets need. The moc output is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(FlowSettingsTest)
#include "tst_FlowSettings.moc"
