// Long reads and copies on a worker thread: the window keeps handling
// events, a progress dialog shows after half a second, Cancel stops a read
// (and a copy when it ends) with nothing left behind, a file cut short
// while it is read fails as a failed read, and no click or close reaches the
// main window while it waits. The work is held at known points by a gate
// the test opens, so that it is under way when the test acts, on any
// machine.

#include "AppTestSupport.h"
#include "FlowCanvasTestSupport.h"
#include "GdsWriter.h"
#include "HeapCounter.h"
#include "X11WindowCloser.h"

#include "BackgroundWork.h"
#include "Dlg_Progress.h"
#include "FlowItem_Heal.h"
#include "FlowItem_Import.h"
#include "FlowRun.h"
#include "LayoutLoader.h"
#include "MainWindow.h"
#include "MemoryReturn.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QToolBar>
#include <QUndoStack>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace {

// The heap's size once the threads of earlier work have gone: the
// sanitizer's heap figures take a finished thread's part in only some
// time after it ended.
size_t SettledHeapBytes()
{
    size_t last = CountedHeapBytes();
    for (int i = 0; i < 60; ++i) {
        QTest::qWait(50);
        const size_t now = CountedHeapBytes();
        if ((now > last ? now - last : last - now) < 100000)
            return now;
        last = now;
    }
    return last;
}

// A file of several of the reader's 1 MiB blocks, so that a read held after
// its first block is under way in the dialog's megabytes too.
const int LargeFileRectangles = 200000;

// One structure of `rectangles` rectangles, written in pieces so that the
// test never holds the whole file.
bool WriteLargeFile(const QString &path, int rectangles)
{
    std::ofstream out(QFile::encodeName(path).constData(), std::ios::binary);
    auto put = [&out](const gdsw::GdsWriter &part) {
        out.write(reinterpret_cast<const char *>(part.Data().data()), static_cast<std::streamsize>(part.Size()));
    };
    put(gdsw::GdsWriter().Header().BeginLibrary("BIG").BeginStructure("TOP"));
    for (int first = 0; first < rectangles; first += 100000) {
        gdsw::GdsWriter part;
        for (int i = first; i < std::min(rectangles, first + 100000); ++i)
            part.Rect(static_cast<int16_t>(i % 20), (i % 1000) * 20, (i / 1000) * 20, (i % 1000) * 20 + 10,
                      (i / 1000) * 20 + 10);
        put(part);
    }
    put(gdsw::GdsWriter().EndStructure().EndLibrary());
    return out.good();
}

// Holds each piece of background work (told apart by its caption) once,
// at the first point where `where` answers true, until the test opens the
// gate. A gate never opened opens itself after a minute, and the test then
// fails instead of hanging.
class WorkGate {
public:
    using Where = std::function<bool(const QString &caption, uint64_t done, uint64_t total)>;
    explicit WorkGate(Where where) : where(std::move(where))
    {
        BackgroundWork::holdPoint = [this](const QString &caption, uint64_t done, uint64_t total) {
            Hold(caption, done, total);
        };
    }
    ~WorkGate()
    {
        Open();
        BackgroundWork::holdPoint = nullptr;
    }
    void Open()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        opened = held.size();
        changed.notify_all();
    }
    // Whether work is waiting at the gate now.
    bool Holding()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return waiting;
    }
    bool TimedOut()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return timedOut;
    }

private:
    void Hold(const QString &caption, uint64_t done, uint64_t total)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (held.contains(caption) || !where(caption, done, total))
            return;
        held << caption;
        const int mine = held.size();
        waiting = true;
        if (!changed.wait_for(lock, std::chrono::minutes(1), [&] { return opened >= mine; }))
            timedOut = true;
        waiting = false;
    }

    Where where;
    std::mutex mutex;
    std::condition_variable changed;
    QStringList held;
    int opened = 0;
    bool waiting = false;
    bool timedOut = false;
};

// The progress dialogs shown while work runs, with the first and the last
// text of each.
class DialogWatcher : public QObject {
public:
    DialogWatcher() { QCoreApplication::instance()->installEventFilter(this); }
    ~DialogWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }
    QList<QString> texts;
    QList<QString> lastTexts;
    QList<bool> modal;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<Dlg_Progress *>(watched);
        if (dialog && event->type() == QEvent::Show) {
            texts << dialog->textLabel->text();
            lastTexts << dialog->textLabel->text();
            modal << (dialog->windowModality() == Qt::ApplicationModal);
        } else if (dialog && event->type() == QEvent::Hide && !lastTexts.isEmpty()) {
            lastTexts.last() = dialog->textLabel->text();
        }
        return false;
    }
};

// Once the next progress dialog is up and `ready` answers true for its
// text, runs `act` on it (once).
void WhenProgressShows(std::function<bool(const QString &)> ready, std::function<void(Dlg_Progress *)> act)
{
    new WindowAnswer(
        [ready](QWidget *window) {
            auto *dialog = qobject_cast<Dlg_Progress *>(window);
            return dialog && QApplication::activeModalWidget() == dialog && ready(dialog->textLabel->text());
        },
        [act](QWidget *window) { act(static_cast<Dlg_Progress *>(window)); });
}

void PressCancel(Dlg_Progress *dialog)
{
    QTest::mouseClick(dialog->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
}

// A file that is being read: at least a block read, the end not reached.
bool ReadUnderWay(const QString &text);

const QRegularExpression ReadText(QStringLiteral("^Reading '[a-z]+.gds'… (\\d+) of (\\d+) MB$"));

bool ReadUnderWay(const QString &text)
{
    const QRegularExpressionMatch match = ReadText.match(text);
    return match.hasMatch() && match.captured(1).toLongLong() > 0
           && match.captured(1).toLongLong() < match.captured(2).toLongLong();
}

} // namespace

class LayoutProgressTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void shortReadShowsNoDialog();
    void longReadAndCopyKeepTheWindowAlive();
    void cancelledReadLeavesNothingBehind();
    void cancelledCopyIsReleasedWhenItEnds();
    void fileCutShortWhileReadFailsAsAFailedRead();
    void inputDuringTheWaitDoesNotReachTheWindow();
    void memoryGoesBackOncePerAction();

private:
    // Import of `path` above Heal (which copies), on the main window's canvas.
    void BuildFlow(const QString &path);
    QStringList LogLines() const { return window->console->logView->toPlainText().split(QLatin1Char('\n')); }

    QTemporaryDir workDir;
    QString previousDir;
    QString largeFile;
    Logger loaderLogger;
    Logger *logger = nullptr;
    QPointer<MainWindow> window;
    FlowItem_Import *import = nullptr;
    FlowItem_Heal *heal = nullptr;
};

void LayoutProgressTest::initTestCase()
{
    QVERIFY(RegisterTestResources());
    QVERIFY(workDir.isValid());
    previousDir = QDir::currentPath();
    QDir::setCurrent(workDir.path());
    CreateLayoutLoader(&loaderLogger, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
    QVERIFY2(layoutLoader->library.isLoaded(), qPrintable(layoutLoader->library.errorString()));
    QVERIFY(layoutLoader->func_ReadLayoutWithProgress);
    largeFile = workDir.filePath(QStringLiteral("big.gds"));
    QVERIFY(WriteLargeFile(largeFile, LargeFileRectangles));
}

void LayoutProgressTest::cleanupTestCase()
{
    DestroyLayoutLoader();
    QDir::setCurrent(previousDir);
}

void LayoutProgressTest::init()
{
    logger = new Logger;
    window = new MainWindow(logger);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void LayoutProgressTest::cleanup()
{
    BackgroundWork::dialogDelayMs = 500;
    delete window;
    delete logger;
}

void LayoutProgressTest::BuildFlow(const QString &path)
{
    QGraphicsScene *scene = window->flowWidget->scene;
    import = new FlowItem_Import(logger);
    import->AddOutputPort();
    import->SetLayoutFile(path);
    scene->addItem(import);
    heal = new FlowItem_Heal(logger);
    heal->AddInputPort();
    heal->AddOutputPort();
    scene->addItem(heal);
    heal->setPos(0, 150);
    Join(import->outputPorts.first(), heal->inputPorts.first());
}

void LayoutProgressTest::shortReadShowsNoDialog()
{
    const QString path = workDir.filePath(QStringLiteral("small.gds"));
    QVERIFY(WriteLargeFile(path, 1000));
    BuildFlow(path);
    DialogWatcher dialogs;
    window->OnMenu_Flow_Run(); // a dialog shows only while the run waits

    QCOMPARE(heal->state, int(EXECUTED));
    QCOMPARE(dialogs.texts, QList<QString>());
    QVERIFY(window->findChildren<Dlg_Progress *>().isEmpty());
}

void LayoutProgressTest::longReadAndCopyKeepTheWindowAlive()
{
    BuildFlow(largeFile);
    // The read is held after its first block and the copy before it
    // begins, each until its dialog is up: the window shows and answers
    // them while the worker waits.
    WorkGate gate([](const QString &caption, uint64_t done, uint64_t total) {
        return caption.startsWith(QStringLiteral("Copying")) || (done > 0 && done < total);
    });
    bool readHeldWhileShown = false;
    bool copyHeldWhileShown = false;
    WhenProgressShows(ReadUnderWay, [&](Dlg_Progress *) {
        readHeldWhileShown = gate.Holding();
        WhenProgressShows([](const QString &text) { return text.startsWith(QStringLiteral("Copying")); },
                          [&](Dlg_Progress *) {
                              copyHeldWhileShown = gate.Holding();
                              gate.Open();
                          });
        gate.Open();
    });
    DialogWatcher dialogs;
    GapMeter gaps;
    QElapsedTimer clock;
    clock.start();
    window->OnMenu_Flow_Run();
    const qint64 runMs = clock.elapsed();
    QVERIFY(!gate.TimedOut());

    QCOMPARE(import->state, int(EXECUTED));
    QCOMPARE(heal->state, int(EXECUTED));
    QVERIFY(heal->layout && heal->layout != import->layout && !heal->layout->libraries.empty());
    const QStringList lines = LogLines();
    const int read = lines.indexOf(QRegularExpression(QStringLiteral("^Layout read in \\d+ ms\\.$")));
    const int copied = lines.indexOf(QRegularExpression(QStringLiteral("^Copying layout for 'HEAL' took \\d+ ms$")));
    QVERIFY2(read > 0 && copied > read, qPrintable(lines.join('\n')));
    // How long the window went without an event is the benchmark's to
    // judge (bench/progressgaps); here it is printed for reading.
    qInfo("%s, %s, run %lld ms; longest event-loop gap %lld ms", qPrintable(lines[read]), qPrintable(lines[copied]),
          runMs, gaps.Longest());

    QVERIFY(readHeldWhileShown);
    QVERIFY(copyHeldWhileShown);
    QCOMPARE(dialogs.texts.size(), 2);
    const QRegularExpressionMatch match = ReadText.match(dialogs.lastTexts.first());
    QVERIFY2(match.hasMatch(), qPrintable(dialogs.lastTexts.first()));
    QCOMPARE(match.captured(2).toLongLong(), (QFileInfo(largeFile).size() + 500000) / 1000000);
    QVERIFY(dialogs.modal.first());
    QVERIFY2(QRegularExpression(QStringLiteral("^Copying layout for 'HEAL'… \\d+ s$")).match(dialogs.texts[1]).hasMatch(),
             qPrintable(dialogs.texts[1]));
    QVERIFY(dialogs.modal[1]);
}

void LayoutProgressTest::cancelledReadLeavesNothingBehind()
{
    BuildFlow(largeFile);
    const size_t heapBefore = SettledHeapBytes();
    // The read is held after its first block, so that the press comes
    // mid-read however fast this machine reads.
    WorkGate gate([](const QString &, uint64_t done, uint64_t total) { return done > 0 && done < total; });
    BackgroundWork::dialogDelayMs = 0;
    QString pressedAt;
    WhenProgressShows(ReadUnderWay, [&](Dlg_Progress *dialog) {
        pressedAt = dialog->textLabel->text();
        PressCancel(dialog);
        gate.Open();
    });
    window->OnMenu_Flow_Run();
    QVERIFY(!gate.TimedOut());

    QVERIFY2(ReadUnderWay(pressedAt), qPrintable(pressedAt));
    const QStringList lines = LogLines();
    QCOMPARE(lines.mid(lines.size() - 2),
             QStringList({QStringLiteral("[warning] : Reading layout from '%1' was cancelled").arg(largeFile),
                          QStringLiteral("[error] : Flow run aborted.")}));
    QCOMPARE(lines.filter(QStringLiteral("HEAL")), QStringList());
    QCOMPARE(import->state, int(READY));
    QCOMPARE(import->layout, nullptr);
    QCOMPARE(import->outputPorts.first()->layout, nullptr);
    QCOMPARE(heal->inputPorts.first()->layout, nullptr);
    QCOMPARE(heal->layout, nullptr);
    // Nothing of the read stays on the heap (the log lines and the
    // framework's caches are a few kilobytes).
    const qint64 grown = qint64(SettledHeapBytes()) - qint64(heapBefore);
    qInfo("cancelled at \"%s\"; heap %+lld bytes", qPrintable(pressedAt), grown);
    QVERIFY2(grown < 1000000, qPrintable(QString::number(grown)));

    // The item can run again.
    QVERIFY(import->ExecuteOrOpenResults());
    QVERIFY(import->layout && !import->layout->libraries.empty());
}

void LayoutProgressTest::cancelledCopyIsReleasedWhenItEnds()
{
    BuildFlow(largeFile);
    QVERIFY(import->ExecuteOrOpenResults());
    const QString importLayout = QString::number(import->layout->libraries[0]->elements[0]->geometries.size());
    const size_t heapBefore = SettledHeapBytes();
    // The copy is held before it begins until Cancel is pressed in its
    // dialog, which is made to show at once.
    WorkGate gate([](const QString &, uint64_t, uint64_t) { return true; });
    BackgroundWork::dialogDelayMs = 0;
    QString pressedAt;
    WhenProgressShows([](const QString &) { return true; }, [&](Dlg_Progress *dialog) {
        pressedAt = dialog->textLabel->text();
        PressCancel(dialog);
        gate.Open();
    });
    QVERIFY(!heal->ExecuteOrOpenResults());
    QVERIFY(!gate.TimedOut());

    QVERIFY2(pressedAt.startsWith(QStringLiteral("Copying layout for 'HEAL'…")), qPrintable(pressedAt));
    const QStringList lines = LogLines();
    QCOMPARE(lines.last(), QStringLiteral("[warning] : Copying layout for 'HEAL' was cancelled"));
    QVERIFY(lines.filter(QStringLiteral("took")).isEmpty());
    QCOMPARE(heal->state, int(READY));
    QCOMPARE(heal->layout, nullptr);
    QCOMPARE(import->state, int(EXECUTED));
    QCOMPARE(QString::number(import->layout->libraries[0]->elements[0]->geometries.size()), importLayout);
    QCOMPARE(heal->inputPorts.first()->layout, import->layout);
    const qint64 grown = qint64(SettledHeapBytes()) - qint64(heapBefore);
    qInfo("heap after the cancelled copy %+lld bytes", grown);
    QVERIFY2(grown < 1000000, qPrintable(QString::number(grown)));
}

void LayoutProgressTest::fileCutShortWhileReadFailsAsAFailedRead()
{
    const QString path = workDir.filePath(QStringLiteral("shrinking.gds"));
    QFile::remove(path);
    QVERIFY(QFile::copy(largeFile, path));
    BuildFlow(path);
    // Mid-read, held after the first block: the dialog shows at once and
    // tells how far the read is.
    WorkGate gate([](const QString &, uint64_t done, uint64_t total) { return done > 0 && done < total; });
    BackgroundWork::dialogDelayMs = 0;
    bool cut = false;
    WhenProgressShows(ReadUnderWay, [&](Dlg_Progress *) {
        cut = QFile::resize(path, 1000);
        gate.Open();
    });
    window->OnMenu_Flow_Run();
    QVERIFY(!gate.TimedOut());
    QVERIFY(cut);

    const QStringList lines = LogLines();
    QCOMPARE(lines.size(), 3 + lines.indexOf(QStringLiteral("[error] : Failed to read layout from '%1'").arg(path)));
    QVERIFY2(lines.value(lines.size() - 2)
                 .startsWith(QStringLiteral("[error] : 'shrinking.gds' was cut short while it was read: ")),
             qPrintable(lines.value(lines.size() - 2)));
    QVERIFY(lines.value(lines.size() - 2).endsWith(QStringLiteral(" of its %1 bytes could be read").arg(QFileInfo(largeFile).size())));
    QCOMPARE(lines.last(), QStringLiteral("[error] : Flow run aborted."));
    QCOMPARE(import->state, int(READY));
    QVERIFY(!import->layout || import->layout->libraries.empty());
    QCOMPARE(heal->state, int(READY));
}

void LayoutProgressTest::inputDuringTheWaitDoesNotReachTheWindow()
{
    // The layout comes through a pipe that the test holds open, so the read
    // lasts exactly as long as the test needs, on any machine.
    gdsw::GdsWriter gds;
    gds.Header().BeginLibrary("PIPED").BeginStructure("TOP").Rect(1, 0, 0, 10, 10);
    const gdsw::Bytes head = gds.Data();
    gds.EndStructure().EndLibrary();
    const gdsw::Bytes whole = gds.Data();
    const QString pipe = workDir.filePath(QStringLiteral("piped.gds"));
    QFile::remove(pipe);
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    std::atomic<bool> release{false};
    std::thread writer([&] {
        std::ofstream out(QFile::encodeName(pipe).constData(), std::ios::binary);
        out.write(reinterpret_cast<const char *>(head.data()), static_cast<std::streamsize>(head.size()));
        out.flush();
        for (int i = 0; i < 3000 && !release; ++i)
            QThread::msleep(10);
        out.write(reinterpret_cast<const char *>(whole.data() + head.size()),
                  static_cast<std::streamsize>(whole.size() - head.size()));
    });

    BuildFlow(pipe);
    import->setSelected(true);
    QWidget *resetButton = window->findChild<QToolBar *>()->widgetForAction(window->resetAction);
    QVERIFY(resetButton);
    const QByteArray title = window->windowTitle().toUtf8();
    int attempts = 0;
    // What a user might do: reset the flow, delete the selected item, start
    // a new flow, close the window.
    auto tryEverything = [&] {
        if (!window)
            return;
        ++attempts;
        QTest::mouseClick(resetButton, Qt::LeftButton);
        QTest::keyClick(window->flowWidget, Qt::Key_Delete);
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier); // New Flow
        CloseX11Windows(title.constData());
    };
    // Once before the dialog shows, once while it is up; then the rest of
    // the file, after time enough for the window system's close to arrive.
    QTimer::singleShot(100, tryEverything);
    WhenProgressShows([](const QString &) { return true; }, [&](Dlg_Progress *) {
        tryEverything();
        QTimer::singleShot(500, [&release] { release = true; });
    });
    window->OnMenu_Flow_Run();
    release = true;
    writer.join();
    // Anything that was held back would arrive now.
    QTest::qWait(100);

    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY2(attempts == 2, qPrintable(LogLines().join('\n')));
    QCOMPARE(window->flowWidget->scene->items().count(import), 1);
    QCOMPARE(import->state, int(EXECUTED));
    QCOMPARE(heal->state, int(EXECUTED));
    QVERIFY(heal->layout && !heal->layout->libraries.empty());
    const QStringList lines = LogLines();
    QVERIFY2(lines.filter(QStringLiteral("RESET")).isEmpty(), qPrintable(lines.join('\n')));
    QVERIFY2(lines.filter(QStringLiteral("Deleting")).isEmpty(), qPrintable(lines.join('\n')));

    // After the wait, the same input reaches the window again.
    QTest::mouseClick(resetButton, Qt::LeftButton);
    QCOMPARE(import->state, int(READY));
}

// Whatever releases layouts gives the memory back to the system once, after
// the last of them: a reset and a run again of two items, a delete of both,
// a cancelled read; an action that releases nothing does not.
void LayoutProgressTest::memoryGoesBackOncePerAction()
{
    const QString path = workDir.filePath(QStringLiteral("small.gds"));
    QVERIFY(WriteLargeFile(path, 1000));
    BuildFlow(path);
    int returns = MemoryReturn::Returns();
    window->OnMenu_Flow_Run();
    QCOMPARE(heal->state, int(EXECUTED));
    QCOMPARE(MemoryReturn::Returns(), returns);

    window->resetAction->trigger(); // the items keep their layouts
    QCoreApplication::processEvents();
    QCOMPARE(MemoryReturn::Returns(), returns);
    window->OnMenu_Flow_Run(); // both layouts replaced
    QCoreApplication::processEvents();
    QCOMPARE(MemoryReturn::Returns(), ++returns);

    import->setSelected(true);
    heal->setSelected(true);
    window->deleteAction->trigger();
    window->flowWidget->scene->undoStack->clear(); // the deleted items go with their layouts
    QCoreApplication::processEvents();
    QCOMPARE(MemoryReturn::Returns(), ++returns);
    QCoreApplication::processEvents();
    QCOMPARE(MemoryReturn::Returns(), returns);

    BuildFlow(largeFile);
    WorkGate gate([](const QString &, uint64_t done, uint64_t total) { return done > 0 && done < total; });
    BackgroundWork::dialogDelayMs = 0;
    WhenProgressShows(ReadUnderWay, [&](Dlg_Progress *dialog) {
        PressCancel(dialog);
        gate.Open();
    });
    window->OnMenu_Flow_Run();
    QCOMPARE(import->layout, nullptr);
    QCoreApplication::processEvents();
    QCOMPARE(MemoryReturn::Returns(), ++returns);
}

QTEST_MAIN(LayoutProgressTest)
#include "tst_LayoutProgress.moc"
