// The example DUMP module as the program meets it: its exports and item,
// the summary it logs through its own run button, its tile, drop,
// connection, info text and right click on the canvas, a flow run from a
// layout read through the layout library, and a clean shutdown with its
// items on the canvas, in the main window and in the real program.

#include "AppTestSupport.h"
#include "FlowCanvasTestSupport.h"
#include "TestFlowItems.h"

#include "CustomListItem.h"
#include "FlowRun.h"
#include "GdsWriter.h"
#include "LayoutLoader.h"
#include "MainWindow.h"
#include "UserFlowItemsListWidget.h"
#include "UserModuleApi.h"
#include "UserModuleLoader.h"
#include "Version.h"
#include "X11WindowCloser.h"

#include <QContextMenuEvent>
#include <QDockWidget>
#include <QGraphicsView>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTreeWidget>

#include <fstream>
#include <memory>

namespace {

// The path comes from the build as a macro. The tests load, link and copy this one file, so they
// exercise the same binary each time.
const QString DumpModulePath = QStringLiteral(QUENLO_DUMP_MODULE_PATH);

// The input item of the flows here: it reads a GDSII file through the
// layout library into its new layout, as an Import item does.
class FileInputItem : public FlowItem {
public:
    // The member initializer fileName(fileName) sets the member from the parameter of the same
    // name. The item gets an output port and no input, so it can stand only at the start of a
    // flow. Its mode is NEW, where the DUMP item's is LINK.
    FileInputItem(const QString &fileName, BasicLogger *logger)
        : FlowItem(IMPORT_ITEM, QStringLiteral("IMPORT"), logger, NEW), fileName(fileName)
    {
        AddOutputPort();
    }
    bool Drop() override { return true; }
    bool Execute() override
    {
        logger->LogMessage(QStringLiteral("'IMPORT-EXECUTE' was called"));
        // Needs the global layoutLoader that initTestCase creates, and a layout already in place.
        // The call's result is judged by the layout itself: a file name still empty afterwards
        // counts as a failed run.
        layoutLoader->CreateLayoutFromFile(fileName, layout);
        return !layout->fileName.empty();
    }
    bool OpenResults() override { return true; }
    bool Reset() override { return true; }
    bool Properties() override { return true; }
    QString GetInfoString() override { return fileName; }
    QString GetTypeName() override { return QStringLiteral("Import"); }

    QString fileName;
};

// A layout built in memory for the summary: "no library", "bare library"
// (no elements, no layers), "elements and layers" (two libraries, named
// and unnamed layers, an element without geometries, non-ASCII names), or
// "array" (an element placing another by an array and a reference).
Layout *NewFixture(const QString &kind)
{
    // The caller owns the result and releases it with DeleteLayout, as runButton does. A kind that
    // matches none of the names compared here falls through to the bare library, so a misspelt
    // kind gives that layout rather than null.
    auto *layout = new Layout;
    if (kind == QLatin1String("no library")) {
        layout->fileName = L"empty.gds";
        return layout;
    }
    layout->fileName = L"/data/chip_\u00e9.gds";
    if (kind == QLatin1String("array")) {
        // A 10 x 5 array is one record of the file: one geometry, not 50.
        auto *library = new Library;
        library->name = "LIB";
        auto *cell = new Element;
        cell->name = "CELL";
        cell->isReferenced = true;
        auto *shape = new BoundaryGeometry;
        shape->layer = 1;
        cell->geometries = {shape};
        auto *array = new ArefGeometry;
        // Name and pointer are both set by hand here, and both must mean the same element.
        array->structureName = "CELL";
        array->referencedElement = cell;
        array->columns = 10;
        array->rows = 5;
        // The three points follow the GDSII array record: the origin, the far end of the columns
        // and the far end of the rows. With 10 columns over 100 and 5 rows over 50, the pitch is
        // 10 both ways.
        array->points = {{0, 0}, {100, 0}, {0, 50}};
        auto *reference = new SrefGeometry;
        reference->structureName = "CELL";
        reference->referencedElement = cell;
        auto *top = new Element;
        top->name = "TOP";
        top->geometries = {array, reference};
        library->elements = {cell, top};
        // The layer lists the same shape object the cell holds, so the two share one pointer. The
        // layer has no name, so the dump is expected to print "* 1" without brackets.
        library->layers = {Layer{1, {}, {shape}}};
        layout->libraries = {library};
        return layout;
    }
    // This library stands alone for "bare library" and comes second for "elements and layers". It
    // is appended last, which is why the expected lines there name LIB as [0] and BARE as [1].
    auto *bare = new Library;
    bare->name = "BARE";
    if (kind == QLatin1String("elements and layers")) {
        auto *library = new Library;
        library->name = "LIB";
        auto *top = new Element;
        top->name = "TOP";
        // One geometry of each of three kinds gives the expected count of 3. The layers below list
        // no geometries, so the layer lines have to come from the library's layer list and not
        // from a count of shapes.
        top->geometries = {new BoundaryGeometry, new PathGeometry, new TextGeometry};
        auto *empty = new Element;
        empty->name = "EMPTY";
        library->elements = {top, empty};
        // The three entries cover a named layer, an unnamed one and a negative number with a
        // non-ASCII name. The name holds the two UTF-8 bytes of é; the escape \xa9 ends before the
        // "t", which is no hex digit. The dump has to decode them to match "-3 [Métal]".
        library->layers = {Layer{1, "METAL1", {}}, Layer{2, {}, {}}, Layer{-3, "M\xc3\xa9tal", {}}};
        layout->libraries.push_back(library);
    }
    layout->libraries.push_back(bare);
    return layout;
}

// Builds the expected messages, one list entry per logged message. The line breaks at the start of
// the first and the end of the last belong to those messages, so a body of one line gives three
// entries. Comparisons with the console must pass the result through AsConsoleLines first.
QStringList DumpLines(const QString &file, const QStringList &body)
{
    return QStringList{QStringLiteral("\nDumping information for file '%1'...").arg(file)} + body
           + QStringList{QStringLiteral("Dumping information for file '%1' is done.\n").arg(file)};
}

// Walks from the palette's first category to its single child, whose item widget is the tile list.
// Returns null when the tree is empty, has another number of children or holds another widget, so
// callers verify the result before using it.
QListWidget *UserTiles(QTreeWidget *palette)
{
    QTreeWidgetItem *category = palette->topLevelItem(0);
    if (!category || category->childCount() != 1)
        return nullptr;
    return qobject_cast<QListWidget *>(palette->itemWidget(category->child(0), 0));
}

// Asks the tile for the data a drag would carry and returns its record. A tile of another class,
// or data with a further format beside the flow item one, gives an empty array, which then fails
// the caller's comparison or drop. The data object belongs to this function and is deleted on
// return.
QByteArray TileRecord(QListWidget *tiles, int row)
{
    auto *holder = dynamic_cast<CustomListItem *>(tiles->itemWidget(tiles->item(row)));
    if (!holder)
        return QByteArray();
    QScopedPointer<QMimeData> data(holder->CreateMimeData());
    return data->formats() == QStringList{FlowItemMimeType} ? data->data(FlowItemMimeType) : QByteArray();
}

} // namespace

// Qt Test runs initTestCase first, then the slots in the order declared, and cleanupTestCase last.
// The slots share the loaded module, its resolved exports, the layout loader and the GDSII file;
// each builds its own scene, canvas, window or process, so they don't depend on one another's
// results.
class DumpModuleTest : public QObject {
    Q_OBJECT

    QLibrary dump{DumpModulePath};
    GetTypeFunction getType = nullptr;
    GetInfoFunction getInfo = nullptr;
    GetCaptionFunction getCaption = nullptr;
    GetAuthorFunction getAuthor = nullptr;
    GetItemFunction getItem = nullptr;
    FreeItemFunction freeItem = nullptr;

    // Handed to the layout loader, so it has to live until cleanupTestCase has destroyed that
    // loader.
    RecordingLogger loaderLogger;
    QTemporaryDir dataDir;
    QString gdsPath;

    // The layout of the flows' GDSII file: library FLOWLIB, element TOP with
    // two rectangles on layers 1 and 2, element EMPTY without geometries.
    QStringList FileDumpLines() const
    {
        // The expected dump of the file initTestCase writes, so the two must change together.
        // Layers stand in the order their shapes are written: 1, then 2. EMPTY adds an element
        // line but no layer.
        return DumpLines(gdsPath, {"\tInput file has 1 libraries",
                                   "\t  - Library [0] has name 'FLOWLIB' and contains 2 elements:",
                                   "\t    * TOP (contains 2 geometries)", "\t    * EMPTY (contains 0 geometries)",
                                   "\t  - Library [0] also contains 2 layers (in order of appearance):",
                                   "\t    * 1", "\t    * 2"});
    }

    // The console splits multi-line messages into lines.
    static QStringList AsConsoleLines(const QStringList &messages) { return messages.join('\n').split('\n'); }

private slots:
    void initTestCase()
    {
        QVERIFY(RegisterTestResources());
        // Never unloaded: the module's items are deleted after the test
        // functions that make them.
        QVERIFY2(dump.load(), qPrintable(dump.errorString()));
        // The exports are found by their plain C names, and resolve gives null for a missing one.
        // The casts check nothing: the signatures in UserModuleApi.h have to agree with those the
        // module was built with.
        getType = reinterpret_cast<GetTypeFunction>(dump.resolve("GetType"));
        getInfo = reinterpret_cast<GetInfoFunction>(dump.resolve("GetInfo"));
        getCaption = reinterpret_cast<GetCaptionFunction>(dump.resolve("GetCaption"));
        getAuthor = reinterpret_cast<GetAuthorFunction>(dump.resolve("GetAuthor"));
        getItem = reinterpret_cast<GetItemFunction>(dump.resolve("GetItem"));
        freeItem = reinterpret_cast<FreeItemFunction>(dump.resolve("FreeItem"));
        QVERIFY(getType && getInfo && getCaption && getAuthor && getItem && freeItem);

        // Must come before a FileInputItem runs, since its Execute goes through the global loader
        // made here.
        CreateLayoutLoader(&loaderLogger, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
        QVERIFY(layoutLoader && layoutLoader->library.isLoaded());

        QVERIFY(dataDir.isValid());
        gdsPath = dataDir.filePath(QStringLiteral("flow.gds"));
        gdsw::GdsWriter gds;
        gds.Header().BeginLibrary("FLOWLIB");
        gds.BeginStructure("TOP").Rect(1, 0, 0, 100, 50).Rect(2, 0, 0, 20, 20).EndStructure();
        gds.BeginStructure("EMPTY").EndStructure();
        gds.EndLibrary();
        // The stream closes when this function returns, so the file is finished before a test
        // function reads it.
        std::ofstream out(QFile::encodeName(gdsPath).constData(), std::ios::binary);
        out.write(reinterpret_cast<const char *>(gds.Data().data()), static_cast<std::streamsize>(gds.Size()));
        QVERIFY(out.good());
    }

    // The loader is destroyed before the log is compared, so a line logged while it shuts down
    // fails the test too. Nothing at all may have been logged through it, from its creation to its
    // end.
    void cleanupTestCase()
    {
        DestroyLayoutLoader();
        QCOMPARE(loaderLogger.lines, QStringList());
    }

    void exportsAndItem()
    {
        QCOMPARE(getType(), 1);
        QCOMPARE(getInfo(), QStringLiteral("This library contains an example of FlowItem DLL usage."));
        QCOMPARE(getCaption(), QStringLiteral("DUMP"));
        const QString author = getAuthor();
        // Checks the form and not the wording: one line with exactly two commas, that is, three
        // parts.
        QVERIFY2(!author.contains('\n') && author.count(',') == 2, qPrintable(author));

        RecordingLogger logger;
        // The scene owns the item once it is added. Declared after the logger, it is destroyed
        // first, so the item never outlives the logger it points to.
        QGraphicsScene scene;
        FlowItem *item = getItem(&logger);
        QVERIFY(item);
        scene.addItem(item);
        QCOMPARE(item->type(), int(FlowItemGraphicsType));
        QCOMPARE(item->itemType, int(USER_DEFINED_ITEM));
        QCOMPARE(item->layoutOwnershipMode, int(LINK));
        QCOMPARE(item->state, int(READY));
        QCOMPARE(item->name, QStringLiteral("DUMP"));
        QCOMPARE(item->headerColor, QColor(38, 38, 38));
        QCOMPARE(item->textLine1, QString());
        QCOMPARE(item->textLine2, QString());
        QCOMPARE(item->logger, static_cast<BasicLogger *>(&logger));
        // A LINK item starts without a layout and makes none of its own; it gets one from its
        // input when it runs.
        QCOMPARE(item->layout, nullptr);
        QCOMPARE(item->inputPorts.size(), 1);
        QCOMPARE(item->inputPorts.first()->direction, int(INPUT));
        QCOMPARE(item->outputPorts.size(), 0);
        QCOMPARE(item->GetTypeName(), QStringLiteral("User-Defined"));
        QCOMPARE(item->GetInfoString(), QStringLiteral("DUMP module info string"));

        QVERIFY(item->Drop());
        QVERIFY(item->OpenResults());
        QVERIFY(item->Reset());
        QVERIFY(item->Properties());
        // The list is compared whole and in call order, so it also shows that creating the item
        // and asking for its type name and info text log nothing.
        QCOMPARE(logger.lines, (QStringList{"'DUMP-DROP' was called", "'DUMP-OPENRESULTS' was called",
                                            "'DUMP-RESET' was called", "'DUMP-PROPERTIES' was called"}));
    }

    void freeItemDeletesOnlyAnItem()
    {
        // Both empty cases have to be harmless: no pointer at all, and a pointer to a null item.
        freeItem(nullptr);
        FlowItem *none = nullptr;
        freeItem(&none);
        QCOMPARE(none, nullptr);

        RecordingLogger logger;
        QGraphicsScene scene;
        FlowItem *item = getItem(&logger);
        scene.addItem(item);
        QCOMPARE(scene.items().size(), 2); // the item and its input port
        // Deleting a graphics item takes it and its child port out of the scene, so the count
        // falls from 2 to 0. The caller's pointer is cleared as well, which makes a second call
        // harmless.
        freeItem(&item);
        QCOMPARE(item, nullptr);
        QVERIFY(scene.items().isEmpty());
        QVERIFY(logger.lines.isEmpty());
    }

    // The item's own run button, pressed as a user would: it links the
    // input's layout without checks, and Execute reports or dumps, never
    // succeeding, so a second press dumps again.
    void runButton_data()
    {
        QTest::addColumn<QString>("input"); // "", "not run" or a fixture
        QTest::addColumn<QStringList>("log");
        const QString called = QStringLiteral("'DUMP-EXECUTE' was called");
        QTest::newRow("input not connected")
            << QString() << QStringList{called, "[error] : Flow item is not connected!"};
        // The connection exists but the port upstream carries a null layout, so the message
        // differs from the one for a missing connection.
        QTest::newRow("connected to an item that has not run")
            << "not run" << QStringList{called, "[error] : Can't access read layout data."};
        QTest::newRow("no library")
            << "no library" << QStringList{called} + DumpLines("empty.gds", {"\tInput file has 0 libraries"});
        QTest::newRow("library without elements and layers")
            << "bare library"
            << QStringList{called}
                   + DumpLines(QStringLiteral("/data/chip_\u00e9.gds"),
                               {"\tInput file has 1 libraries", "\t  - Library [0] has name 'BARE' and contains 0 elements:",
                                "\t  - Library [0] also contains 0 layers (in order of appearance):"});
        QTest::newRow("elements and layers")
            << "elements and layers"
            << QStringList{called}
                   + DumpLines(QStringLiteral("/data/chip_\u00e9.gds"),
                               {"\tInput file has 2 libraries",
                                "\t  - Library [0] has name 'LIB' and contains 2 elements:",
                                "\t    * TOP (contains 3 geometries)", "\t    * EMPTY (contains 0 geometries)",
                                "\t  - Library [0] also contains 3 layers (in order of appearance):",
                                "\t    * 1 [METAL1]", "\t    * 2", QStringLiteral("\t    * -3 [M\u00e9tal]"),
                                "\t  - Library [1] has name 'BARE' and contains 0 elements:",
                                "\t  - Library [1] also contains 0 layers (in order of appearance):"});
        QTest::newRow("an array counts as one geometry")
            << "array"
            << QStringList{called}
                   + DumpLines(QStringLiteral("/data/chip_\u00e9.gds"),
                               {"\tInput file has 1 libraries", "\t  - Library [0] has name 'LIB' and contains 2 elements:",
                                "\t    * CELL (contains 1 geometries)", "\t    * TOP (contains 2 geometries)",
                                "\t  - Library [0] also contains 1 layers (in order of appearance):", "\t    * 1"});
    }

    void runButton()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, log);
        const bool hasLayout = !input.isEmpty() && input != QLatin1String("not run");
        // Declared before the flow, so the layout is deleted after the items that point to it. For
        // the two rows without a layout the pointer is null and the deleter isn't called.
        std::unique_ptr<Layout, void (*)(Layout *)> fixture(hasLayout ? NewFixture(input) : nullptr, &DeleteLayout);
        TestFlow flow;
        TestItem *up = flow.Add("U", NEW, 0, true);
        FlowItem *item = getItem(&flow.logger);
        flow.scene.addItem(item);
        item->setPos(0, 150);
        // The layout is put on the output port, where a connected item looks for it, without
        // running the item upstream.
        up->outputPorts.first()->layout = fixture.get();
        if (!input.isEmpty())
            flow.Connect(up, item);
        QGraphicsView view(&flow.scene);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // The run button lies 40 to the right of the item's position. The scene point is mapped to
        // viewport pixels, because the click goes to the viewport.
        ClickViewport(view.viewport(), Qt::LeftButton, view.mapFromScene(item->pos() + QPointF(40, 0)));
        QCOMPARE(flow.logger.lines, log);
        QCOMPARE(item->state, int(READY));
        // The same pointer and not an equal layout: the item links what its input offers, and
        // holds null where there was nothing to link.
        QCOMPARE(item->layout, fixture.get());

        flow.logger.lines.clear();
        ClickViewport(view.viewport(), Qt::LeftButton, view.mapFromScene(item->pos() + QPointF(40, 0)));
        QCOMPARE(flow.logger.lines, log);
        QVERIFY(flow.journal.isEmpty()); // the item upstream is left alone
    }

    // From the user palette's tile to a flow run, on a real canvas with the
    // module as the loader accepts it.
    void onTheCanvas()
    {
        TestCanvas canvas;
        // The list owns the module once it is appended, and the guard below frees it. The guard
        // runs before the canvas is destroyed, so the DUMP item is deleted after its UserModule is
        // gone; the handle in dump keeps the library's code loaded until then.
        auto *module = new UserModule;
        module->logger = &canvas.logger;
        QVERIFY(module->Load(DumpModulePath));
        canvas.modules.append(module);
        const auto release = qScopeGuard([&] { FreeUserModules(&canvas.modules); });

        UserFlowItemsListWidget palette(nullptr, &canvas.modules);
        QListWidget *tiles = UserTiles(&palette);
        QVERIFY(tiles);
        QCOMPARE(tiles->count(), 1);
        const QByteArray record = TileRecord(tiles, 0);
        QCOMPARE(record, EncodeFlowItemDragRecord(USER_DEFINED_ITEM, FirstUserItemId));

        const QPoint dropAt = canvas.viewPos(QPointF(0, 150));
        QVERIFY(DropOnView(canvas.view, FlowItemMimeType, record, dropAt));
        QCOMPARE(canvas.flowItems().size(), 1);
        FlowItem *dumpItem = canvas.flowItems().first();
        QCOMPARE(dumpItem->name, QStringLiteral("DUMP"));
        // The drop lands on a whole pixel, so the expected position is that pixel mapped back to
        // the scene, which may differ slightly from (0, 150).
        QCOMPARE(dumpItem->pos(), canvas.view->mapToScene(dropAt));
        QCOMPARE(canvas.lines(), QStringList{"'DUMP-DROP' was called"});

        auto *input = canvas.add(new FileInputItem(gdsPath, &canvas.logger), QPointF(0, 0));
        canvas.clearLog();
        canvas.connect(input->outputPorts.first(), dumpItem->inputPorts.first());
        QCOMPARE(dumpItem->inputPorts.first()->connections.size(), 1);
        QCOMPARE(canvas.lines(), QStringList{"Two blocks are connected: 'Import' and 'User-Defined'"});

        canvas.clearLog();
        // Clicks left of the centre, away from the run button on the right, so the item is
        // selected and not run. The empty log checked further down confirms this for both clicks.
        QTest::mouseClick(canvas.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          canvas.viewPos(dumpItem->scenePos() + QPointF(-40, 5)));
        QVERIFY(dumpItem->isSelected());
        QCOMPARE(canvas.console.itemInfoView->toPlainText(), QStringLiteral("DUMP module info string"));

        // A right click selects without a menu; a menu would block in its
        // own loop until this closes it and notes its entries.
        canvas.view->scene->clearSelection();
        QStringList shown;
        WindowAnswer *menuAnswer = AnswerPopupMenu(QString(), &shown);
        const QPoint at = canvas.viewPos(dumpItem->scenePos() + QPointF(-40, 5));
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, canvas.view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(canvas.view->viewport(), &rightClick);
        menuAnswer->Withdraw(); // a menu would have been answered in its own loop by now
        QVERIFY(shown.isEmpty());
        QVERIFY(dumpItem->isSelected());
        QCOMPARE(canvas.lines(), QStringList());

        // The run dumps what was read, then stops at the item that never
        // succeeds.
        RunFlow(canvas.view->scene, &canvas.logger);
        QCOMPARE(canvas.lines(),
                 AsConsoleLines(QStringList{"'IMPORT-EXECUTE' was called", "'DUMP-EXECUTE' was called"}
                                + FileDumpLines() + QStringList{"[error] : Flow run aborted."}));
        QCOMPARE(input->state, int(EXECUTED));
        QCOMPARE(dumpItem->state, int(READY));
        QCOMPARE(dumpItem->layout, input->layout);
    }

    // The main window of a program started where modules/ holds the DUMP
    // module: the scan's lines, the tile, DUMP items dropped, one run in a
    // flow and one alone; closing it deletes them through module code.
    void closingTheMainWindowWithDumpItems()
    {
        QTemporaryDir workDir;
        QVERIFY(workDir.isValid());
        QVERIFY(QDir(workDir.path()).mkdir(QStringLiteral("modules")));
        QVERIFY(QFile::link(DumpModulePath, workDir.filePath(QStringLiteral("modules/libQuenlo_DLL_FlowItem.so"))));
        // Set before the window is made, because the window looks for modules/ in the current
        // directory.
        ScopedWorkingDirectory cwd(workDir.path());

        Logger logger;
        // The QPointer turns null when the window is deleted. The guard therefore cleans up after
        // a failed check and does nothing once the window has closed and deleted itself.
        QPointer<MainWindow> window = new MainWindow(&logger);
        const auto closeOnFailure = qScopeGuard([&] { delete window; });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        const QStringList scan = AsConsoleLines(
            {"\nStarting 'modules' directory files processing (found 1 libraries in 'modules' directory.)...",
             "Processing library 'libQuenlo_DLL_FlowItem.so' [1 of 1]...",
             "Files in 'modules' directory were processed. 1 file(s) found in 'modules' directory, 1 file(s) "
             "accepted.\n"});
        // The first two console lines are skipped. The three messages make five lines, since the
        // first begins and the last ends with a line break: blank, "Starting", "Processing",
        // "Files", blank.
        QCOMPARE(LogLines(window->console).mid(2, scan.size()), scan);
        QCOMPARE(window->modules->size(), 1);
        QCOMPARE(window->modules->first()->caption, QStringLiteral("DUMP"));
        auto *palettes = qobject_cast<QTabWidget *>(window->flowItemsDock->widget());
        QVERIFY(palettes);
        QCOMPARE(palettes->tabText(palettes->indexOf(window->userItemsList)), QStringLiteral("User items"));
        QListWidget *tiles = UserTiles(window->userItemsList);
        QVERIFY(tiles);
        QCOMPARE(tiles->count(), 1);

        FlowWidget *view = window->flowWidget;
        for (const QPointF &at : {QPointF(0, 150), QPointF(200, 150)})
            QVERIFY(DropOnView(view, FlowItemMimeType, TileRecord(tiles, 0), view->mapFromScene(at)));
        QList<FlowItem *> dumps = FlowItemsOf(view->scene);
        QCOMPARE(dumps.size(), 2);
        // The order of the items in the scene isn't relied on. They were dropped near x = 0 and x
        // = 200, so 100 tells them apart.
        FlowItem *linked = dumps.first()->pos().x() < 100 ? dumps.first() : dumps.last();
        auto *input = new FileInputItem(gdsPath, &logger);
        view->scene->addItem(input);
        DragBetweenPorts(view, input->outputPorts.first(), linked->inputPorts.first());
        QCOMPARE(linked->inputPorts.first()->connections.size(), 1);

        window->OnMenu_Flow_Run();
        // Neither DUMP item can succeed, so the run aborts whichever comes first. Just the last
        // line is compared, which leaves their order open.
        QCOMPARE(LogLines(window->console).last(), QStringLiteral("[error] : Flow run aborted."));
        QCOMPARE(linked->layout, input->layout);
        // Needed beside the comparison above, which two null pointers would also pass.
        QVERIFY(linked->layout);

        window->close();
        // The window is deleted some time after close returns, so this keeps the event loop
        // running until the pointer clears.
        QTRY_VERIFY(window.isNull());
    }

    // The real program started where modules/ holds the DUMP module: its log
    // shows the scan after the banner, and closing its window ends it
    // normally (in the sanitizer build a fault or leak at exit would not).
    void programLoadsTheDumpModuleAndClosesCleanly()
    {
        QTemporaryDir workDir;
        QVERIFY(workDir.isValid());
        QVERIFY(QDir(workDir.path()).mkdir(QStringLiteral("modules")));
        QVERIFY(QFile::copy(DumpModulePath, workDir.filePath(QStringLiteral("modules/libQuenlo_DLL_FlowItem.so"))));
        QProcess program;
        // The program finds modules/ and writes its log relative to this directory, so it has to
        // be set before the start.
        program.setWorkingDirectory(workDir.path());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(QUENLO_EXE_PATH), QStringList());
        QVERIFY(program.waitForStarted());

        const QString logPath = workDir.filePath(QStringLiteral("QNL_log.log"));
        // "accepted." ends the last message of the scan, so the lines compared below are written
        // once it shows up.
        QTRY_VERIFY_WITH_TIMEOUT(ReadFile(logPath).contains(QStringLiteral("accepted.")), 30000);
        const QStringList lines = ReadFile(logPath).split('\n');
        QCOMPARE(lines.mid(2, 5),
                 (QStringList{"", "Starting 'modules' directory files processing (found 1 libraries in 'modules' "
                                  "directory.)...",
                              "Processing library 'libQuenlo_DLL_FlowItem.so' [1 of 1]...",
                              "Files in 'modules' directory were processed. 1 file(s) found in 'modules' directory, "
                              "1 file(s) accepted.",
                              ""}));

        int closeRequests = 0;
        const QByteArray title = QStringLiteral("Quenlo - %1 [New Flow]").arg(QLatin1String(QuenloVersionText)).toUtf8();
        // The macro may evaluate its expression again after it has first held. Adding up the
        // requests keeps the sum above 0 even if the window is already gone and the later call
        // closes none.
        QTRY_VERIFY_WITH_TIMEOUT((closeRequests += CloseX11Windows(title.constData())) > 0, 30000);
        // A program that doesn't end in time is killed, which shows as a crash exit and fails the
        // next check instead of leaving a process behind.
        if (!program.waitForFinished(30000))
            program.kill();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_MAIN(DumpModuleTest)
#include "tst_DumpModule.moc"
