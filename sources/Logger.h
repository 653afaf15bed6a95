#pragma once

#include "BasicLogger.h"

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

    // The file the lines of a mode go to; empty for NoLogFile.
    static QString LogFileName(int mode);

private:
    void Log(const QString &prefix, const QString &text);
};
