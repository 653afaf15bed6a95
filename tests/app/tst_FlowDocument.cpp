// Flow documents in the main window: a flow saved and opened again in a
// fresh window is the same canvas and runs the same; bad files are refused
// with one error and the canvas untouched; a failed save keeps the old file;
// unsaved changes are asked about; recent flows.

#include "FlowDocumentTestSupport.h"

#include "ConsoleWidget.h"
#include "FlowItemDragRecord.h"
#include "FlowItem_Edit.h"
#include "FlowItem_Export.h"
#include "FlowItem_Extract.h"
#include "FlowScene.h"
#include "FlowWidget.h"
#include "LayoutLoader.h"
#include "LogText.h"
#include "Logger.h"
#include "Version.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QUndoStack>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The place takes the flow's file name, or "New Flow" while the flow has no file. Saved changes
// that have since been edited show as a star after the name, so a moved item in title.qflow gives
// "[title.qflow*]".
const QString Title = QStringLiteral("Quenlo - v0.0.3.3 [%1]");

// Both arguments are whole JSON lists as text, brackets included, and nothing checks them here.
// That lets a row pass something wrong on purpose, such as "{}" where the list of items belongs.
QString FlowText(const QString &items, const QString &connections = QStringLiteral("[]"))
{
    // The two texts go in with one arg() call, which fills both places in a single pass. Chained
    // calls would search the inserted items again and replace a percent sequence that belongs to
    // them.
    return QStringLiteral("{\"format\": \"Quenlo flow\", \"version\": 1, \"items\": %1, \"connections\": %2}")
        .arg(items, connections);
}

// Items are named by their position in the flow's list of items, and ports are counted from 0.
// Connection(0, 1, 1, 0) therefore runs from the second output port of items[0] to the first input
// port of items[1].
QString Connection(int fromItem, int fromPort, int toItem, int toPort)
{
    return QStringLiteral("{\"from\": {\"item\": %1, \"port\": %2}, \"to\": {\"item\": %3, \"port\": %4}}")
        .arg(fromItem)
        .arg(fromPort)
        .arg(toItem)
        .arg(toPort);
}

// The connection rows rest on the ports of these two: HEAL has an input and an output, so it can
// even be joined to itself, while EXPORT has an input 0 but no output. Giving either one more
// ports would change which errors those rows meet.
const QString HealItem = QStringLiteral("{\"type\": 7, \"name\": \"HEAL\", \"x\": 0, \"y\": 0}");
const QString ExportItem = QStringLiteral("{\"type\": 4, \"name\": \"EXPORT\", \"x\": 0, \"y\": 100}");

// Replaces what the file held, because WriteOnly alone truncates. Writing fewer bytes than given
// counts as a failure, and the file is closed when the function returns.
bool WriteText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Every test function and data row gets a window of its own from init() and gives it up in
// cleanup(), while the work folder, the logger and the layout loader serve the whole run. Files
// saved by one test are still there for the next, so a test that checks that a file appears has to
// remove an old one first.
class FlowDocumentTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir;
    // The current directory belongs to the whole process, so the one found at the start is kept
    // here and put back at the end.
    QString previousDir;
    QString flowsDir;   // flows are saved here
    QString layoutPath; // below flowsDir: stored relative
    QString techPath;   // outside flowsDir: stored absolute
    Logger logger;
    // Turns null by itself once the window is deleted. The tests use that as the sign that a close
    // went through, and CloseWindow() uses it to see that there is nothing left to close.
    QPointer<MainWindow> window;

    // Overwrites the pointer without closing the window it held, so a test that wants a second
    // window calls CloseWindow() first. The wait for exposure matters because the tests send mouse
    // events to the canvas.
    void NewWindow()
    {
        window = new MainWindow(&logger);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    // Closes the window, discarding unsaved changes (only a flow that has a
    // file is asked about).
    void CloseWindow()
    {
        // A test may have closed the window itself, as closeAsksOnlyForAFlowWithAFile() does;
        // cleanup() then comes here with a null pointer.
        if (!window)
            return;
        // The answer has to be arranged before close(), which does not return while its question
        // is open. The file path is tested as well because a flow never saved also counts as
        // having unsaved changes, yet closes without a question.
        if (!window->flowFilePath.isEmpty() && window->HasUnsavedChanges())
            AnswerMessageBox(QMessageBox::Discard);
        window->close();
        // The window is deleted through the event loop, not necessarily inside close(), so this
        // keeps processing events until the pointer is null or the wait times out.
        QTRY_VERIFY(window.isNull());
    }

    // Holds everything the current window has logged so far. To look at one action alone, a test
    // notes the size before it and takes mid() from there afterwards.
    QStringList Lines() const { return LogLines(window->console); }
    FlowScene *Scene() const { return window->flowWidget->scene; }

    // Passes the prepared layout and technology paths along with every drop; they are what an
    // IMPORT item ends up storing. The user item id matters for USER_DEFINED_ITEM, where it picks
    // the module's item. Callers check the result for null before using it.
    FlowItem *Drop(int itemType, const QPoint &offset, int userItemId = 0)
    {
        return DropOnCanvas(window, itemType, offset, layoutPath, techPath, userItemId);
    }

    // The drag starts at the first port and ends at the second, and either may be the input.
    // roundTrip() draws one connection from MAP's input up to IMPORT's output to cover the reverse
    // direction.
    void Join(FlowItemPort *from, FlowItemPort *to) { DragBetweenPorts(window->flowWidget, from, to); }

    // The run's log lines, without the measured times.
    QStringList Run()
    {
        // Needs a name so that it lives until the function returns; an unnamed temporary would be
        // destroyed before the run starts.
        RunDialogAnswers answers;
        const int before = Lines().size();
        // The log is read right after this call, so the helper counts on the run being finished
        // when it returns. A run that went on in the background would yield a cut-off list.
        window->OnMenu_Flow_Run();
        return WithoutTimes(Lines().mid(before));
    }

private slots:
    // The order matters: the current directory moves to the work folder before anything is
    // prepared there, because relative paths such as 'templates/Empty.bin.gds' are resolved
    // against it. If a check here fails, Qt Test skips the test functions.
    void initTestCase()
    {
        QVERIFY(RegisterTestResources());
        QVERIFY(workDir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(workDir.path());
        QVERIFY(PrepareWorkFolder(workDir.path(), true));
        // Sets the global layoutLoader that the next line checks. It is shared by all windows of
        // the run and taken down in cleanupTestCase().
        CreateLayoutLoader(&logger, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
        QVERIFY(layoutLoader && layoutLoader->library.isLoaded());

        flowsDir = workDir.filePath(QStringLiteral("flows"));
        // Creates the flows folder along with its data subfolder, since mkpath() makes missing
        // parents too.
        QVERIFY(QDir().mkpath(flowsDir + QStringLiteral("/data")));
        layoutPath = flowsDir + QStringLiteral("/data/chip.gds");
        QVERIFY(WriteTwoLayerGds(layoutPath));
        // A sibling of the flows folder, not a child of it, which is what makes the technology
        // file's path come out absolute in a saved flow.
        QVERIFY(QDir().mkpath(workDir.filePath(QStringLiteral("tech"))));
        techPath = workDir.filePath(QStringLiteral("tech/layers.tf"));
        QVERIFY(WriteText(techPath, "layerDefinitions(\n techLayers(\n ( Oxide 1 Oxide )\n ( Poly 2 Poly )\n )\n)\n"));
    }

    void cleanupTestCase()
    {
        // Comes after the last cleanup(), so no window of these tests is left that could still use
        // the loader. Leaving the work folder afterwards matters too, as QTemporaryDir deletes it
        // when the test object goes.
        DestroyLayoutLoader();
        QDir::setCurrent(previousDir);
    }

    // Qt Test calls this before each test function and each data row, and cleanup() after it, also
    // when the test failed halfway. A failed check therefore does not leak its window into the
    // next test.
    void init() { NewWindow(); }
    void cleanup() { CloseWindow(); }

    // Every standard item, the DUMP module's item, a fan-out, a connection
    // drawn from an input to an output: saved, opened in a fresh window,
    // the same canvas, and the same run.
    void roundTrip()
    {
        // The one module is the one with the DUMP tile. Without it the drop of the user item with
        // FirstUserItemId below would have nothing to make.
        QCOMPARE(window->modules->size(), 1);
        FlowItem *import = Drop(IMPORT_ITEM, QPoint(-300, -120));
        FlowItem *edit = Drop(EDIT_ITEM, QPoint(60, -120));
        FlowItem *extract = Drop(EXTRACT_ITEM, QPoint(-300, -40));
        FlowItem *map = Drop(MAP_ITEM, QPoint(-120, -40));
        FlowItem *exportOfEdit = Drop(EXPORT_ITEM, QPoint(60, -40));
        FlowItem *heal = Drop(HEAL_ITEM, QPoint(-300, 40));
        FlowItem *dump = Drop(USER_DEFINED_ITEM, QPoint(-120, 40), FirstUserItemId);
        FlowItem *exportOfExtract = Drop(EXPORT_ITEM, QPoint(-300, 120));
        for (FlowItem *item : {import, edit, extract, map, exportOfEdit, heal, dump, exportOfExtract})
            QVERIFY(item);
        Join(import->outputPorts[0], extract->inputPorts[0]);
        Join(map->inputPorts[0], import->outputPorts[0]); // drawn upwards
        Join(edit->outputPorts[0], exportOfEdit->inputPorts[0]);
        Join(extract->outputPorts[0], heal->inputPorts[0]);
        Join(map->outputPorts[0], dump->inputPorts[0]);
        Join(extract->outputPorts[0], exportOfExtract->inputPorts[0]); // runs before DUMP ends the run
        // IMPORT feeds both EXTRACT and MAP, although the second connection was drawn the other
        // way round. Both must have ended up at the same output port.
        QCOMPARE(import->outputPorts[0]->connections.size(), 2);
        // One Export writes a file below the flow's folder (stored relative;
        // absolute paths are Import's technology file); the other, below the
        // empty Edit layout, has none and only logs.
        const QString extractedPath = flowsDir + QStringLiteral("/out/extracted.gds");
        QVERIFY(QDir().mkpath(flowsDir + QStringLiteral("/out")));
        // Sets the file directly instead of going through the settings button and its dialog;
        // settingsButtonChangesAreUndoableEdits() covers that way.
        static_cast<FlowItem_Export *>(exportOfExtract)->setOutputFileName(extractedPath);
        const QStringList canvas = Describe(Scene(), false);
        // One line for each of the eight items and one for each of the six connections. The count
        // guards the comparison after reopening: two descriptions that both lacked a connection
        // would still be equal.
        QCOMPARE(canvas.size(), 8 + 6);
        // A flow never saved keeps the plain title, edits or not.
        QVERIFY(window->HasUnsavedChanges());
        QCOMPARE(window->windowTitle(), Title.arg("New Flow"));

        // Recorded before the save, so that the last line of the test can compare it with the run
        // of the reopened flow. The checks that follow make sure that it reached both ends of the
        // flow and is not just an early abort.
        const QStringList run = Run();
        QVERIFY2(run.contains(QStringLiteral("'EXPORT-EXECUTE' was called")), qPrintable(run.join('\n')));
        QVERIFY2(run.contains(QStringLiteral("'DUMP-EXECUTE' was called")), qPrintable(run.join('\n')));
        QVERIFY2(std::any_of(run.begin(), run.end(),
                             [&](const QString &line) {
                                 // Compares the start of the line, so whatever the message says
                                 // after the path is left open.
                                 return line.startsWith(QStringLiteral("Layout written to '%1'").arg(extractedPath));
                             }),
                 qPrintable(run.join('\n')));

        const QString path = flowsDir + QStringLiteral("/full.qflow");
        QVERIFY(window->SaveFlowFile(path));
        QCOMPARE(Lines().last(), QStringLiteral("Flow saved to '%1': 8 items, 6 connections.").arg(path));
        QCOMPARE(window->windowTitle(), Title.arg("full.qflow"));
        QVERIFY(!window->HasUnsavedChanges());
        const QString text = ReadFile(path);
        // The version stays at 1 here although the program reads up to 2, because no item holds a
        // setting that needs the newer one. A stored choice of layers in EXTRACT raises it, as
        // extractChoiceIsStoredAndRunsWithoutAsking() shows.
        QVERIFY2(text.startsWith(QStringLiteral("{\n    \"format\": \"Quenlo flow\",\n    \"version\": 1,\n")),
                 qPrintable(text));
        // Relative to the folder of the flow file, not to the current directory:
        // flows/data/chip.gds seen from flows/full.qflow is data/chip.gds.
        QVERIFY(text.contains(QStringLiteral("\"layoutFile\": \"data/chip.gds\"")));
        QVERIFY(text.contains(QStringLiteral("\"techFile\": \"%1\"").arg(techPath)));
        QVERIFY(text.contains(QStringLiteral("\"module\": \"libQuenlo_DLL_FlowItem.so\"")));
        QVERIFY(text.contains(QStringLiteral("\"tile\": \"DUMP\"")));
        QVERIFY(text.contains(QStringLiteral("\"outputFile\": \"out/extracted.gds\"")));

        CloseWindow();
        NewWindow();
        QVERIFY(window->OpenFlowFile(path));
        QCOMPARE(Lines().last(), QStringLiteral("Flow opened from '%1': 8 items, 6 connections.").arg(path));
        QCOMPARE(window->windowTitle(), Title.arg("full.qflow"));
        QVERIFY(!window->HasUnsavedChanges());
        // Compares with the description taken before the save, so an item or connection that was
        // lost, added or changed in the file shows up as a differing line.
        QCOMPARE(Describe(Scene(), false), canvas);
        // An opened Export shows its file as after the gear dialog.
        QStringList outputFiles;
        for (FlowItem *item : FlowItemsOf(Scene())) {
            if (auto *exported = dynamic_cast<FlowItem_Export *>(item)) {
                outputFiles << exported->outputFileName();
                if (exported->outputFileName() == extractedPath) {
                    QCOMPARE(exported->textLine1, QStringLiteral("GDSII"));
                    QCOMPARE(exported->textLine2, QStringLiteral("extracted.gds"));
                    QCOMPARE(exported->toolTip(), extractedPath);
                }
            }
        }
        // Sorting frees the check from the order in which the items are listed. The empty name of
        // the other EXPORT sorts first.
        outputFiles.sort();
        QCOMPARE(outputFiles, (QStringList{QString(), extractedPath}));
        // Covers what the canvas description may not show: the reopened items have to log the same
        // steps in the same order, apart from the measured times.
        QCOMPARE(Run(), run);
    }

    void badFilesAreRefusedWithTheCanvasUntouched_data()
    {
        // Besides the empty text, the content "<pipe>" is special: the test makes a named pipe in
        // place of a file.
        QTest::addColumn<QString>("content"); // empty: no file at all
        // Has to occur somewhere in the one error line, so a row may give a fragment. Byte
        // positions count from 0: in the row with the key 'version' twice, byte 40 is the opening
        // quote of the second one.
        QTest::addColumn<QString>("problem");

        QTest::newRow("no file") << "" << "No such file";
        QTest::newRow("broken JSON") << "{\"format\": \"Quenlo flow\", " << "broken JSON at byte";
        QTest::newRow("a list") << "[1, 2]" << "not a flow file";
        QTest::newRow("another format") << "{\"format\": \"Other\", \"version\": 1, \"items\": [], \"connections\": []}"
                                        << "not a flow file";
        // One above the newest version the program reads, which is 2. The message names both
        // numbers, so this row has to move along when the format gets a version 3.
        QTest::newRow("newer version")
            << "{\"format\": \"Quenlo flow\", \"version\": 3, \"items\": [], \"connections\": []}"
            << "format version 3 is newer than this program reads (2)";
        // Positions inside a setting count from 1: in '3/x' the x is character 3, where the
        // datatype after the slash should be.
        QTest::newRow("extract layers that do not parse")
            << FlowText("[{\"type\": 6, \"name\": \"EXTRACT\", \"x\": 0, \"y\": 0, \"settings\": {\"layers\": \"3/x\"}}]")
            << "items[0]: setting 'layers' ('3/x'): at character 3: a datatype number or * expected";
        QTest::newRow("version as text")
            << "{\"format\": \"Quenlo flow\", \"version\": \"1\", \"items\": [], \"connections\": []}"
            << "no valid format version";
        QTest::newRow("unknown key")
            << "{\"format\": \"Quenlo flow\", \"version\": 1, \"items\": [], \"connections\": [], \"zoom\": 2}"
            << "unknown key 'zoom'";
        // The items are a JSON object here, so the text parses and the refusal comes from the
        // check of its shape.
        QTest::newRow("items not a list") << FlowText("{}") << "must be lists";
        QTest::newRow("unknown item type") << FlowText("[{\"type\": 12, \"name\": \"X\", \"x\": 0, \"y\": 0}]")
                                           << "items[0]: unknown item type 12";
        QTest::newRow("no position") << FlowText("[{\"type\": 4, \"name\": \"EXPORT\"}]") << "items[0]: no position";
        QTest::newRow("name of another type") << FlowText("[{\"type\": 4, \"name\": \"IMPORT\", \"x\": 0, \"y\": 0}]")
                                              << "items[0]: an item of type 4 is named 'EXPORT', not 'IMPORT'";
        QTest::newRow("import without layout file")
            << FlowText("[{\"type\": 2, \"name\": \"IMPORT\", \"x\": 0, \"y\": 0}]")
            << "items[0]: setting 'layoutFile' is missing";
        QTest::newRow("unknown setting")
            << FlowText("[{\"type\": 4, \"name\": \"EXPORT\", \"x\": 0, \"y\": 0, \"settings\": {\"colour\": \"red\"}}]")
            << "items[0]: unknown setting 'colour'";
        QTest::newRow("module not loaded")
            << FlowText("[{\"type\": 1, \"name\": \"NOPE\", \"x\": 0, \"y\": 0, \"module\": \"libNope.so\", "
                        "\"tile\": \"NOPE\"}]")
            << "items[0]: the module 'libNope.so' with the tile 'NOPE' is not loaded";
        QTest::newRow("module of another tile")
            << FlowText("[{\"type\": 1, \"name\": \"DUMP\", \"x\": 0, \"y\": 0, \"module\": "
                        "\"libQuenlo_DLL_FlowItem.so\", \"tile\": \"DUMP2\"}]")
            << "is not loaded";
        QTest::newRow("module on a standard item")
            << FlowText("[{\"type\": 4, \"name\": \"EXPORT\", \"x\": 0, \"y\": 0, \"module\": \"a.so\"}]")
            << "items[0]: only user items name a module";
        // The flow has a single item, so 0 is the one valid index and 5 points past the list.
        QTest::newRow("missing item") << FlowText(QStringLiteral("[%1]").arg(HealItem), QStringLiteral("[%1]").arg(Connection(0, 0, 5, 0)))
                                      << "connections[0]: needs";
        // HEAL has output port 0 but no port 1, while the receiving end is valid. The error must
        // therefore come from the sending side.
        QTest::newRow("missing output port")
            << FlowText(QStringLiteral("[%1, %2]").arg(HealItem, ExportItem), QStringLiteral("[%1]").arg(Connection(0, 1, 1, 0)))
            << "connections[0]: items[0] has no output port 1";
        QTest::newRow("missing input port")
            << FlowText(QStringLiteral("[%1, %2]").arg(HealItem, ExportItem), QStringLiteral("[%1]").arg(Connection(0, 0, 1, 2)))
            << "connections[0]: items[1] has no input port 2";
        QTest::newRow("from an item without output")
            << FlowText(QStringLiteral("[%1, %2]").arg(HealItem, ExportItem), QStringLiteral("[%1]").arg(Connection(1, 0, 0, 0)))
            << "connections[0]: items[1] has no output port 0";
        // The second connection also lands on an input that is taken, so it breaks two rules. The
        // message about the duplicate is the one expected, which fixes the order of the two
        // checks.
        QTest::newRow("duplicate connection")
            << FlowText(QStringLiteral("[%1, %2]").arg(HealItem, ExportItem),
                        QStringLiteral("[%1, %2]").arg(Connection(0, 0, 1, 0), Connection(0, 0, 1, 0)))
            << "connections[1]: the same as connections[0]";
        // The first place occurs twice and both are filled with HEAL, giving items 0 and 1 of that
        // type and EXPORT as item 2. Two different sources then meet at the one input, so this is
        // not a duplicate.
        QTest::newRow("input joined twice")
            << FlowText(QStringLiteral("[%1, %1, %2]").arg(HealItem, ExportItem),
                        QStringLiteral("[%1, %2]").arg(Connection(0, 0, 2, 0), Connection(1, 0, 2, 0)))
            << "connections[1]: input port 0 of items[2] is joined already";
        QTest::newRow("item joined to itself")
            << FlowText(QStringLiteral("[%1]").arg(HealItem), QStringLiteral("[%1]").arg(Connection(0, 0, 0, 0)))
            << "connections[0]: joins an item to itself";
        // Found after the items were made: none of them may have run its
        // drop (the Edit item would have logged and made a file).
        QTest::newRow("edit with a bad connection")
            << FlowText(QStringLiteral("[{\"type\": 3, \"name\": \"EDIT\", \"x\": 0, \"y\": 0}, %1]").arg(ExportItem),
                        QStringLiteral("[%1]").arg(Connection(0, 0, 1, 1)))
            << "connections[0]: items[1] has no input port 1";
        // The framework would keep the last of the two without a word.
        QTest::newRow("duplicate key")
            << "{\"format\": \"Quenlo flow\", \"version\": 1, \"version\": 1, \"items\": [], \"connections\": []}"
            << "duplicate key 'version' at byte 40";
        // The second key is written as a JSON escape that stands for x. Keys must be compared
        // after decoding, since the raw texts differ.
        QTest::newRow("duplicate key in an item")
            << FlowText("[{\"type\": 4, \"name\": \"EXPORT\", \"x\": 0, \"\\u0078\": 5, \"y\": 0}]")
            << "duplicate key 'x'";
        // The number is valid JSON, so it is the range check that has to catch it. The message
        // prints it in short form, 1e+12.
        QTest::newRow("position out of reach")
            << FlowText("[{\"type\": 4, \"name\": \"EXPORT\", \"x\": 1e12, \"y\": 0}]")
            << "items[0]: the position (1e+12, 0) of 'EXPORT' is outside the canvas";
        // Quoted text stays on the error's one line, and short.
        QTest::newRow("name with a line break")
            << FlowText("[{\"type\": 4, \"name\": \"EXP\\nORT\\u0007\", \"x\": 0, \"y\": 0}]")
            << "items[0]: an item of type 4 is named 'EXPORT', not 'EXP\\nORT\\x07'";
        // The name is 1048576 letters long. The message may quote QuotedTextLength of them
        // followed by an ellipsis, and the test also holds the whole line below 1000 characters.
        QTest::newRow("name of a megabyte")
            << FlowText(QStringLiteral("[{\"type\": 4, \"name\": \"%1\", \"x\": 0, \"y\": 0}]").arg(QString(1 << 20, 'N')))
            << QStringLiteral("not '%1\u2026'").arg(QString(QuotedTextLength, 'N'));
        // Has to be refused by looking at the kind of file before opening it: opening a pipe for
        // reading waits for a writer, and none ever comes, so a mistake here hangs the test.
        QTest::newRow("a named pipe") << "<pipe>" << "not a regular file";
        // The text '5 -> ' is five characters long, so character 6 is the place just past its end,
        // where the missing number should start.
        QTest::newRow("map table that does not parse")
            << FlowText("[{\"type\": 5, \"name\": \"MAP\", \"x\": 0, \"y\": 0, \"settings\": {\"table\": \"5 -> \"}}]")
            << "items[0]: setting 'table' ('5 -> '): at character 6: a target layer number expected";
        // Ends after the comma in the same way: two characters, with the error at character 3.
        QTest::newRow("layers mask that does not parse")
            << FlowText("[{\"type\": 2, \"name\": \"IMPORT\", \"x\": 0, \"y\": 0, \"settings\": "
                        "{\"layoutFile\": \"a.gds\", \"layersMask\": \"5,\"}}]")
            << "items[0]: setting 'layersMask' ('5,'): at character 3: a layer number or * expected";
        // Rules are separated by semicolons and counted from 1. The first is valid and the second
        // lacks its operation, while the message quotes the whole setting and names the rule by
        // number.
        QTest::newRow("boolean rule without an operation")
            << FlowText("[{\"type\": 9, \"name\": \"BOOLEAN\", \"x\": 0, \"y\": 0, \"settings\": "
                        "{\"rules\": \"1 AND 2 -> 100; 1 2 -> 101\"}}]")
            << "items[0]: setting 'rules' ('1 AND 2 -> 100; 1 2 -> 101'): rule 2: no operation (AND, OR, XOR or NOT) "
               "between two layer expressions";
        // Settings are stored as text, even numbers, so "7" parses and then fails the range from 0
        // to 5.
        QTest::newRow("size corner mode out of range")
            << FlowText("[{\"type\": 10, \"name\": \"SIZE\", \"x\": 0, \"y\": 0, \"settings\": {\"mode\": \"7\"}}]")
            << "items[0]: setting 'mode' ('7'): not a whole number from 0 to 5";
        QTest::newRow("boxes neither true nor false")
            << FlowText("[{\"type\": 2, \"name\": \"IMPORT\", \"x\": 0, \"y\": 0, \"settings\": "
                        "{\"layoutFile\": \"a.gds\", \"boxes\": \"yes\"}}]")
            << "items[0]: setting 'boxes' ('yes'): neither true nor false";
    }

    void badFilesAreRefusedWithTheCanvasUntouched()
    {
        QFETCH(QString, content);
        QFETCH(QString, problem);
        // The canvas starts with two joined items rather than empty, so that a refused file which
        // cleared or changed anything becomes visible.
        FlowItem *heal = Drop(HEAL_ITEM, QPoint(0, -60));
        FlowItem *exportItem = Drop(EXPORT_ITEM, QPoint(0, 60));
        QVERIFY(heal && exportItem);
        Join(heal->outputPorts[0], exportItem->inputPorts[0]);
        const QStringList canvas = Describe(Scene());
        // Making the two items and joining them left steps on the undo stack. A refused open must
        // neither clear them nor add its own.
        const int undoSteps = Scene()->undoStack->count();

        const QString path = flowsDir + QStringLiteral("/bad.qflow");
        // All rows share this path. What the previous row left would make "no file" find a file,
        // and mkfifo() fails when the name exists.
        QFile::remove(path);
        if (content == QLatin1String("<pipe>"))
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0); // no writer: opening it would block
        else if (!content.isEmpty())
            QVERIFY(WriteText(path, content.toUtf8()));
        const int before = Lines().size();
        QVERIFY(!window->OpenFlowFile(path));
        const QStringList added = Lines().mid(before);
        // Exactly one line: neither a second message from an item nor silence is accepted.
        QCOMPARE(added.size(), 1);
        QVERIFY2(added[0].size() < 1000, qPrintable(added[0].left(200)));
        const QString start = QStringLiteral("[error] : Can't open flow '%1': ").arg(path);
        QVERIFY2(added[0].startsWith(start) && added[0].contains(problem), qPrintable(added[0]));

        QCOMPARE(FlowItemsOf(Scene()).size(), 2);
        // Compares the item objects themselves. Items deleted and rebuilt with the same contents
        // would pass the comparison of descriptions but fail here.
        QVERIFY(FlowItemsOf(Scene()).contains(heal) && FlowItemsOf(Scene()).contains(exportItem));
        QCOMPARE(Describe(Scene()), canvas);
        QCOMPARE(Scene()->undoStack->count(), undoSteps);
        QCOMPARE(window->windowTitle(), Title.arg("New Flow"));
        // The refused path must not become the flow's file, or the next save would go over the bad
        // file.
        QVERIFY(window->flowFilePath.isEmpty());
    }

    // Items that overlap keep their stacking through a save and an open: a
    // click raises an item (its z value), and the file lists them bottom first.
    void stackingOrderIsKept()
    {
        // The offsets are small enough for the three items to lie over one another, and the later
        // ones are dropped on top of the earlier.
        FlowItem *heal = Drop(HEAL_ITEM, QPoint(0, 0));
        FlowItem *exportItem = Drop(EXPORT_ITEM, QPoint(20, 10));
        FlowItem *map = Drop(MAP_ITEM, QPoint(40, 20));
        QVERIFY(heal && exportItem && map);
        heal->setZValue(1); // as a click on it does
        const auto names = [this] {
            QStringList stacked;
            for (FlowItem *item : FlowItemsOf(Scene()))
                stacked << item->name;
            return stacked;
        };
        // FlowItemsOf() gives the topmost item first. HEAL leads because of its raised z value,
        // then MAP, which was dropped after EXPORT.
        const QStringList topFirst{"HEAL", "MAP", "EXPORT"};
        QCOMPARE(names(), topFirst);
        const QString path = flowsDir + QStringLiteral("/stacked.qflow");
        QVERIFY(window->SaveFlowFile(path));
        CloseWindow();
        NewWindow();
        QVERIFY(window->OpenFlowFile(path));
        QCOMPARE(names(), topFirst);
        // An item brought back by an undo goes back to its place.
        for (FlowItem *item : FlowItemsOf(Scene()))
            item->setSelected(item->name == QLatin1String("EXPORT"));
        // EXPORT is the bottom item, so a change of place shows: if the undo simply put it back on
        // top of MAP, the list would read differently.
        Scene()->DeleteSelectedItems();
        Scene()->undoStack->undo();
        QCOMPARE(names(), topFirst);
    }

    // A file chosen with Export's settings button is an edit: the flow is
    // unsaved, and undo and redo take the choice back and give it again.
    void settingsButtonChangesAreUndoableEdits()
    {
        auto *exportItem = dynamic_cast<FlowItem_Export *>(Drop(EXPORT_ITEM, QPoint(0, 0)));
        QVERIFY(exportItem);
        const QString path = flowsDir + QStringLiteral("/edits.qflow");
        // Sets the point the undo stack counts as saved. The checks below need it, because a flow
        // without a file has unsaved changes no matter what is undone.
        QVERIFY(window->SaveFlowFile(path));
        QVERIFY(!window->HasUnsavedChanges());

        const QString chosen = flowsDir + QStringLiteral("/data/chosen.gds");
        // Set up before the click, because the click opens a modal dialog and does not return
        // until it is closed. The first function recognises the dialog once it is active and has
        // its name field; the second types the path and accepts.
        new WindowAnswer(
            [](QWidget *modal) {
                auto *files = qobject_cast<QFileDialog *>(modal);
                return files && QApplication::activeModalWidget() == files
                       && files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            },
            [chosen](QWidget *modal) {
                auto *files = static_cast<QFileDialog *>(modal);
                files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(chosen);
                // The call goes through QDialog because accept() is protected in QFileDialog. It
                // is virtual, so the override still runs.
                static_cast<QDialog *>(files)->accept(); // QFileDialog's own, which takes the typed name
            });
        FlowWidget *view = window->flowWidget;
        // The gear lies at (60, 3) from the item's origin in scene units. mapFromScene() turns
        // that into viewport coordinates, which is what the click on the viewport expects. Moving
        // the gear within the item means changing this offset.
        const QPoint gear = view->mapFromScene(exportItem->scenePos() + QPointF(60, 3));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, gear);
        QCOMPARE(exportItem->outputFileName(), chosen);
        QVERIFY(window->HasUnsavedChanges());

        Scene()->undoStack->undo();
        QCOMPARE(exportItem->outputFileName(), QString());
        // Undoing back to the saved step makes the flow clean again, so the choice must be exactly
        // one step on the stack.
        QVERIFY(!window->HasUnsavedChanges());
        Scene()->undoStack->redo();
        QCOMPARE(exportItem->outputFileName(), chosen);
    }

    // Extract's stored choice of layers goes into the file (format version
    // 2), and the reopened flow runs to its output file without a dialog.
    void extractChoiceIsStoredAndRunsWithoutAsking()
    {
        FlowItem *import = Drop(IMPORT_ITEM, QPoint(0, -120));
        auto *extract = dynamic_cast<FlowItem_Extract *>(Drop(EXTRACT_ITEM, QPoint(0, 0)));
        auto *exportItem = dynamic_cast<FlowItem_Export *>(Drop(EXPORT_ITEM, QPoint(0, 120)));
        QVERIFY(import && extract && exportItem);
        Join(import->outputPorts[0], extract->inputPorts[0]);
        Join(extract->outputPorts[0], exportItem->inputPorts[0]);
        // Written as layer/datatype, here layer 1 with datatype 0. Set directly on the item, it
        // stands for a choice made earlier, which the run then uses in place of asking.
        extract->keptLayers = QStringLiteral("1/0");
        const QString output = flowsDir + QStringLiteral("/data/kept.gds");
        // Removed so that finding the file after the run proves that the reopened flow wrote it.
        QFile::remove(output);
        exportItem->setOutputFileName(output);
        const QString path = flowsDir + QStringLiteral("/kept.qflow");
        QVERIFY(window->SaveFlowFile(path));
        const QString text = ReadFile(path);
        QVERIFY2(text.contains(QStringLiteral("\"version\": 2,")) && text.contains(QStringLiteral("\"layers\": \"1/0\"")),
                 qPrintable(text));

        CloseWindow();
        NewWindow();
        QVERIFY(window->OpenFlowFile(path));
        // Carries out the run itself and reports whether a dialog came up, so the checks below
        // look at its results.
        QVERIFY(!RunAskedAnything(window));
        QVERIFY(QFileInfo(output).isFile());
        for (FlowItem *item : FlowItemsOf(Scene()))
            QCOMPARE(item->state, int(EXECUTED));
    }

    // Without the Edit item's template, a flow holding one is refused with
    // one error, not the item's own and the refusal.
    void editWithoutItsTemplateIsRefusedWithOneError()
    {
        // Relative to the work folder, like the template's own path. The template is shared by all
        // tests, so it has to be back before this one can end.
        const QString moved = QStringLiteral("templates/Empty.bin.gds.away");
        QVERIFY(QFile::rename(EditTemplateFilePath, moved));
        const QString path = flowsDir + QStringLiteral("/edit.qflow");
        QVERIFY(WriteText(path, FlowText("[{\"type\": 3, \"name\": \"EDIT\", \"x\": 0, \"y\": 0}]").toUtf8()));
        const int before = Lines().size();
        // Kept in a variable instead of being checked at once: a failing QVERIFY returns
        // immediately and would leave the template moved away for the tests that follow. The
        // checks start after the second rename.
        const bool opened = window->OpenFlowFile(path);
        const QStringList added = Lines().mid(before);
        QVERIFY(QFile::rename(moved, EditTemplateFilePath));
        QVERIFY(!opened);
        // Compares the whole list of new lines, so an extra message from the EDIT item fails the
        // test as surely as a wrong text.
        QCOMPARE(added, QStringList{QStringLiteral("[error] : Can't open flow '%1': items[0]: the EDIT item needs the "
                                                   "template layout 'templates/Empty.bin.gds', which is missing")
                                        .arg(path)});
        QVERIFY(FlowItemsOf(Scene()).isEmpty());
    }

    // A layout file gone since the save is no reason to refuse the flow: the
    // run reports it as Import does.
    void missingLayoutFileIsReportedByTheRun()
    {
        const QString path = flowsDir + QStringLiteral("/gone.qflow");
        QVERIFY(WriteText(path, FlowText("[{\"type\": 2, \"name\": \"IMPORT\", \"x\": 0, \"y\": 0, \"settings\": "
                                         "{\"layoutFile\": \"data/gone.gds\"}}]")
                                    .toUtf8()));
        QVERIFY(window->OpenFlowFile(path));
        // value(0) gives a null pointer for an empty list where indexing would be invalid. The
        // cast then gives null as well, and the next line reports it.
        auto *import = dynamic_cast<FlowItem_Import *>(FlowItemsOf(Scene()).value(0));
        QVERIFY(import);
        const QString gone = flowsDir + QStringLiteral("/data/gone.gds");
        // The relative data/gone.gds from the file has become a full path below the flow's folder,
        // even though nothing exists there.
        QCOMPARE(import->layoutFilePath, gone);
        QCOMPARE(import->textLine2, QStringLiteral("gone.gds"));
        QCOMPARE(import->layoutFileSize, qint64(0));
        // The open succeeded without complaint, so the missing file appears here first. The run
        // stops at it, and its last line says so.
        QCOMPARE(Run(), (QStringList{"'IMPORT-EXECUTE' was called",
                                     QStringLiteral("[error] : Failed to read layout from '%1'").arg(gone),
                                     "[error] : 'gone.gds' cannot be opened: No such file or directory",
                                     "[error] : Flow run aborted."}));
    }

    // A save that cannot be written leaves the old file as it was, reports
    // the error and keeps the flow unsaved. As root no folder is read-only,
    // so there the target is in /proc, where nothing can be created.
    void failedSaveKeepsTheOldFile()
    {
        // The superuser passes over permission bits, so a folder with mode 0555 would not stop the
        // save.
        const bool root = geteuid() == 0;
        const QString folder = root ? QStringLiteral("/proc") : workDir.filePath(QStringLiteral("readonly"));
        const QString path = folder + QStringLiteral("/kept.qflow");
        if (!root) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(WriteText(path, "old content"));
            // Closes the folder, not the file, which stays writable. A save that wrote straight
            // into the old file would therefore succeed and fail the test; one that needs a new
            // file beside it cannot create it.
            QVERIFY(chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        }
        // Runs on every way out, including a failed check. Without write permission on the folder,
        // the file in it could not be deleted when the work folder is cleaned up.
        const auto restore = qScopeGuard([&] {
            if (!root)
                chmod(QFile::encodeName(folder).constData(), 0755);
        });
        QVERIFY(Drop(EXPORT_ITEM, QPoint(0, 0)));
        QVERIFY(!window->SaveFlowFile(path));
        QVERIFY2(Lines().last().startsWith(QStringLiteral("[error] : Can't save flow to '%1': ").arg(path)),
                 qPrintable(Lines().last()));
        QVERIFY(window->HasUnsavedChanges());
        // The flow must not take over a path it could not be written to, or the title and the next
        // save would refer to it.
        QVERIFY(window->flowFilePath.isEmpty());
        QCOMPARE(window->windowTitle(), Title.arg("New Flow"));
        if (!root)
            QCOMPARE(ReadFile(path), QStringLiteral("old content"));
        // The trailing star in the pattern also finds temporary files named after the target. What
        // may remain is the old file alone, or nothing under /proc.
        QCOMPARE(QDir(folder).entryList({"kept.qflow*"}, QDir::Files).size(), root ? 0 : 1);
    }

    // New Flow and Open Flow ask first while there are unsaved changes, even
    // for a flow never saved; Cancel changes nothing, Discard goes on, Save
    // saves first (asking for the file of a flow never saved).
    void newAndOpenAskAboutUnsavedChanges()
    {
        FlowItem *item = Drop(EXPORT_ITEM, QPoint(0, 0));
        QVERIFY(item);
        // Each answer serves one question and is arranged before the action, because trigger()
        // does not return while the question is open.
        AnswerMessageBox(QMessageBox::Cancel);
        window->newFlowAction->trigger();
        AnswerMessageBox(QMessageBox::Cancel);
        window->openFlowAction->trigger();
        // The same item object must still be there, so neither cancelled action cleared the canvas
        // and rebuilt it.
        QCOMPARE(FlowItemsOf(Scene()), QList<FlowItem *>{item});
        QVERIFY(window->HasUnsavedChanges());

        AnswerMessageBox(QMessageBox::Discard);
        window->newFlowAction->trigger();
        QVERIFY(FlowItemsOf(Scene()).isEmpty());
        // Steps left over from the discarded flow would refer to items that are no longer on the
        // canvas.
        QCOMPARE(Scene()->undoStack->count(), 0);
        QCOMPARE(window->windowTitle(), Title.arg("New Flow"));

        QVERIFY(Drop(HEAL_ITEM, QPoint(0, 0)));
        const QString path = flowsDir + QStringLiteral("/asked.qflow");
        QFile::remove(path);
        // Two dialogs follow each other: the question, then the file dialog. The second handler is
        // installed inside the first, before the click on Save, since that click leads straight to
        // the file dialog.
        OnModal([](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            OnModal([](QWidget *dialog) {
                auto *files = qobject_cast<QFileDialog *>(dialog);
                QVERIFY(files);
                files->selectFile(QStringLiteral("asked")); // the suffix is added
                static_cast<QDialog *>(files)->accept();
            });
            box->button(QMessageBox::Save)->click();
        });
        // The name typed into the dialog has no folder, so it is the current directory that puts
        // asked.qflow where path expects it. It is set back right after, as relative paths such as
        // the template's depend on the work folder.
        QDir::setCurrent(flowsDir);
        window->newFlowAction->trigger();
        QDir::setCurrent(workDir.path());
        QVERIFY(QFile::exists(path));
        QVERIFY(ReadFile(path).contains(QStringLiteral("\"name\": \"HEAL\"")));
        // Save was not the end of it: once the file is written, the new flow that was asked for
        // still has to replace the old one.
        QVERIFY(FlowItemsOf(Scene()).isEmpty());
        QVERIFY(window->flowFilePath.isEmpty());
    }

    // Closing the window asks only for a flow that was saved or opened and
    // has changes since; a flow never saved closes at once, edits or not.
    void closeAsksOnlyForAFlowWithAFile_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("answer"); // the answer to the question, if one comes
        // Cancel is the telling answer for a close that should not ask: if a question did come up,
        // it would keep the window open and the test would fail.
        QTest::newRow("never saved") << false << int(QMessageBox::Cancel);
        QTest::newRow("saved, Cancel") << true << int(QMessageBox::Cancel);
        QTest::newRow("saved, Discard") << true << int(QMessageBox::Discard);
    }

    void closeAsksOnlyForAFlowWithAFile()
    {
        QFETCH(bool, saved);
        QFETCH(int, answer);
        FlowItem *item = Drop(EXPORT_ITEM, QPoint(0, 0));
        QVERIFY(item);
        const QString path = flowsDir + QStringLiteral("/closed.qflow");
        if (saved) {
            QVERIFY(window->SaveFlowFile(path));
            // Moves the item after the save, so the flow has a file and a change that is not in
            // it.
            DragItemOnView(window->flowWidget, item, QPointF(40, 30));
            QCOMPARE(window->windowTitle(), Title.arg("closed.qflow*"));
        }
        // True in all rows, also for the flow never saved. What decides whether the close asks is
        // thus the file, not the changes alone.
        QVERIFY(window->HasUnsavedChanges());

        // Answers a question if one is up when the window has had time to
        // ask; a close that asks nothing leaves it nothing to do.
        QString asked;
        // close() blocks while a question is open, and the timer fires inside the question's own
        // event loop. It writes to a local variable by reference, so the test must not end before
        // it has fired.
        QTimer::singleShot(100, this, [&asked, answer] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                asked = box->text();
                box->button(QMessageBox::StandardButton(answer))->click();
            }
        });
        window->close();
        // Longer than the timer's 100 ms, so when no question came the timer still fires here,
        // finds no message box and leaves the text empty.
        QTest::qWait(200);
        if (!saved) {
            QCOMPARE(asked, QString());
            QTRY_VERIFY(window.isNull());
            return;
        }
        QCOMPARE(asked, QStringLiteral("The flow 'closed.qflow' has unsaved changes."));
        // The window stays open with its change, and cleanup() closes it afterwards by answering
        // Discard.
        if (answer == QMessageBox::Cancel) {
            QVERIFY(!window.isNull());
            QVERIFY(window->isVisible());
            QCOMPARE(FlowItemsOf(Scene()), QList<FlowItem *>{item});
            QVERIFY(window->HasUnsavedChanges());
        } else {
            QTRY_VERIFY(window.isNull());
        }
    }

    // Saving marks the flow clean; an edit marks it changed, and undoing the
    // edit makes it clean again.
    void titleFollowsTheSavedState()
    {
        FlowItem *item = Drop(EXPORT_ITEM, QPoint(0, 0));
        QVERIFY(item);
        const QString path = flowsDir + QStringLiteral("/title.qflow");
        QVERIFY(window->SaveFlowFile(path));
        QCOMPARE(window->windowTitle(), Title.arg("title.qflow"));
        DragItemOnView(window->flowWidget, item, QPointF(40, 30));
        QCOMPARE(window->windowTitle(), Title.arg("title.qflow*"));
        // The star has to go when the undo returns to the saved step and come back with the redo,
        // so the title follows the position on the undo stack and not a flag set by the first
        // edit.
        window->undoAction->trigger();
        QCOMPARE(window->windowTitle(), Title.arg("title.qflow"));
        window->redoAction->trigger();
        QCOMPARE(window->windowTitle(), Title.arg("title.qflow*"));
    }

    // The last eight flows saved or opened, newest first, each in the menu.
    void recentFlows()
    {
        // The list lives in the settings and outlasts a window, so flows saved by earlier tests
        // would otherwise take places in it.
        QSettings(QStringLiteral("Quenlo"), QStringLiteral("Quenlo")).remove(QStringLiteral("recentFlows"));
        QVERIFY(Drop(EXPORT_ITEM, QPoint(0, 0)));
        QStringList saved;
        // Nine saves, one more than the list holds. Prepending keeps the newest first: saved[0] is
        // recent9 and saved[8] is recent1.
        for (int i = 1; i <= 9; ++i) {
            saved.prepend(flowsDir + QStringLiteral("/recent%1.qflow").arg(i));
            QVERIFY(window->SaveFlowFile(saved.first()));
        }
        QVERIFY(window->SaveFlowFile(saved.at(3))); // again: moves to the top
        // Index 3 was recent6, so the order is now 6, 9, 8, 7, 5, 4, 3, 2, 1. The first eight are
        // expected and recent1 has dropped out; saving recent6 again must not list it twice.
        saved.move(3, 0);
        QCOMPARE(MainWindow::RecentFlows(), saved.mid(0, 8));
        const QList<QAction *> entries = window->recentFlowsMenu->actions();
        QCOMPARE(entries.size(), 8);
        QVERIFY(entries[0]->text().endsWith(saved[0]));
        QVERIFY(window->recentFlowsMenu->isEnabled());

        // An entry opens its flow (no question: everything is saved).
        QVERIFY(Drop(HEAL_ITEM, QPoint(0, 100)));
        // Gives recent6 a second item while the other files still hold one. The count of one item
        // after the next open then proves that the canvas came from the chosen file.
        QVERIFY(window->SaveFlowFile(saved[0]));
        // Entry 7 is the last of the eight, recent2. Opening it moves it to the front, so the
        // positions in the menu no longer match those in saved.
        window->recentFlowsMenu->actions().at(7)->trigger();
        QCOMPARE(window->flowFilePath, saved[7]);
        QCOMPARE(FlowItemsOf(Scene()).size(), 1);
        QCOMPARE(MainWindow::RecentFlows().first(), saved[7]);

        // An entry whose file is gone fails once and leaves the list; one
        // that cannot be read stays.
        QVERIFY(QFile::remove(saved[2]));
        QVERIFY(WriteText(saved[3], "not a flow"));
        // Read afresh because of that move: the list now starts with recent2, which puts recent8
        // at index 3 and recent7 at index 4.
        const QStringList before = MainWindow::RecentFlows();
        const int gone = before.indexOf(saved[2]);
        const int broken = before.indexOf(saved[3]);
        QVERIFY(gone >= 0 && broken >= 0);
        window->recentFlowsMenu->actions().at(gone)->trigger();
        QVERIFY(!MainWindow::RecentFlows().contains(saved[2]));
        QCOMPARE(window->recentFlowsMenu->actions().size(), before.size() - 1);
        // Both the index and the actions are fetched again, as removing the missing entry has
        // shifted those behind it: recent7 is now at 3.
        window->recentFlowsMenu->actions().at(MainWindow::RecentFlows().indexOf(saved[3]))->trigger();
        QVERIFY(MainWindow::RecentFlows().contains(saved[3]));
        // Neither failed open replaced the current flow, which is still recent2.
        QCOMPARE(window->flowFilePath, saved[7]);
    }
};

// Supplies main() with the application object that the widgets need. The .moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(FlowDocumentTest)
#include "tst_FlowDocument.moc"
