#pragma once

#include "BasicLogger.h"

#include <QString>
#include <QStringList>

#include <functional>

class ConsoleWidget;

// The one logger of the program. Each line goes to the console's log view
// and, in file mode 2, is appended to "QNL_log.log" in the working directory.
// The file is opened and closed for every line, so it stays complete if the
// program ends abruptly. No failure ever reaches the caller: a file that
// cannot be opened is skipped, and without a console every line is dropped.
class Logger final : public BasicLogger {
public:
    enum LogFileMode { NoLogFile = 1, TextLogFile = 2, HtmlLogFile = 3, RtfLogFile = 4 };

    void LogMessage(const QString &text) override;
    void LogWarning(const QString &text) override;
    void LogError(const QString &text) override;

    // Which log file is written (LogFileMode). The main window switches to
    // TextLogFile when it attaches its console.
    int logFileMode = NoLogFile;
    // Set and cleared by the main window; not owned.
    ConsoleWidget *console = nullptr;

    // Also given every line, with its prefix ("" for a message,
    // "[warning] : ", "[error] : ") apart, console or not: for the runner,
    // which has none.
    std::function<void(const QString &prefix, const QString &line)> lineSink;

    // The file the lines of a mode go to; empty for NoLogFile.
    static QString LogFileName(int mode);

    // While one lives, lines go to the console together when the last one
    // ends, in one change of its document rather than one each: an edit of
    // thousands of items logs thousands of lines, and laying them out one
    // by one is most of its time. The log file gets each line at once.
    class Batch {
    public:
        explicit Batch(Logger *logger);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        Logger *logger;
    };

private:
    void Log(const QString &prefix, const QString &text);
    int batches = 0;
    QStringList batched;
};
