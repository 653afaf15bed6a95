// quenlo-run: runs a saved flow without a window (RunnerArguments.h).

#include "FlowRunner.h"
#include "RunnerArguments.h"
#include "Startup.h"

#include "BackgroundWork.h"

#include <QApplication>
#include <QDir>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

// Only what is safe in a handler: the run stops at its next item, a read in
// progress at its next progress report.
void AskToStop(int signal)
{
    FlowRunner::stopSignal.store(signal);
    BackgroundWork::cancelAll.store(true);
    if (FlowRunner::stopPipe[1] >= 0) {
        const char byte = 1;
        (void)!::write(FlowRunner::stopPipe[1], &byte, 1);
    }
}

// The framework's own debug and warning lines (a missing runtime folder of
// the offscreen platform, and the like) would be noise in a job's log; its
// critical and fatal ones still show.
void FrameworkMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        const QByteArray bytes = message.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    }
}

// Threads that were joined may still be on their way out of the kernel;
// an exit meanwhile races with what runs at exit (the leak check of the
// sanitizer build stops every thread, and fails on one that is leaving).
// Waits until the process has its main thread only, at most about a second.
void AwaitOtherThreadsEnded()
{
    for (int turn = 0; turn < 200; ++turn) {
        if (QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() <= 1)
            return;
        ::usleep(5000);
    }
}

void PrintTo(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    RunnerArguments parsed;
    QString problem;
    if (!RunnerArguments::Parse(arguments, &parsed, &problem)) {
        PrintTo(stderr, QStringLiteral("quenlo-run: %1\n%2").arg(problem, RunnerArguments::Usage()));
        return FlowRunner::InvalidInput;
    }
    if (parsed.help) {
        PrintTo(stdout, RunnerArguments::Usage());
        return 0;
    }

    if (::pipe2(FlowRunner::stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        FlowRunner::stopPipe[0] = FlowRunner::stopPipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = AskToStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // Items are graphics items and need the widget framework, never a
    // display; nothing of the command line goes to the framework. The
    // minimal platform rather than the offscreen one: both draw nowhere,
    // but Qt 5.15's offscreen platform never releases its screen, which the
    // sanitizer build reports at every exit.
    qputenv("QT_QPA_PLATFORM", "minimal");
    qInstallMessageHandler(FrameworkMessage);
    const QString programDir = ProgramDirectory();
    ExtendLibraryPaths(programDir);
    int frameworkArgc = 1;
    QApplication app(frameworkArgc, argv);

    // The modules and the Edit template are found as the program finds
    // them, in its folder; paths on the command line are taken from where
    // the runner was started.
    const QString startFolder = QDir::currentPath();
    if (!programDir.isEmpty())
        QDir::setCurrent(programDir);
    FlowRunner runner(parsed, startFolder);
    const int status = runner.Run();
    AwaitOtherThreadsEnded();
    return status;
}
