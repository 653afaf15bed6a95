// The flow run and the main window's Run, Run To, Stop and Reset
// commands on flows built in the test; copies go through the real layout
// library of the build folder.

#include "AppTestSupport.h"
#include "FlowCanvasTestSupport.h"

#include "FlowItem_Edit.h"
#include "FlowRun.h"
#include "LayoutLoader.h"
#include "MainWindow.h"
#include "StandardFlowItems.h"

#include <QAction>
#include <QDockWidget>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionGraphicsItem>

namespace {

// Builds small flows on a TestCanvas from standard and scripted items, runs or resets them, and
// compares the log lines, item states and layout pointers that result. A layout travels from an
// executed item to its output port and on to the joined input port, so pointer equality shows who
// shares a layout and who owns a copy. The set-up loads the layout library and moves to a
// temporary directory before the first test. The last two tests drive the same commands through
// the main window's actions.
FlowItem *Standard(TestCanvas &canvas, int type, const QPointF &at)
{
    return canvas.add(CreateStandardFlowItem(type, &canvas.logger), at);
}

// Ports are optional so that a test can shape the item's role: an item without an input port can
// start a run, and one without an output port ends a branch.
ScriptedItem *Scripted(TestCanvas &canvas, int type, const QString &name, int mode, bool input, bool output,
                       const QPointF &at)
{
    auto *item = canvas.add(new ScriptedItem(type, name, &canvas.logger, mode), at);
    if (input)
        item->AddInputPort();
    if (output)
        item->AddOutputPort();
    return item;
}

// Builds the line logged for an operation: Called("HEAL", "RESET") gives "'HEAL-RESET' was
// called".
QString Called(const char *item, const char *operation)
{
    return QStringLiteral("'%1-%2' was called").arg(QLatin1String(item), QLatin1String(operation));
}

// The warning at the end of a run that reached an Export without an output file.
const QString NothingWritten = QStringLiteral(
    "[warning] : 'EXPORT' wrote nothing: it has no output file. Choose one with its settings (gear) button.");

// The run/view button as the item paints it: rows -5 to 5 of the 16 x 16
// area at (34, -5), clear of the text lines.
QImage ButtonImage(FlowItem *item)
{
    QImage image(140, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Moves the item's origin to (70, 25), so the button at (34, -5) lands at (104, 20), where the
    // copy below begins.
    painter.translate(70, 25);
    QStyleOptionGraphicsItem option;
    item->paint(&painter, &option, nullptr);
    painter.end();
    return image.copy(70 + 34, 25 - 5, 16, 11);
}

// Draws the icon over the grey that lies behind the button and cuts it to the same 16 x 11 pixels
// as ButtonImage: rows -5 to 5 are 11 rows. Size, format and background must match there, or the
// comparison fails whatever the icon.
QImage ExpectedButton(const char *resource)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(152, 152, 152));
    QPainter painter(&image);
    painter.drawPixmap(0, 0, QPixmap(QString::fromLatin1(resource)));
    painter.end();
    return image.copy(0, 0, 16, 11);
}

} // namespace

// Qt Test calls initTestCase first and cleanupTestCase last, with the tests between them in order
// of declaration. Each test builds its own canvas or window; what they share is the loaded
// library, the working directory and static state such as the layout release observer.
class FlowRunTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void editToExport();
    void editHealExportStopsAtHeal();
    void healCopiesANonEmptyLayout();
    void unconnectedHeal();
    void healWithoutLayoutAtItsInput();
    void noInputItems();
    void twoBranchesTopmostFirst();
    void finishedFlowRunsSilently();
    void resetAndRunAgain();
    void resetLeavesAFailingResetExecuted();
    void runTo();
    void runToWithoutSelection();
    void releasedLayoutIsReportedToTheObserver();

    void mainWindowScenario();
    void mainWindowRunToAndStop();

private:
    // A member rather than a local of initTestCase, so that it outlives the loader it is passed
    // to, which cleanupTestCase destroys.
    Logger loaderLogger;
    // Removes the directory with its contents when the test object is destroyed, after
    // cleanupTestCase has left it.
    QTemporaryDir workDir;
    QString previousDir;
};

// The loader is checked in steps, pointer first, then library, then the copy function, so that a
// failure names its cause before a test depends on it. Should a check fail here, Qt Test skips the
// tests.
void FlowRunTest::initTestCase()
{
    RegisterTestResources();
    CreateLayoutLoader(&loaderLogger, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
    QVERIFY(layoutLoader);
    QVERIFY2(layoutLoader->library.isLoaded(), qPrintable(layoutLoader->library.errorString()));
    QVERIFY(layoutLoader->func_CopyLayout);
    // The main window writes its log file and Edit reads its template here.
    QVERIFY(workDir.isValid());
    previousDir = QDir::currentPath();
    // From here on relative paths resolve in the temporary directory, so the templates folder made
    // next and the main window's log file end up there and not in the build tree.
    QDir::setCurrent(workDir.path());
    QVERIFY(QDir().mkpath(QStringLiteral("templates")));
    QVERIFY(QFile::copy(QStringLiteral(QUENLO_EDIT_TEMPLATE), EditTemplateFilePath));
}

// Restores the old working directory before workDir is destroyed, since some platforms refuse to
// remove a directory that is still current.
void FlowRunTest::cleanupTestCase()
{
    DestroyLayoutLoader();
    QDir::setCurrent(previousDir);
}

// The shortest complete flow. The pointer checks follow one layout from Edit through its output
// port to Export's input port, with no copy made on the way.
void FlowRunTest::editToExport()
{
    TestCanvas canvas;
    FlowItem *edit = Standard(canvas, EDIT_ITEM, QPointF(0, 0));
    FlowItem *exportItem = Standard(canvas, EXPORT_ITEM, QPointF(0, 150));
    Join(edit->outputPorts.first(), exportItem->inputPorts.first());

    RunFlow(canvas.view->scene, &canvas.logger);

    // An Export without an output file writes nothing, and the run's end says so.
    QCOMPARE(canvas.lines(), (QStringList{Called("EDIT", "EXECUTE"), Called("EXPORT", "EXECUTE"), NothingWritten}));
    QCOMPARE(edit->state, int(EXECUTED));
    QCOMPARE(exportItem->state, int(EXECUTED));
    // Edit hands on the executor's empty layout; Export has none of its own.
    QVERIFY(edit->layout);
    QVERIFY(edit->layout->libraries.empty());
    QCOMPARE(edit->outputPorts.first()->layout, edit->layout);
    QCOMPARE(exportItem->inputPorts.first()->layout, edit->layout);
    QCOMPARE(exportItem->layout, static_cast<Layout *>(nullptr));
}

// Edit produces a layout without libraries, which Heal refuses to copy. The failure ends the whole
// run: Export is not reached, so no line about a missing output file appears, while Edit keeps its
// EXECUTED state.
void FlowRunTest::editHealExportStopsAtHeal()
{
    TestCanvas canvas;
    FlowItem *edit = Standard(canvas, EDIT_ITEM, QPointF(0, 0));
    FlowItem *heal = Standard(canvas, HEAL_ITEM, QPointF(0, 150));
    FlowItem *exportItem = Standard(canvas, EXPORT_ITEM, QPointF(0, 300));
    Join(edit->outputPorts.first(), heal->inputPorts.first());
    Join(heal->outputPorts.first(), exportItem->inputPorts.first());

    RunFlow(canvas.view->scene, &canvas.logger);

    QCOMPARE(canvas.lines(),
             (QStringList{Called("EDIT", "EXECUTE"),
                          QStringLiteral("[error] : Flow item 'HEAL' has empty layout at the input"),
                          QStringLiteral("[error] : Flow run aborted.")}));
    QCOMPARE(edit->state, int(EXECUTED));
    QCOMPARE(heal->state, int(READY));
    QCOMPARE(exportItem->state, int(READY));
    QCOMPARE(heal->layout, static_cast<Layout *>(nullptr));
}

// Uses a scripted source because Edit's layout is empty here and Heal would refuse it.
void FlowRunTest::healCopiesANonEmptyLayout()
{
    TestCanvas canvas;
    ScriptedItem *source = canvas.add(NewSource(QStringLiteral("SOURCE"), &canvas.logger), QPointF(0, 0));
    FlowItem *heal = Standard(canvas, HEAL_ITEM, QPointF(0, 150));
    FlowItem *exportItem = Standard(canvas, EXPORT_ITEM, QPointF(0, 300));
    Join(source->outputPorts.first(), heal->inputPorts.first());
    Join(heal->outputPorts.first(), exportItem->inputPorts.first());

    RunFlow(canvas.view->scene, &canvas.logger);

    const QStringList lines = canvas.lines();
    // The size is checked first, as the indexed reads below need five entries: source, copy time,
    // Heal, Export and the closing warning.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[4], NothingWritten);
    QCOMPARE(lines[0], Called("SOURCE", "EXECUTE"));
    // The copy time differs from run to run, so a pattern accepts any number of milliseconds.
    QVERIFY2(QRegularExpression(QStringLiteral("^Copying layout for 'HEAL' took \\d+ ms$")).match(lines[1]).hasMatch(),
             qPrintable(lines[1]));
    QCOMPARE(lines[2], Called("HEAL", "EXECUTE"));
    QCOMPARE(lines[3], Called("EXPORT", "EXECUTE"));

    // Heal owns an unchanged deep copy and hands it on.
    QVERIFY(heal->layout);
    QVERIFY(heal->layout != source->layout);
    QCOMPARE(heal->layout->libraries.size(), size_t(1));
    // Different layout pointers alone would also fit a shallow copy that shares its libraries;
    // this comparison rules that out.
    QVERIFY(heal->layout->libraries[0] != source->layout->libraries[0]);
    QCOMPARE(heal->layout->libraries[0]->name, std::string("LIB"));
    QCOMPARE(heal->layout->libraries[0]->elements.size(), size_t(1));
    QCOMPARE(heal->layout->libraries[0]->elements[0]->geometries.size(), size_t(1));
    QCOMPARE(heal->outputPorts.first()->layout, heal->layout);
    QCOMPARE(exportItem->inputPorts.first()->layout, heal->layout);
    QCOMPARE(exportItem->state, int(EXECUTED));
}

// A run starts at the items without input ports and follows connections, so a Heal with nothing
// joined to it is passed over without a message. Executing it directly does report the problem and
// returns false.
void FlowRunTest::unconnectedHeal()
{
    TestCanvas canvas;
    FlowItem *edit = Standard(canvas, EDIT_ITEM, QPointF(0, 0));
    FlowItem *heal = Standard(canvas, HEAL_ITEM, QPointF(200, 150));

    // A run does not reach it.
    RunFlow(canvas.view->scene, &canvas.logger);
    QCOMPARE(canvas.lines(), QStringList{Called("EDIT", "EXECUTE")});
    QCOMPARE(edit->state, int(EXECUTED));
    QCOMPARE(heal->state, int(READY));

    // Its own button reports the missing connection.
    canvas.clearLog();
    QVERIFY(!heal->ExecuteOrOpenResults());
    QCOMPARE(canvas.lines(),
             QStringList{QStringLiteral("[error] : Flow item 'HEAL' has one of the inputs which is not connected")});
    QCOMPARE(heal->state, int(READY));
}

// The source is joined but not executed, so Heal's input port still holds a null pointer. That is
// a different error from the empty layout in editHealExportStopsAtHeal, where a layout exists but
// has no libraries.
void FlowRunTest::healWithoutLayoutAtItsInput()
{
    TestCanvas canvas;
    ScriptedItem *source = canvas.add(NewSource(QStringLiteral("SOURCE"), &canvas.logger), QPointF(0, 0));
    FlowItem *heal = Standard(canvas, HEAL_ITEM, QPointF(0, 150));
    Join(source->outputPorts.first(), heal->inputPorts.first());
    QVERIFY(!heal->ExecuteOrOpenResults());
    QCOMPARE(canvas.lines(),
             QStringList{QStringLiteral("[error] : Flow item 'HEAL' has nullptr layout at the input")});
}

// Heal's input is unconnected, yet the port itself keeps it from counting as an input item. With
// no place to start, the run warns and executes nothing.
void FlowRunTest::noInputItems()
{
    TestCanvas canvas;
    FlowItem *heal = Standard(canvas, HEAL_ITEM, QPointF(0, 0));
    FlowItem *exportItem = Standard(canvas, EXPORT_ITEM, QPointF(0, 150));
    Join(heal->outputPorts.first(), exportItem->inputPorts.first());
    RunFlow(canvas.view->scene, &canvas.logger);
    QCOMPARE(canvas.lines(),
             QStringList{QStringLiteral("[warning] : No input flow items found. Can't run this flow.")});
    QCOMPARE(exportItem->state, int(READY));
}

// Shows that a run goes level by level: both sources execute before either follower, giving B, A,
// B2, A2 rather than one branch after the other.
void FlowRunTest::twoBranchesTopmostFirst()
{
    TestCanvas canvas;
    ScriptedItem *a = canvas.add(NewSource(QStringLiteral("A"), &canvas.logger), QPointF(0, 0));
    ScriptedItem *belowA = Scripted(canvas, EXPORT_ITEM, QStringLiteral("A2"), NONE, true, false, QPointF(0, 150));
    ScriptedItem *b = canvas.add(NewSource(QStringLiteral("B"), &canvas.logger), QPointF(300, 0));
    ScriptedItem *belowB = Scripted(canvas, EXPORT_ITEM, QStringLiteral("B2"), NONE, true, false, QPointF(300, 150));
    Join(a->outputPorts.first(), belowA->inputPorts.first());
    Join(b->outputPorts.first(), belowB->inputPorts.first());

    // Equal stacking values: the item added last is topmost.
    RunFlow(canvas.view->scene, &canvas.logger);
    QCOMPARE(canvas.lines(), (QStringList{Called("B", "EXECUTE"), Called("A", "EXECUTE"), Called("B2", "EXECUTE"),
                                          Called("A2", "EXECUTE")}));

    // Brought to the front, as a click does, A goes first.
    ResetFlow(canvas.view->scene);
    // Only A is raised. B2 still lies above A2, having been added later, so A2 running before B2
    // shows that followers take their order from their sources and not from their own stacking.
    a->setZValue(1);
    canvas.clearLog();
    RunFlow(canvas.view->scene, &canvas.logger);
    QCOMPARE(canvas.lines(), (QStringList{Called("A", "EXECUTE"), Called("B", "EXECUTE"), Called("A2", "EXECUTE"),
                                          Called("B2", "EXECUTE")}));
}

// A second run without a reset executes nothing and keeps Edit's layout pointer. The warning about
// a missing output file stays away too, since Export does not execute in this run.
void FlowRunTest::finishedFlowRunsSilently()
{
    TestCanvas canvas;
    FlowItem *edit = Standard(canvas, EDIT_ITEM, QPointF(0, 0));
    FlowItem *exportItem = Standard(canvas, EXPORT_ITEM, QPointF(0, 150));
    Join(edit->outputPorts.first(), exportItem->inputPorts.first());
    RunFlow(canvas.view->scene, &canvas.logger);
    Layout *first = edit->layout;
    canvas.clearLog();
    RunFlow(canvas.view->scene, &canvas.logger);
    QCOMPARE(canvas.lines(), QStringList());
    QCOMPARE(edit->layout, first);
}

void FlowRunTest::resetAndRunAgain()
{
    TestCanvas canvas;
    ScriptedItem *source = canvas.add(NewSource(QStringLiteral("SOURCE"), &canvas.logger), QPointF(0, 0));
    FlowItem *heal = Standard(canvas, HEAL_ITEM, QPointF(0, 150));
    FlowItem *exportItem = Standard(canvas, EXPORT_ITEM, QPointF(0, 300));
    Join(source->outputPorts.first(), heal->inputPorts.first());
    Join(heal->outputPorts.first(), exportItem->inputPorts.first());
    RunFlow(canvas.view->scene, &canvas.logger);
    QCOMPARE(exportItem->state, int(EXECUTED));
    // Clears the first run's lines so that the next comparison sees the reset alone.
    canvas.clearLog();

    ResetFlow(canvas.view->scene);
    // Canvas order is topmost first: Export (added last), then Heal, then
    // the source, whose cascade finds nothing executed below it any more.
    QCOMPARE(canvas.lines(),
             (QStringList{Called("EXPORT", "RESET"), Called("HEAL", "RESET"), Called("SOURCE", "RESET")}));
    for (FlowItem *item : canvas.flowItems())
        QCOMPARE(item->state, int(READY));
    // A reset keeps the layouts; the next run replaces them.
    QVERIFY(heal->layout);

    canvas.clearLog();
    RunFlow(canvas.view->scene, &canvas.logger);
    const QStringList lines = canvas.lines();
    // The same five lines as in a first run show that the reset made all three items runnable
    // again, including Heal's copy step.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[4], NothingWritten);
    QCOMPARE(lines[0], Called("SOURCE", "EXECUTE"));
    QVERIFY(lines[1].startsWith(QStringLiteral("Copying layout for 'HEAL' took ")));
    QCOMPARE(lines[3], Called("EXPORT", "EXECUTE"));
    for (FlowItem *item : canvas.flowItems())
        QCOMPARE(item->state, int(EXECUTED));
    // The second run gave Heal a new copy, so Export's port must have been updated and not left
    // with the pointer of the first run.
    QCOMPARE(exportItem->inputPorts.first()->layout, heal->layout);
}

// A refused reset leaves that item EXECUTED but does not stop ResetFlow from going on to the
// remaining items.
void FlowRunTest::resetLeavesAFailingResetExecuted()
{
    // Refuses the reset without logging, which is why the expected log holds a line for Export
    // alone.
    class Stubborn : public ScriptedItem {
    public:
        using ScriptedItem::ScriptedItem;
        bool Reset() override { return false; }
    };
    TestCanvas canvas;
    auto *source = canvas.add(new Stubborn(IMPORT_ITEM, QStringLiteral("STUBBORN"), &canvas.logger, NEW), QPointF(0, 0));
    source->AddOutputPort();
    FlowItem *exportItem = Standard(canvas, EXPORT_ITEM, QPointF(0, 150));
    Join(source->outputPorts.first(), exportItem->inputPorts.first());
    // With the refusing item first, Export's reset proves that the loop continued after the
    // failure; in the order of adding, Export would have been reset before it.
    source->setZValue(1); // first in canvas order
    RunFlow(canvas.view->scene, &canvas.logger);
    canvas.clearLog();
    ResetFlow(canvas.view->scene);
    QCOMPARE(source->state, int(EXECUTED));
    QCOMPARE(exportItem->state, int(READY));
    QCOMPARE(canvas.lines(), QStringList{Called("EXPORT", "RESET")});
}

// Two separate flows share the canvas. Running to Heal executes the source and Heal, leaving both
// the Export below it and the whole Edit flow READY.
void FlowRunTest::runTo()
{
    TestCanvas canvas;
    ScriptedItem *source = canvas.add(NewSource(QStringLiteral("SOURCE"), &canvas.logger), QPointF(0, 0));
    FlowItem *heal = Standard(canvas, HEAL_ITEM, QPointF(0, 150));
    FlowItem *exportItem = Standard(canvas, EXPORT_ITEM, QPointF(0, 300));
    FlowItem *edit = Standard(canvas, EDIT_ITEM, QPointF(300, 0));
    ScriptedItem *other = Scripted(canvas, EXPORT_ITEM, QStringLiteral("OTHER"), NONE, true, false, QPointF(300, 150));
    Join(source->outputPorts.first(), heal->inputPorts.first());
    Join(heal->outputPorts.first(), exportItem->inputPorts.first());
    Join(edit->outputPorts.first(), other->inputPorts.first());

    RunFlowTo(canvas.view->scene, &canvas.logger, {heal});
    const QStringList lines = canvas.lines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], Called("SOURCE", "EXECUTE"));
    QVERIFY(lines[1].startsWith(QStringLiteral("Copying layout for 'HEAL' took ")));
    QCOMPARE(lines[2], Called("HEAL", "EXECUTE"));
    QCOMPARE(source->state, int(EXECUTED));
    QCOMPARE(heal->state, int(EXECUTED));
    QCOMPARE(exportItem->state, int(READY));
    QCOMPARE(edit->state, int(READY));
    QCOMPARE(other->state, int(READY));

    // On to the end: what ran before is not run again.
    canvas.clearLog();
    // Source and Heal are already EXECUTED, so Export is the one item left to run, and it uses the
    // layout Heal handed on earlier.
    RunFlowTo(canvas.view->scene, &canvas.logger, {exportItem});
    QCOMPARE(canvas.lines(), (QStringList{Called("EXPORT", "EXECUTE"), NothingWritten}));

    // A target whose flow has no input item.
    canvas.clearLog();
    // The canvas does hold input items, the source and Edit, but neither leads to this Export, so
    // the warning concerns the target's own flow and not the whole canvas.
    FlowItem *lonely = Standard(canvas, EXPORT_ITEM, QPointF(600, 0));
    RunFlowTo(canvas.view->scene, &canvas.logger, {lonely});
    QCOMPARE(canvas.lines(),
             QStringList{QStringLiteral("[warning] : No input flow items found. Can't run this flow.")});
    QCOMPARE(lonely->state, int(READY));
}

// Edit could run on its own, so its READY state shows that an empty target list runs nothing
// rather than everything.
void FlowRunTest::runToWithoutSelection()
{
    TestCanvas canvas;
    FlowItem *edit = Standard(canvas, EDIT_ITEM, QPointF(0, 0));
    RunFlowTo(canvas.view->scene, &canvas.logger, {});
    QCOMPARE(canvas.lines(), QStringList{QStringLiteral(
                                 "[warning] : No flow item is selected. Select the item to run the flow to.")});
    QCOMPARE(edit->state, int(READY));
}

namespace {
// Lies at namespace scope because the observer is a plain function pointer and cannot carry a
// reference to a local list.
QList<Layout *> released;
// Keeps the address for comparison only; the layout is on its way out, so the stored pointer must
// not be dereferenced later.
void NoteRelease(Layout *layout)
{
    released << layout;
}
} // namespace

// Expects one report for each layout given up: the first when a new run replaces it, the second
// when its item is deleted.
void FlowRunTest::releasedLayoutIsReportedToTheObserver()
{
    // The observer is static and so shared by all flow items in the process; the old value is kept
    // and put back at the end for later tests.
    auto *previous = FlowItem::layoutReleaseObserver;
    FlowItem::layoutReleaseObserver = &NoteRelease;
    released.clear();
    {
        TestCanvas canvas;
        FlowItem *edit = Standard(canvas, EDIT_ITEM, QPointF(0, 0));
        RunFlow(canvas.view->scene, &canvas.logger);
        Layout *first = edit->layout;
        ResetFlow(canvas.view->scene);
        RunFlow(canvas.view->scene, &canvas.logger);
        // The list holds exactly one entry, so neither the reset nor the rerun reported the layout
        // twice or reported the new one.
        QCOMPARE(released, QList<Layout *>{first});
        Layout *second = edit->layout;
        edit->setSelected(true);
        // Goes through the canvas's own Delete key handling, which acts on the selection made just
        // before.
        canvas.pressKey(Qt::Key_Delete);
        QCOMPARE(released, (QList<Layout *>{first, second}));
    }
    FlowItem::layoutReleaseObserver = previous;
}

// Follows one user session from start to finish: drop, connect, run, reset and close. Console,
// button images and log file are checked along the way, so the steps depend on each other and
// cannot be reordered.
void FlowRunTest::mainWindowScenario()
{
    Logger logger;
    auto *window = new MainWindow(&logger);
    QVERIFY(FlowItem::layoutReleaseObserver == &MainWindow::OnLayoutReleased);
    QVERIFY(window->modules);
    QVERIFY(window->modules->isEmpty());
    QCOMPARE(window->flowWidget->modules, window->modules);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Counts the lines written at start-up, so that the comparisons below can skip them whatever
    // their number.
    const int bannerLines = LogLines(window->console).size();

    // The user drags EDIT and EXPORT onto the canvas...
    FlowWidget *view = window->flowWidget;
    auto dropAt = [view](int type, const QPoint &pos) {
        return DropOnView(view, FlowItemMimeType, EncodeFlowItemDragRecord(type, 0), pos);
    };
    const QPoint centre = view->viewport()->rect().center();
    QVERIFY(dropAt(EDIT_ITEM, centre - QPoint(0, 100)));
    QVERIFY(dropAt(EXPORT_ITEM, centre + QPoint(0, 100)));
    QList<FlowItem *> items = FlowItemsOf(view->scene);
    QCOMPARE(items.size(), 2);
    // Items come topmost first, so Export, dropped last, is at index 0 and Edit at index 1. The
    // static_cast below does not check the type and relies on this order.
    auto *exportItem = items[0];
    auto *edit = static_cast<FlowItem_Edit *>(items[1]);
    QCOMPARE(edit->name, QStringLiteral("EDIT"));
    QCOMPARE(exportItem->name, QStringLiteral("EXPORT"));

    // ... joins them ...
    DragBetweenPorts(view, edit->outputPorts.first(), exportItem->inputPorts.first());
    QCOMPARE(exportItem->inputPorts.first()->connections.size(), 1);

    QCOMPARE(ButtonImage(edit), ExpectedButton(":/flowitembuttons/run.png"));
    QCOMPARE(ButtonImage(exportItem), ExpectedButton(":/flowitembuttons/run.png"));

    // ... and presses Run.
    window->runAction->trigger();

    // The list is built after the drop because Edit's temporary file path is known only then. The
    // connection line speaks of 'Extract' and 'Export', not of the item names EDIT and EXPORT.
    const QStringList expected{
        Called("EDIT", "DROP"),
        QStringLiteral("Temp file name : ") + edit->tempFilePath,
        Called("EXPORT", "DROP"),
        QStringLiteral("Two blocks are connected: 'Extract' and 'Export'"),
        Called("EDIT", "EXECUTE"),
        Called("EXPORT", "EXECUTE"),
        NothingWritten,
    };
    QCOMPARE(LogLines(window->console).mid(bannerLines), expected);
    QCOMPARE(edit->state, int(EXECUTED));
    QCOMPARE(exportItem->state, int(EXECUTED));
    // If both icons looked the same, the button checks could not tell a finished item from a ready
    // one.
    QVERIFY(ExpectedButton(":/flowitembuttons/view.png") != ExpectedButton(":/flowitembuttons/run.png"));
    QCOMPARE(ButtonImage(edit), ExpectedButton(":/flowitembuttons/view.png"));
    QCOMPARE(ButtonImage(exportItem), ExpectedButton(":/flowitembuttons/view.png"));

    // Reset turns them back and hides the layout viewer. The dock is opened
    // with the window hidden, so that the viewer's OpenGL surface is not
    // created: that is not this test's subject, and the Mesa driver leaves
    // allocations behind under LeakSanitizer.
    window->hide();
    window->layoutViewerDock->show();
    QVERIFY(!window->layoutViewerDock->isHidden());
    window->resetAction->trigger();
    QCOMPARE(edit->state, int(READY));
    QCOMPARE(exportItem->state, int(READY));
    QCOMPARE(ButtonImage(edit), ExpectedButton(":/flowitembuttons/run.png"));
    QCOMPARE(ButtonImage(exportItem), ExpectedButton(":/flowitembuttons/run.png"));
    QVERIFY(window->layoutViewerDock->isHidden());
    // Starts after the start-up lines and the lines already compared, leaving the two resets,
    // topmost item first.
    QCOMPARE(LogLines(window->console).mid(bannerLines + expected.size()),
             (QStringList{Called("EXPORT", "RESET"), Called("EDIT", "RESET")}));

    // The log file holds the same lines.
    const QStringList fileLines = ReadFile(Logger::LogFileName(Logger::TextLogFile)).split(QLatin1Char('\n'));
    // The length is limited to the expected lines because the file already holds the reset lines
    // after them.
    QVERIFY2(fileLines.mid(bannerLines, expected.size()) == expected, qPrintable(fileLines.join(QLatin1Char('|'))));

    // Closing the window deletes the items and with them Edit's file.
    const QString tempFile = edit->tempFilePath;
    QVERIFY(QFile::exists(tempFile));
    // Becomes null when the window is destroyed. The deletion may wait for the event loop, so the
    // check below retries instead of testing once.
    QPointer<MainWindow> guard(window);
    window->close();
    QTRY_VERIFY(guard.isNull());
    QVERIFY(!QFile::exists(tempFile));
}

// Checks that the actions pass the scene's selection on to the run, and that Stop without a run
// merely logs a line.
void FlowRunTest::mainWindowRunToAndStop()
{
    Logger logger;
    // The logger is a local passed by address, so the window has to be gone before this function
    // returns; the delete at the end sees to that.
    auto *window = new MainWindow(&logger);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    FlowScene *scene = window->flowWidget->scene;
    FlowItem *edit = CreateStandardFlowItem(EDIT_ITEM, &logger);
    scene->addItem(edit);
    FlowItem *exportItem = CreateStandardFlowItem(EXPORT_ITEM, &logger);
    scene->addItem(exportItem);
    exportItem->setPos(0, 150);
    Join(edit->outputPorts.first(), exportItem->inputPorts.first());
    // Taken after the flow is built, so lines logged at start-up or while joining do not count.
    const int before = LogLines(window->console).size();

    window->stopAction->trigger();
    window->runToAction->trigger();
    QCOMPARE(LogLines(window->console).mid(before),
             (QStringList{QStringLiteral("No flow is running; there is nothing to stop."),
                          QStringLiteral("[warning] : No flow item is selected. Select the item to run the flow to.")}));
    QCOMPARE(edit->state, int(READY));

    edit->setSelected(true);
    // Edit is the selected target, so the run ends there and Export stays READY. The plain Run
    // that follows then finishes the flow.
    window->runToAction->trigger();
    QCOMPARE(edit->state, int(EXECUTED));
    QCOMPARE(exportItem->state, int(READY));
    window->runAction->trigger();
    QCOMPARE(exportItem->state, int(EXECUTED));
    delete window;
}

QTEST_MAIN(FlowRunTest)
#include "tst_FlowRun.moc"
