#include "Logger.h"

#include "ConsoleWidget.h"

#include <QFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextStream>

namespace {

// Marks the log view's first block once a line has gone into it, so that an
// empty first line still counts as a paragraph of its own.
constexpr int WrittenBlockState = 1;

// Appends `lines` (one or more) as paragraphs, in one change of the document.
void AppendParagraphs(QTextEdit *view, const QStringList &lines)
{
    QScrollBar *bar = view->verticalScrollBar();
    const bool followEnd = bar->value() == bar->maximum();

    QTextDocument *doc = view->document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    // One change of the document, laid out once.
    cursor.beginEditBlock();
    for (const QString &line : lines) {
        if (doc->blockCount() > 1 || doc->firstBlock().userState() == WrittenBlockState)
            cursor.insertBlock();
        else
            doc->firstBlock().setUserState(WrittenBlockState);
        // Inserted as plain text: a log line is shown as written, even when
        // it looks like markup.
        cursor.insertText(line);
    }
    cursor.endEditBlock();

    if (followEnd)
        bar->setValue(bar->maximum());
}

} // namespace

Logger::Batch::Batch(Logger *logger) : logger(logger)
{
    ++logger->batches;
}

Logger::Batch::~Batch()
{
    if (--logger->batches > 0 || logger->batched.isEmpty())
        return;
    if (logger->console)
        AppendParagraphs(logger->console->logView, logger->batched);
    logger->batched.clear();
}

void Logger::LogMessage(const QString &text)
{
    Log(QString(), text);
}

void Logger::LogWarning(const QString &text)
{
    Log(QStringLiteral("[warning] : "), text);
}

void Logger::LogError(const QString &text)
{
    Log(QStringLiteral("[error] : "), text);
}

QString Logger::LogFileName(int mode)
{
    switch (mode) {
    case TextLogFile: return QStringLiteral("QNL_log.log");
    case HtmlLogFile: return QStringLiteral("QNL_log.html");
    case RtfLogFile: return QStringLiteral("QNL_log.rtf");
    default: return QString();
    }
}

void Logger::Log(const QString &prefix, const QString &text)
{
    const QString line = prefix + text;
    if (lineSink)
        lineSink(prefix, line);
    if (!console)
        return;
    if (batches > 0)
        batched << line;
    else
        AppendParagraphs(console->logView, {line});

    const QString fileName = LogFileName(logFileMode);
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    // The HTML and RTF modes are never selected by the program; they open
    // their file but have no line format, so they write nothing.
    if (logFileMode == TextLogFile) {
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        stream << line << '\n';
    }
}
