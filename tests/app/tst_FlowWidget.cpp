// The flow view: the drag record, item creation by drop with every refusal
//, and the view's destruction.

#include "AppTestSupport.h"
#include "FlowCanvasTestSupport.h"

#include "FlowItem_Edit.h"
#include "FlowSceneEventFilter.h"
#include "UserModule.h"

#include <QDialog>
#include <QPointer>

namespace {

// Sends drag records into a flow view and checks what lands in the scene and what is written to
// the log. A record is a type and an id in eight bytes; the data rows turn such records into drops
// on a fresh TestCanvas, and the resulting item is compared with StandardTable. User-defined drops
// go through UserModule records whose func_GetItem points at the functions in this namespace, with
// getItemLogger carrying back the logger they were handed. initTestCase has to succeed first,
// because it makes a temporary directory current and puts the Edit template there.
struct Expected {
    QString name;
    int mode;
    int inputs;
    int outputs;
    QColor header;
};

// The keys are the type numbers a drag record carries. Type 1 has no row because a user-defined
// item is made by its module, so its name and ports are not fixed here.
QMap<int, Expected> StandardTable()
{
    return {
        {2, {QStringLiteral("IMPORT"), NEW, 0, 1, QColor(255, 0, 0)}},
        {3, {QStringLiteral("EDIT"), NEW, 0, 1, QColor(255, 0, 0)}},
        {4, {QStringLiteral("EXPORT"), NONE, 1, 0, QColor(255, 0, 0)}},
        {5, {QStringLiteral("MAP"), LINK, 1, 1, QColor(246, 168, 0)}},
        {6, {QStringLiteral("EXTRACT"), COPY, 1, 1, QColor(246, 168, 0)}},
        {7, {QStringLiteral("HEAL"), COPY, 1, 1, QColor(139, 55, 78)}},
        {8, {QStringLiteral("FLATTEN"), COPY, 1, 1, QColor(139, 55, 78)}},
        {9, {QStringLiteral("BOOLEAN"), COPY, 1, 1, QColor(246, 168, 0)}},
        {10, {QStringLiteral("SIZE"), COPY, 1, 1, QColor(246, 168, 0)}},
        {11, {QStringLiteral("COMPARE"), NEW, 2, 1, QColor(139, 55, 78)}},
    };
}

// Takes ints so that a byte such as 0xff can be written inside braces, where a signed char would
// be rejected as narrowing; the cast then keeps the low eight bits.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(static_cast<char>(v));
    return bytes;
}

// What a module's GetItem answers in the tests.
BasicLogger *getItemLogger = nullptr;
// Stores the logger before building the item, so userItemDrops can tell that the view passed the
// module's own logger and not the canvas's.
FlowItem *TestGetItem(BasicLogger *logger)
{
    getItemLogger = logger;
    auto *item = new ScriptedItem(USER_DEFINED_ITEM, QStringLiteral("USER"), logger, LINK);
    item->AddInputPort();
    return item;
}
// A function that exists but makes nothing. This differs from a null func_GetItem, and
// userItemDrops covers both.
FlowItem *TestGetNoItem(BasicLogger *)
{
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot ending in _data
// first, to supply the rows of the slot with the same name.
class FlowWidgetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void dragRecordIsTwoBigEndianInt32s();
    void dragRecordDecodesShortPayloadsAsZero_data();
    void dragRecordDecodesShortPayloadsAsZero();

    void dropRecords_data();
    void dropRecords();
    void dropPlacesTheItemCentreAtTheDropPoint();
    void everyItemCanBeScrolledTo();
    void dragEnterAcceptsOnlyTheFlowItemType();
    void userItemDrops();
    void viewBuildsAndTearsDownItsSceneAndFilter();

private:
    // QTemporaryDir removes its directory when this object is destroyed, so the process must have
    // left it by then.
    QTemporaryDir workDir;
    QString previousDir;
};

void FlowWidgetTest::initTestCase()
{
    RegisterTestResources();
    // Edit drops need the template in the working directory.
    QVERIFY(workDir.isValid());
    // Has to be read before the next line changes the current directory, or cleanupTestCase would
    // return to the temporary one.
    previousDir = QDir::currentPath();
    QDir::setCurrent(workDir.path());
    QVERIFY(QDir().mkpath(QStringLiteral("templates")));
    // QFile::copy creates no directories, so the templates folder must be there before this step.
    QVERIFY(QFile::copy(QStringLiteral(QUENLO_EDIT_TEMPLATE), EditTemplateFilePath));
}

void FlowWidgetTest::cleanupTestCase()
{
    QDir::setCurrent(previousDir);
}

// Pins the exact bytes, not just a round trip, so that encoder and decoder cannot change together
// unnoticed. Example: 4131 is 0x1023, since 0x10 * 256 + 0x23 = 4096 + 35, which gives the last
// two bytes 0x10, 0x23.
void FlowWidgetTest::dragRecordIsTwoBigEndianInt32s()
{
    QCOMPARE(FlowItemMimeType, QStringLiteral("application/x-dndflowitemdata"));
    QCOMPARE(EncodeFlowItemDragRecord(6, 0), Bytes({0, 0, 0, 6, 0, 0, 0, 0}));
    QCOMPARE(EncodeFlowItemDragRecord(1, 4131), Bytes({0, 0, 0, 1, 0, 0, 0x10, 0x23}));
    // A negative type is written in two's complement, so -1 becomes four 0xff bytes; the id 4141
    // is 4096 + 45, hence 0x10, 0x2d.
    QCOMPARE(EncodeFlowItemDragRecord(-1, 4141), Bytes({0xff, 0xff, 0xff, 0xff, 0, 0, 0x10, 0x2d}));
    int type = -5, id = -5;
    DecodeFlowItemDragRecord(EncodeFlowItemDragRecord(1, 4141), &type, &id);
    QCOMPARE(type, 1);
    QCOMPARE(id, 4141);
}

void FlowWidgetTest::dragRecordDecodesShortPayloadsAsZero_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("id");
    QTest::newRow("empty") << QByteArray() << 0 << 0;
    QTest::newRow("3 bytes") << Bytes({0, 0, 0}) << 0 << 0;
    QTest::newRow("type only") << Bytes({0, 0, 0, 3}) << 3 << 0;
    // Three of the four id bytes are present, but an incomplete number counts as 0 and is not
    // assembled from what is there. The complete type before it is still read.
    QTest::newRow("7 bytes") << Bytes({0, 0, 0, 1, 0, 0, 0x10}) << 1 << 0;
    // The ninth byte lies past the record and is ignored.
    QTest::newRow("9 bytes") << Bytes({0, 0, 0, 1, 0, 0, 0x10, 0x23, 7}) << 1 << 4131;
}

void FlowWidgetTest::dragRecordDecodesShortPayloadsAsZero()
{
    QFETCH(QByteArray, payload);
    // -5 is not expected by any row, so an output that the decoder leaves untouched shows up as a
    // failure, even for the empty payload.
    int type = -5, id = -5;
    DecodeFlowItemDragRecord(payload, &type, &id);
    QTEST(type, "type");
    QTEST(id, "id");
}

void FlowWidgetTest::dropRecords_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("createdType"); // 0: nothing is created
    QTest::addColumn<QStringList>("log"); // "*" at the end: any text follows

    const QString mime = FlowItemMimeType;
    const QStringList unsupported{QStringLiteral("[error] : Unsupported item type was dropped")};
    const QStringList incorrectId{QStringLiteral("[error] : User-defined flow item has incorrect ID.")};

    QTest::newRow("type 0") << mime << EncodeFlowItemDragRecord(0, 0) << 0 << unsupported;
    // Import asks for its files; the test cancels, which undoes the drop.
    QTest::newRow("type 2 Import, cancelled") << mime << EncodeFlowItemDragRecord(2, 0) << 0
                                              << QStringList{QStringLiteral("'IMPORT-DROP' was called")};
    QTest::newRow("type 3 Edit") << mime << EncodeFlowItemDragRecord(3, 0) << 3
                                 << QStringList{QStringLiteral("'EDIT-DROP' was called"),
                                                QStringLiteral("Temp file name : *")};
    QTest::newRow("type 4 Export") << mime << EncodeFlowItemDragRecord(4, 0) << 4
                                   << QStringList{QStringLiteral("'EXPORT-DROP' was called")};
    QTest::newRow("type 5 Map") << mime << EncodeFlowItemDragRecord(5, 0) << 5
                                << QStringList{QStringLiteral("'MAP-DROP' was called")};
    QTest::newRow("type 6 Extract") << mime << EncodeFlowItemDragRecord(6, 0) << 6
                                    << QStringList{QStringLiteral("'EXTRACT-DROP' was called")};
    QTest::newRow("type 7 Heal") << mime << EncodeFlowItemDragRecord(7, 0) << 7
                                 << QStringList{QStringLiteral("'HEAL-DROP' was called")};
    QTest::newRow("type 8 Flatten") << mime << EncodeFlowItemDragRecord(8, 0) << 8
                                    << QStringList{QStringLiteral("'FLATTEN-DROP' was called")};
    QTest::newRow("type 9 Boolean") << mime << EncodeFlowItemDragRecord(9, 0) << 9
                                    << QStringList{QStringLiteral("'BOOLEAN-DROP' was called")};
    QTest::newRow("type 10 Size") << mime << EncodeFlowItemDragRecord(10, 0) << 10
                                  << QStringList{QStringLiteral("'SIZE-DROP' was called")};
    QTest::newRow("type 11 Compare") << mime << EncodeFlowItemDragRecord(11, 0) << 11
                                     << QStringList{QStringLiteral("'COMPARE-DROP' was called")};
    QTest::newRow("type 12") << mime << EncodeFlowItemDragRecord(12, 0) << 0 << unsupported;
    QTest::newRow("type -1") << mime << EncodeFlowItemDragRecord(-1, 0) << 0 << unsupported;
    // A standard type is created whatever id comes with it, even one from the range used for
    // modules.
    QTest::newRow("standard id ignored") << mime << EncodeFlowItemDragRecord(4, 4131) << 4
                                         << QStringList{QStringLiteral("'EXPORT-DROP' was called")};
    // 4130 and 4142 lie just outside the id range 4131 to 4141. The ids inside it are refused here
    // as well, with the same message, because this canvas has no modules.
    QTest::newRow("user id 4130") << mime << EncodeFlowItemDragRecord(1, 4130) << 0 << incorrectId;
    QTest::newRow("user id 4131, no modules") << mime << EncodeFlowItemDragRecord(1, 4131) << 0 << incorrectId;
    QTest::newRow("user id 4141, no modules") << mime << EncodeFlowItemDragRecord(1, 4141) << 0 << incorrectId;
    QTest::newRow("user id 4142") << mime << EncodeFlowItemDragRecord(1, 4142) << 0 << incorrectId;
    QTest::newRow("user id 0") << mime << EncodeFlowItemDragRecord(1, 0) << 0 << incorrectId;
    // An empty payload decodes as type 0, so it ends in the same message as the explicit type 0
    // row.
    QTest::newRow("empty payload") << mime << QByteArray() << 0 << unsupported;
    // The single id byte 0x10 is not enough for a number, so the id becomes 0 and is refused like
    // the row with user id 0.
    QTest::newRow("short payload, type 1") << mime << Bytes({0, 0, 0, 1, 0x10}) << 0 << incorrectId;
    QTest::newRow("short payload, type 6 only") << mime << Bytes({0, 0, 0, 6}) << 6
                                                << QStringList{QStringLiteral("'EXTRACT-DROP' was called")};
    // The payload is a valid Extract record, so the MIME type alone causes the refusal, and
    // nothing is logged.
    QTest::newRow("other MIME type") << QStringLiteral("text/plain") << EncodeFlowItemDragRecord(6, 0) << 0
                                     << QStringList();
}

// Performs one drop per row, then checks in turn the acceptance, the log, and the scene. Rows that
// create nothing stop after checking that the scene is empty.
void FlowWidgetTest::dropRecords()
{
    QFETCH(QString, mimeType);
    QFETCH(QByteArray, payload);
    QFETCH(int, createdType);
    QFETCH(QStringList, log);

    TestCanvas canvas;
    int droppedType = 0;
    int droppedId = 0;
    DecodeFlowItemDragRecord(payload, &droppedType, &droppedId);
    // The answer must be in place before the drop, because the modal dialog opens while the drop
    // is being handled. Rows that open no dialog arm nothing.
    if (mimeType == FlowItemMimeType && droppedType == IMPORT_ITEM)
        OnModal([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
    const bool accepted = canvas.drop(mimeType, payload, QPoint(200, 150));
    QCOMPARE(accepted, createdType != 0);

    const QStringList lines = canvas.lines();
    // Comparing the sizes first keeps lines[i] in range below, since a failed QCOMPARE leaves the
    // function.
    QCOMPARE(lines.size(), log.size());
    for (int i = 0; i < log.size(); ++i) {
        if (log[i].endsWith(QLatin1Char('*')))
            QVERIFY2(lines[i].startsWith(log[i].chopped(1)), qPrintable(lines[i]));
        else
            QCOMPARE(lines[i], log[i]);
    }

    const QList<FlowItem *> items = canvas.flowItems();
    if (createdType == 0) {
        // Looks at everything in the scene, not just flow items, so a leftover port or other part
        // of an undone item would be noticed too.
        QVERIFY(canvas.view->scene->items().isEmpty());
        return;
    }
    QCOMPARE(items.size(), 1);
    FlowItem *item = items.first();
    const Expected expected = StandardTable().value(createdType);
    QCOMPARE(item->itemType, createdType);
    QCOMPARE(item->name, expected.name);
    QCOMPARE(item->layoutOwnershipMode, expected.mode);
    QCOMPARE(item->inputPorts.size(), expected.inputs);
    QCOMPARE(item->outputPorts.size(), expected.outputs);
    QCOMPARE(item->headerColor, expected.header);
    QCOMPARE(item->headerColor.alpha(), 255);
    QCOMPARE(item->state, int(READY));
    QCOMPARE(item->layout, static_cast<Layout *>(nullptr));
    // QCOMPARE needs both sides to have the same type, hence the cast to the base class pointer.
    QCOMPARE(item->logger, static_cast<BasicLogger *>(&canvas.logger));
    if (createdType == EDIT_ITEM) {
        auto *edit = static_cast<FlowItem_Edit *>(item);
        QCOMPARE(edit->textLine2, QFileInfo(edit->tempFilePath).fileName());
        // Index 1 exists because the Edit row expects two log lines and the sizes were compared
        // above. This checks the full path for which the row's "*" accepted any text.
        QCOMPARE(lines[1], QStringLiteral("Temp file name : ") + edit->tempFilePath);
    }
}

void FlowWidgetTest::dropPlacesTheItemCentreAtTheDropPoint()
{
    TestCanvas canvas;
    const QPoint at(333, 222);
    QVERIFY(canvas.dropRecord(EXTRACT_ITEM, 0, at));
    FlowItem *item = canvas.flowItems().value(0);
    QVERIFY(item);
    QCOMPARE(item->pos(), canvas.view->mapToScene(at));
    // Scene y grows downwards, so the input port sits 30 units above the item's centre and the
    // output port 30 below it.
    QCOMPARE(item->inputPorts.first()->scenePos(), canvas.view->mapToScene(at) + QPointF(0, -30));
    QCOMPARE(item->outputPorts.first()->scenePos(), canvas.view->mapToScene(at) + QPointF(0, 30));
}

// Items dropped anywhere on a large view stay reachable when the view
// shrinks (as when the layout viewer's dock opens beside it): the scene
// grows to hold them, and the view does not jump while it grows.
void FlowWidgetTest::everyItemCanBeScrolledTo()
{
    TestCanvas canvas;
    QCOMPARE(canvas.view->scene->sceneRect(), QRectF(0, 0, 200, 200));
    // The first two points are 760 by 560 pixels apart. In an unscaled view they cannot both fall
    // inside the initial 200 by 200 scene, so the scene has to grow.
    const QList<QPoint> drops{{20, 20}, {780, 580}, {30, 570}, {400, 300}};
    for (const QPoint &at : drops) {
        QVERIFY(canvas.dropRecord(EXTRACT_ITEM, 0, at));
        // Lets pending events run before the scene rectangle is read, as QGraphicsScene reports
        // its changes through the event loop.
        QApplication::processEvents();
        for (FlowItem *item : canvas.flowItems())
            QVERIFY2(canvas.view->scene->sceneRect().contains(item->sceneBoundingRect().adjusted(-20, -20, 20, 20)),
                     "an item lies outside the scene");
    }
    // Each item is still where it was dropped.
    QList<FlowItem *> items = canvas.flowItems();
    QCOMPARE(items.size(), drops.size());
    // Checked after the last drop, so it also covers shifts that later growth could cause in items
    // placed earlier.
    for (FlowItem *item : items)
        QVERIFY2(drops.contains(canvas.view->mapFromScene(item->pos())), "an item moved on the view");

    canvas.view->resize(300, 200);
    QApplication::processEvents();
    for (FlowItem *item : items) {
        // A view scrolls only within its scene rectangle, so an item left outside it could not be
        // brought fully into the viewport.
        canvas.view->ensureVisible(item);
        const QRect onView = canvas.view->mapFromScene(item->sceneBoundingRect()).boundingRect();
        QVERIFY2(canvas.view->viewport()->rect().contains(onView),
                 qPrintable(QStringLiteral("item at %1, %2 cannot be scrolled to")
                                .arg(QString::number(item->pos().x()), QString::number(item->pos().y()))));
    }
    // Moving an item far away grows the scene too.
    items.first()->setPos(-2000, 1500);
    QApplication::processEvents();
    QVERIFY(canvas.view->scene->sceneRect().contains(items.first()->sceneBoundingRect()));
}

void FlowWidgetTest::dragEnterAcceptsOnlyTheFlowItemType()
{
    TestCanvas canvas;
    QMimeData ours;
    ours.setData(FlowItemMimeType, EncodeFlowItemDragRecord(4, 0));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &ours, Qt::LeftButton, Qt::NoModifier);
    // QGraphicsView gets its drag events through the viewport, so the event is sent there and not
    // to the view itself.
    QApplication::sendEvent(canvas.view->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    // The drag offers both copy and move; the view must settle on copy.
    QCOMPARE(enter.dropAction(), Qt::CopyAction);

    QMimeData other;
    // The text is the name of a standard item, which shows that the MIME type decides and not the
    // content.
    other.setText(QStringLiteral("EXPORT"));
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas.view->viewport(), &refused);
    QVERIFY(!refused.isAccepted());
    QVERIFY(canvas.view->acceptDrops());
}

void FlowWidgetTest::userItemDrops()
{
    TestCanvas canvas;
    // Records whose libraries are loaded: any shared library serves, since
    // the view only asks whether it is loaded and calls func_GetItem.
    const QString libraryPath = QDir(QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR)).filePath(QStringLiteral("libQuenlo_DLL_Layout.so"));
    // A logger separate from the canvas's, so that the two can be told apart, but writing to the
    // same console so that its lines appear in canvas.lines().
    Logger moduleLogger;
    moduleLogger.console = &canvas.console;
    // Twelve modules are one more than the ids can reach: positions 0 to 10 are valid, and
    // position 11 tests the upper limit.
    for (int i = 0; i < 12; ++i) {
        auto *module = new UserModule;
        module->logger = &moduleLogger;
        if (i != 1) {
            module->library.setFileName(libraryPath);
            QVERIFY2(module->library.load(), qPrintable(module->library.errorString()));
        }
        // Position 2 has no function and position 3 has one that returns null. Position 1 has a
        // working function but no loaded library, so each refusal has a single cause.
        module->func_GetItem = i == 2 ? nullptr : i == 3 ? &TestGetNoItem : &TestGetItem;
        canvas.modules.append(module);
    }

    // Position 0: the module makes the item with the record's logger.
    getItemLogger = nullptr;
    QVERIFY(canvas.dropRecord(USER_DEFINED_ITEM, FirstUserItemId, QPoint(100, 100)));
    QCOMPARE(getItemLogger, static_cast<BasicLogger *>(&moduleLogger));
    QCOMPARE(canvas.flowItems().size(), 1);
    QCOMPARE(canvas.flowItems().first()->name, QStringLiteral("USER"));
    QCOMPARE(canvas.lines(), QStringList{QStringLiteral("'USER-DROP' was called")});
    canvas.clearLog();

    // Library not loaded, no GetItem, GetItem answering null: refused silently.
    for (int position : {1, 2, 3})
        QVERIFY(!canvas.dropRecord(USER_DEFINED_ITEM, FirstUserItemId + position, QPoint(100, 200)));
    QCOMPARE(canvas.flowItems().size(), 1);
    QCOMPARE(canvas.lines(), QStringList());

    // The last reachable id, and the twelfth module beyond the range.
    QVERIFY(canvas.dropRecord(USER_DEFINED_ITEM, FirstUserItemId + 10, QPoint(300, 100)));
    QCOMPARE(canvas.flowItems().size(), 2);
    canvas.clearLog();
    QVERIFY(!canvas.dropRecord(USER_DEFINED_ITEM, FirstUserItemId + 11, QPoint(300, 200)));
    QCOMPARE(canvas.lines(), QStringList{QStringLiteral("[error] : User-defined flow item has incorrect ID.")});
    QCOMPARE(canvas.flowItems().size(), 2);

    // The items go with the canvas; the records stay the test's.
    delete canvas.view;
    // The user items hold a pointer to moduleLogger, which is declared after canvas and so
    // destroyed before it. The view and its items therefore go first, while that logger and the
    // modules still exist.
    canvas.view = nullptr;
    for (UserModule *module : canvas.modules) {
        if (module->library.isLoaded())
            module->library.unload();
        delete module;
    }
    // The list held the pointers just deleted; it must be empty before a new view is given its
    // address.
    canvas.modules.clear();
    canvas.view = new FlowWidget(nullptr, &canvas.logger, &canvas.modules);
}

void FlowWidgetTest::viewBuildsAndTearsDownItsSceneAndFilter()
{
    Logger logger;
    ConsoleWidget console(nullptr);
    logger.console = &console;
    auto *view = new FlowWidget(nullptr, &logger, nullptr);
    QCOMPARE(view->scene->logger, &logger);
    QCOMPARE(view->sceneFilter->parent(), static_cast<QObject *>(view));
    QCOMPARE(view->sceneFilter->view, view);
    QCOMPARE(view->sceneFilter->scene, view->scene);
    QCOMPARE(view->scene->sceneRect(), QRectF(0, 0, 200, 200));
    QCOMPARE(view->dragMode(), QGraphicsView::RubberBandDrag);
    // The scene has no QObject parent, so Qt would not delete it along with the view. The isNull
    // check after the delete shows that the view does so itself.
    QCOMPARE(view->scene->parent(), static_cast<QObject *>(nullptr));
    QVERIFY(view->acceptDrops());

    // Executed items joined on the canvas: tearing down resets the one below
    // (its messages still reach the console here), and everything goes.
    auto *top = NewSource(QStringLiteral("TOP"), &logger);
    auto *below = new ScriptedItem(EXPORT_ITEM, QStringLiteral("BELOW"), &logger, NONE);
    below->AddInputPort();
    view->scene->addItem(top);
    view->scene->addItem(below);
    auto *connection = new FlowItemConnection;
    view->scene->addItem(connection);
    connection->sourcePort = top->outputPorts.first();
    connection->destPort = below->inputPorts.first();
    // The connection is entered by hand on both sides: it knows its two ports, and each port lists
    // it.
    top->outputPorts.first()->connections << connection;
    below->inputPorts.first()->connections << connection;
    // The source runs first, so that its layout is there for the item below.
    QVERIFY(top->ExecuteOrOpenResults());
    QVERIFY(below->ExecuteOrOpenResults());
    top->setSelected(true);
    // A QPointer turns null when its object is destroyed, which lets the deletion be checked
    // without touching freed memory.
    QPointer<FlowScene> scene = view->scene;
    QPointer<FlowSceneEventFilter> filter = view->sceneFilter;
    // Drops the lines from the two executions, leaving only what the teardown writes.
    console.logView->clear();
    delete view;
    QVERIFY(scene.isNull());
    QVERIFY(filter.isNull());
    // Whether the item below is reset depends on which item the scene
    // deletes first; nothing else may be written.
    const QStringList lines = LogLines(&console);
    QVERIFY2(lines.isEmpty() || lines == QStringList{QStringLiteral("'BELOW-RESET' was called")},
             qPrintable(lines.join(QLatin1Char('|'))));
    // The console is declared after the logger and destroyed before it, so the logger must not
    // keep pointing to it.
    logger.console = nullptr;
}

QTEST_MAIN(FlowWidgetTest)
#include "tst_FlowWidget.moc"
