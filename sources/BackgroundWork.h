#pragma once

#include "LayoutLibraryApi.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>

class Dlg_Progress;

// Runs one long layout operation (a read or a copy through the layout
// library) on a worker thread, while the GUI thread waits in an event loop,
// so the window keeps repainting. For the caller the call is still
// synchronous: Run returns only when the work has ended, and the caller's
// code (flow items, the run) stays on the GUI thread.
//
// While it waits, no user input reaches any window but the progress dialog:
// a click or a close could otherwise reset or delete the items whose
// layouts the worker is filling. Work that ends within dialogDelayMs shows
// nothing; after that a modal Dlg_Progress shows `caption` with the bytes
// done (when the work reports them) or the time elapsed.
class BackgroundWork : public QObject {
    Q_OBJECT
public:
    // `caption` such as "Reading 'chip.gds'…"; `title` for the dialog.
    BackgroundWork(const QString &title, const QString &caption);
    ~BackgroundWork() override;

    // Runs `work` on a worker thread and returns when it has ended (once
    // per object). True
    // when it ran to its end without a cancel; false when the user pressed
    // Cancel (work that cannot stop early has then still ended).
    bool Run(const std::function<void()> &work);

    // For the work, from its thread: records how far it has come; answers
    // false once the user has asked to cancel.
    bool ReportProgress(uint64_t done, uint64_t total);
    // A ReadProgressCallback whose context is a BackgroundWork.
    static bool ReportProgressTo(void *context, uint64_t done, uint64_t total) noexcept;

    // How long the work may take before the dialog appears (500 ms; tests
    // shorten it).
    static int dialogDelayMs;
    // For tests, which must find the work at a known point on any machine:
    // when set, the worker calls it on its thread with the caption before
    // the work begins (with 0, 0) and after each progress report, and it may
    // wait there.
    static std::function<void(const QString &caption, uint64_t done, uint64_t total)> holdPoint;
    // How long the GUI thread just waits for the work before it starts
    // handling events: short work then runs as if synchronous, without a
    // window event in between.
    static const int QuietWaitMs = 20;
    // Set from anywhere, a signal handler included: the work going on and
    // any that follows is asked to stop as by Cancel (the runner on SIGTERM).
    static std::atomic<bool> cancelAll;
    // Without a window to keep alive (the runner) the work runs on the
    // calling thread; a cancel still reaches it through its progress
    // reports.
    static bool runOnCallingThread;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Tick();
    QString ProgressText() const;
    bool BelongsToDialog(QObject *object) const;

    QString title;
    QString caption;
    QElapsedTimer clock;
    QPointer<Dlg_Progress> dialog;
    std::function<void(const QString &, uint64_t, uint64_t)> hold;
    std::atomic<uint64_t> bytesDone{0};
    std::atomic<uint64_t> bytesTotal{0};
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> finished{false};
};
