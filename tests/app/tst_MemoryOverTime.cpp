// Memory over a long session: a flow Import -> Extract -> Heal -> Export on
// a real file in a real main window is run, shown in the viewer, reset,
// deleted and built again many times. Whatever a cycle allocates must be
// released by its end, so the heap in use returns to the same level after
// every cycle instead of growing with the number of cycles.

#include "AppTestSupport.h"
#include "FlowCanvasTestSupport.h"
#include "HeapCounter.h"
#include "LayoutItemDialogAnswers.h"

#include "ConsoleWidget.h"
#include "FlowItem.h"
#include "FlowItemDragRecord.h"
#include "FlowItemPort.h"
#include "FlowRun.h"
#include "FlowScene.h"
#include "FlowWidget.h"
#include "LayoutLoader.h"
#include "LayoutViewer.h"
#include "Logger.h"
#include "MainWindow.h"
#include "StandardFlowItems.h"

#include <QAction>
#include <QDockWidget>
#include <QMimeData>
#include <QPixmapCache>
#include <QPointer>
#include <QTextEdit>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Resident set size, for the report only: allocators keep freed pages.
size_t ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Lets the event loop delete what was handed to deleteLater and repaint.
void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Least-squares slope of the samples, in bytes per cycle.
double GrowthPerCycle(const QVector<size_t> &samples)
{
    const int n = samples.size();
    double meanX = (n - 1) / 2.0;
    double meanY = 0;
    for (size_t sample : samples)
        meanY += static_cast<double>(sample) / n;
    double numerator = 0;
    double denominator = 0;
    for (int i = 0; i < n; ++i) {
        numerator += (i - meanX) * (static_cast<double>(samples[i]) - meanY);
        denominator += (i - meanX) * (i - meanX);
    }
    return denominator > 0 ? numerator / denominator : 0;
}

} // namespace

class MemoryOverTimeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void flowCyclesReturnTheHeapToItsLevel();

private:
    // Drops the four items one below the other and joins them; answers
    // whether all four are on the canvas, joined.
    bool BuildFlow();
    // Runs the flow, shows the Import and Extract results in the viewer,
    // resets; answers whether every item executed and the viewer was
    // cleared.
    bool RunShowReset();
    void DeleteAllItems();

    QString layoutPath;
    Logger logger;
    QTemporaryDir workDir;
    QString previousDir;
    MainWindow *window = nullptr;
};

void MemoryOverTimeTest::initTestCase()
{
    layoutPath = QStringLiteral(QUENLO_TESTDATA_GDS_DIR "/klayout-algo-net_proc_au3.gds");
    if (!QFileInfo(layoutPath).isFile())
        QSKIP("the shared test data is not there");
    RegisterTestResources();
    // The framework's pixmap cache keeps the icons of every dialog shown, up
    // to megabytes, and forgets stale keys only every half minute; it is
    // switched off so that it does not hide or fake a trend.
    QPixmapCache::setCacheLimit(0);
    QVERIFY(workDir.isValid());
    previousDir = QDir::currentPath();
    QDir::setCurrent(workDir.path()); // the main window writes its log file here
    CreateLayoutLoader(&logger, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
    QVERIFY(layoutLoader && layoutLoader->library.isLoaded());
    window = new MainWindow(&logger);
    window->resize(1400, 1000);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void MemoryOverTimeTest::cleanupTestCase()
{
    if (window) {
        QPointer<MainWindow> guard(window);
        window->close();
        QTRY_VERIFY(guard.isNull());
    }
    DestroyLayoutLoader();
    if (!previousDir.isEmpty())
        QDir::setCurrent(previousDir);
}

bool MemoryOverTimeTest::BuildFlow()
{
    FlowWidget *view = window->flowWidget;
    const QPoint top = view->viewport()->rect().center() - QPoint(0, 165);
    const int types[] = {IMPORT_ITEM, EXTRACT_ITEM, HEAL_ITEM, EXPORT_ITEM};
    for (int i = 0; i < 4; ++i) {
        if (types[i] == IMPORT_ITEM)
            AnswerImport(layoutPath);
        if (!DropOnView(view, FlowItemMimeType, EncodeFlowItemDragRecord(types[i], 0), top + QPoint(0, 110 * i)))
            return false;
    }
    QList<FlowItem *> items = FlowItemsOf(view->scene);
    if (items.size() != 4)
        return false;
    std::sort(items.begin(), items.end(), [](FlowItem *a, FlowItem *b) { return a->y() < b->y(); });
    for (int i = 0; i + 1 < 4; ++i) {
        DragBetweenPorts(view, items[i]->outputPorts.first(), items[i + 1]->inputPorts.first());
        if (items[i + 1]->inputPorts.first()->connections.size() != 1)
            return false;
    }
    return true;
}

bool MemoryOverTimeTest::RunShowReset()
{
    // The first two layers of the list are kept.
    OnModal([](QWidget *modal) {
        auto *dialog = qobject_cast<Dlg_Extract *>(modal);
        QStringList kept;
        for (int row = 0; dialog && dialog->layersList && row < std::min(2, dialog->layersList->count()); ++row)
            kept << dialog->layersList->item(row)->text();
        AnswerExtractDialog(modal, kept, true, nullptr);
    });
    window->runAction->trigger();
    const QList<FlowItem *> items = FlowItemsOf(window->flowWidget->scene);
    bool executed = items.size() == 4;
    for (FlowItem *item : items) {
        executed = executed && item->state == EXECUTED;
        // The view button of Import and Extract hands the layout to the viewer.
        if (item->itemType == IMPORT_ITEM || item->itemType == EXTRACT_ITEM)
            item->ExecuteOrOpenResults();
    }
    window->layoutViewer->repaint();
    // Large enough to be drawn in the background: shown means drawn.
    const bool shown = window->layoutViewer->WaitForPicture(60000);
    Settle();
    window->resetAction->trigger();
    return executed && shown && window->layoutViewerDock->isHidden();
}

void MemoryOverTimeTest::DeleteAllItems()
{
    for (FlowItem *item : FlowItemsOf(window->flowWidget->scene))
        item->setSelected(true);
    QTest::keyClick(window->flowWidget, Qt::Key_Delete);
    Settle();
}

void MemoryOverTimeTest::flowCyclesReturnTheHeapToItsLevel()
{
    // A round builds the flow, runs it four times and deletes it. The first
    // rounds fill the framework's caches (fonts, glyphs of the log's new
    // text, dialogs, the viewer's surface) and are not measured: the heap
    // still climbs by a kilobyte or two over the second and third.
    const int warmUpRounds = 3;
    const int rounds = 8;
    const int cyclesPerRound = 4;
    QVector<size_t> held;  // after each cycle: a reset leaves the items their layouts
    QVector<size_t> empty; // after each deletion: no item, no layout
    held.reserve(rounds * cyclesPerRound);
    empty.reserve(rounds);
    for (int round = 0; round < warmUpRounds + rounds; ++round) {
        QVERIFY(BuildFlow());
        for (int cycle = 0; cycle < cyclesPerRound; ++cycle) {
            QVERIFY2(RunShowReset(), qPrintable(QStringLiteral("round %1, cycle %2").arg(round).arg(cycle)));
            // The log only grows, by design; it is not what is measured.
            window->console->logView->clear();
            Settle();
            if (round >= warmUpRounds)
                held << CountedHeapBytes();
        }
        DeleteAllItems();
        QVERIFY(FlowItemsOf(window->flowWidget->scene).isEmpty());
        // The log and the undo history only grow, by design; they are not
        // what is measured.
        window->console->logView->clear();
        window->flowWidget->scene->undoStack->clear();
        Settle();
        if (round >= warmUpRounds)
            empty << CountedHeapBytes();
    }

    auto spread = [](const QVector<size_t> &samples) {
        return *std::max_element(samples.begin(), samples.end()) - *std::min_element(samples.begin(), samples.end());
    };
    auto mean = [](const QVector<size_t> &samples) {
        double sum = 0;
        for (size_t sample : samples)
            sum += static_cast<double>(sample);
        return sum / samples.size();
    };
    const double layouts = mean(held) - mean(empty);
    const double heldGrowth = GrowthPerCycle(held);
    const double emptyGrowth = GrowthPerCycle(empty) / cyclesPerRound;
    qInfo("%d cycles: heap with the flow's layouts %zu .. %zu bytes (spread %zu, trend %+.0f bytes per cycle); "
          "without items %zu .. %zu bytes (spread %zu, trend %+.0f bytes per cycle); layouts %.0f bytes; "
          "resident at the end %zu bytes",
          rounds * cyclesPerRound, *std::min_element(held.begin(), held.end()),
          *std::max_element(held.begin(), held.end()), spread(held), heldGrowth,
          *std::min_element(empty.begin(), empty.end()), *std::max_element(empty.begin(), empty.end()),
          spread(empty), emptyGrowth, layouts, ResidentBytes());

    // The layouts of one cycle take megabytes; losing even one geometry
    // record of them a cycle would show as a steady trend. What moves
    // otherwise is the framework's bookkeeping: a few kilobytes up and down.
    QVERIFY2(layouts > 1e6, "the items did not hold their layouts");
    QVERIFY2(heldGrowth < 128, qPrintable(QStringLiteral("the heap grows by %1 bytes per cycle").arg(heldGrowth)));
    QVERIFY2(emptyGrowth < 128, qPrintable(QStringLiteral("the heap grows by %1 bytes per cycle").arg(emptyGrowth)));
    QVERIFY2(spread(held) < 16 * 1024, qPrintable(QStringLiteral("the heap varies by %1 bytes").arg(spread(held))));
    QVERIFY2(spread(empty) < 16 * 1024, qPrintable(QStringLiteral("the heap varies by %1 bytes").arg(spread(empty))));
}

QTEST_MAIN(MemoryOverTimeTest)
#include "tst_MemoryOverTime.moc"
