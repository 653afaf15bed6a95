#include "BackgroundWork.h"

#include "Dlg_Progress.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWindow>

int BackgroundWork::dialogDelayMs = 500;
std::atomic<bool> BackgroundWork::cancelAll{false};
bool BackgroundWork::runOnCallingThread = false;
std::function<void(const QString &, uint64_t, uint64_t)> BackgroundWork::holdPoint;

BackgroundWork::BackgroundWork(const QString &title, const QString &caption) : title(title), caption(caption) {}

BackgroundWork::~BackgroundWork()
{
    delete dialog;
}

bool BackgroundWork::Run(const std::function<void()> &work)
{
    clock.start();
    // The work runs library code that reports failures as results; nothing
    // may unwind out of the thread.
    hold = holdPoint; // the worker's own copy, whatever the test sets meanwhile
    if (runOnCallingThread) {
        try {
            work();
        } catch (...) {
        }
        finished.store(true);
        return !cancelRequested.load() && !cancelAll.load();
    }
    QThread *worker = QThread::create([this, &work] {
        try {
            if (hold)
                hold(caption, 0, 0);
            work();
        } catch (...) {
        }
        finished.store(true);
    });
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    if (!worker->wait(QuietWaitMs)) {
        QCoreApplication::instance()->installEventFilter(this);
        QTimer ticks;
        ticks.setInterval(50);
        connect(&ticks, &QTimer::timeout, this, &BackgroundWork::Tick);
        ticks.start();
        // finished() is queued to the loop, so a worker that ends before
        // exec() starts still ends it.
        loop.exec();
        ticks.stop();
        QCoreApplication::instance()->removeEventFilter(this);
        worker->wait();
    }
    delete worker;
    if (dialog) {
        dialog->hide();
        delete dialog;
    }
    return !cancelRequested.load();
}

bool BackgroundWork::ReportProgress(uint64_t done, uint64_t total)
{
    bytesDone.store(done, std::memory_order_relaxed);
    bytesTotal.store(total, std::memory_order_relaxed);
    if (hold)
        hold(caption, done, total);
    if (cancelAll.load(std::memory_order_relaxed))
        cancelRequested.store(true, std::memory_order_relaxed);
    return !cancelRequested.load(std::memory_order_relaxed);
}

bool BackgroundWork::ReportProgressTo(void *context, uint64_t done, uint64_t total) noexcept
{
    return static_cast<BackgroundWork *>(context)->ReportProgress(done, total);
}

void BackgroundWork::Tick()
{
    // Work that reports no progress (a copy) still ends as cancelled.
    if (cancelAll.load())
        cancelRequested.store(true);
    if (!dialog) {
        // Without widgets (a program of the core framework only) the wait
        // shows nothing; a dialog for work that has just ended would only
        // flash.
        if (clock.elapsed() < dialogDelayMs || finished.load() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        dialog = new Dlg_Progress(title);
        dialog->setWindowModality(Qt::ApplicationModal);
        connect(dialog, &Dlg_Progress::cancelRequested, this, [this] { cancelRequested.store(true); });
        dialog->SetProgress(ProgressText(), 0, 0);
        dialog->show();
    }
    const auto total = static_cast<qint64>(bytesTotal.load(std::memory_order_relaxed));
    dialog->SetProgress(ProgressText(), static_cast<qint64>(bytesDone.load(std::memory_order_relaxed)), total);
}

QString BackgroundWork::ProgressText() const
{
    const uint64_t total = bytesTotal.load(std::memory_order_relaxed);
    if (total == 0)
        return tr("%1 %2 s").arg(caption).arg(clock.elapsed() / 1000);
    // Megabytes of 10^6 bytes, as file managers show file sizes.
    const auto megabytes = [](uint64_t bytes) { return QString::number((bytes + 500000) / 1000000); };
    return tr("%1 %2 of %3 MB").arg(caption, megabytes(bytesDone.load(std::memory_order_relaxed)), megabytes(total));
}

bool BackgroundWork::BelongsToDialog(QObject *object) const
{
    if (!dialog)
        return false;
    if (object->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(object);
        return widget->window() == dialog;
    }
    if (object->isWindowType())
        return object == dialog->windowHandle();
    return false;
}

bool BackgroundWork::eventFilter(QObject *watched, QEvent *event)
{
    bool input = false;
    switch (event->type()) {
    // Made by the framework from key presses or drags before the window sees
    // them, so they are held back whoever sent them.
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        input = true;
        break;
    // Input from the user (or the window manager, for Close); programs'
    // own events of these types pass.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::Close:
        input = event->spontaneous();
        break;
    default:
        break;
    }
    if (!input || BelongsToDialog(watched))
        return false;
    // A close that is swallowed must also be refused, or the window closes.
    event->ignore();
    return true;
}
