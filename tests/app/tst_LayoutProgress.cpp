// Long reads and copies on a worker thread: the window keeps handling
// events, a progress dialog shows after half a second, Cancel stops a read
// (and a copy when it ends) with nothing left behind, a file cut short
// while it is read fails as a failed read, and no click or close reaches the
// main window while it waits. A large flat file is generated for the test.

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

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QToolBar>

#include <atomic>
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

// Enough rectangles for a read of more than a second in either build (the
// sanitizer build reads several times slower).
#if defined(__SANITIZE_ADDRESS__)
const int LargeFileRectangles = 1000000;
const bool SanitizerBuild = true;
#else
const int LargeFileRectangles = 3000000;
const bool SanitizerBuild = false;
#endif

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

// The progress dialogs seen while work runs, with the last text of each.
class DialogWatcher {
public:
    DialogWatcher()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<Dlg_Progress *>(widget);
                if (!dialog || !dialog->isVisible())
                    continue;
                // Tracked by guarded pointers: a later dialog may be made
                // where an earlier one was freed.
                int index = -1;
                for (int i = 0; i < seen.size() && index < 0; ++i)
                    if (seen[i] == dialog)
                        index = i;
                if (index < 0) {
                    index = seen.size();
                    seen << QPointer<Dlg_Progress>(dialog);
                    texts << QString();
                    modal << (QApplication::activeModalWidget() == dialog);
                }
                texts[index] = dialog->textLabel->text();
            }
        });
        timer.start();
    }
    QList<QString> texts;
    QList<bool> modal;

private:
    QTimer timer;
    QList<QPointer<Dlg_Progress>> seen;
};

// Once the next progress dialog is up and `ready` answers true for its
// text, runs `act` on it (once).
void WhenProgressShows(std::function<bool(const QString &)> ready, std::function<void(Dlg_Progress *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *dialog = qobject_cast<Dlg_Progress *>(QApplication::activeModalWidget());
        if (!dialog || !ready(dialog->textLabel->text()))
            return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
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

private:
    // Import of `path` above Heal (which copies), on the main window's canvas.
    void BuildFlow(const QString &path);
    QStringList LogLines() const { return window->console->logView->toPlainText().split(QLatin1Char('\n')); }

    QTemporaryDir workDir;
    QString previousDir;
    QString largeFile;
    double loadBefore = 0;
    Logger loaderLogger;
    Logger *logger = nullptr;
    QPointer<MainWindow> window;
    FlowItem_Import *import = nullptr;
    FlowItem_Heal *heal = nullptr;
};

void LayoutProgressTest::initTestCase()
{
    // Before the test adds its own load.
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        loadBefore = load[0];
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
    window->OnMenu_Flow_Run();
    QTest::qWait(BackgroundWork::dialogDelayMs + 100);

    QCOMPARE(heal->state, int(EXECUTED));
    QCOMPARE(dialogs.texts, QList<QString>());
    QVERIFY(window->findChildren<Dlg_Progress *>().isEmpty());
}

void LayoutProgressTest::longReadAndCopyKeepTheWindowAlive()
{
    BuildFlow(largeFile);
    DialogWatcher dialogs;
    GapMeter gaps;
    QElapsedTimer clock;
    clock.start();
    window->OnMenu_Flow_Run();
    const qint64 runMs = clock.elapsed();
    const qint64 longestGap = gaps.Longest();

    QCOMPARE(import->state, int(EXECUTED));
    QCOMPARE(heal->state, int(EXECUTED));
    QVERIFY(heal->layout && heal->layout != import->layout && !heal->layout->libraries.empty());
    const QStringList lines = LogLines();
    const int read = lines.indexOf(QRegularExpression(QStringLiteral("^Layout read in \\d+ ms\\.$")));
    const int copied = lines.indexOf(QRegularExpression(QStringLiteral("^Copying layout for 'HEAL' took \\d+ ms$")));
    QVERIFY2(read > 0 && copied > read, qPrintable(lines.join('\n')));
    const qint64 readMs = lines[read].section(' ', 3, 3).toLongLong();
    const qint64 copyMs = lines[copied].section(' ', 5, 5).toLongLong();
    qInfo("read %lld ms, copy %lld ms, run %lld ms; longest event-loop gap %lld ms", readMs, copyMs, runMs,
          longestGap);

    QVERIFY2(readMs > BackgroundWork::dialogDelayMs + 200, "the file is too small to show the dialog");
    QVERIFY(!dialogs.texts.isEmpty());
    const QRegularExpressionMatch match = ReadText.match(dialogs.texts.first());
    QVERIFY2(match.hasMatch(), qPrintable(dialogs.texts.first()));
    QCOMPARE(match.captured(2).toLongLong(), (QFileInfo(largeFile).size() + 500000) / 1000000);
    QVERIFY(dialogs.modal.first());
    if (copyMs > BackgroundWork::dialogDelayMs + 200) {
        QCOMPARE(dialogs.texts.size(), 2);
        QVERIFY2(QRegularExpression(QStringLiteral("^Copying layout for 'HEAL'… \\d+ s$")).match(dialogs.texts[1]).hasMatch(),
                 qPrintable(dialogs.texts[1]));
    }
    // The window handles events all the while: no gap comes near the time
    // of the work. On an idle machine no gap reaches a tenth of a second;
    // with other work on the same cores, or in the sanitizer build, the
    // window's own painting takes longer, so only the first bound holds.
    QVERIFY2(longestGap * 5 < readMs, qPrintable(QString::number(longestGap)));
    if (loadBefore < QThread::idealThreadCount() && !SanitizerBuild)
        QVERIFY2(longestGap < 100, qPrintable(QString::number(longestGap)));
    else
        qInfo("load %.1f on %d cores%s: no absolute bound on the gap", loadBefore, QThread::idealThreadCount(),
              SanitizerBuild ? ", sanitizer build" : "");
}

void LayoutProgressTest::cancelledReadLeavesNothingBehind()
{
    BuildFlow(largeFile);
    const size_t heapBefore = SettledHeapBytes();
    // The dialog shows at once, so that the press comes mid-read however
    // fast this machine reads.
    BackgroundWork::dialogDelayMs = 0;
    QString pressedAt;
    WhenProgressShows(ReadUnderWay, [&pressedAt](Dlg_Progress *dialog) {
        pressedAt = dialog->textLabel->text();
        PressCancel(dialog);
    });
    window->OnMenu_Flow_Run();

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
    // The copy may be quick in this build: the dialog is made to show at once.
    BackgroundWork::dialogDelayMs = 0;
    QString pressedAt;
    WhenProgressShows([](const QString &) { return true; }, [&pressedAt](Dlg_Progress *dialog) {
        pressedAt = dialog->textLabel->text();
        PressCancel(dialog);
    });
    QVERIFY(!heal->ExecuteOrOpenResults());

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
    // Mid-read: the dialog shows at once and tells how far the read is.
    BackgroundWork::dialogDelayMs = 0;
    bool cut = false;
    WhenProgressShows(ReadUnderWay, [&](Dlg_Progress *) { cut = QFile::resize(path, 1000); });
    window->OnMenu_Flow_Run();
    QVERIFY(cut);

    const QStringList lines = LogLines();
    QCOMPARE(lines.mid(lines.size() - 2), QStringList({QStringLiteral("[error] : Failed to read layout from '%1'").arg(path),
                                                      QStringLiteral("[error] : Flow run aborted.")}));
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

QTEST_MAIN(LayoutProgressTest)
#include "tst_LayoutProgress.moc"
