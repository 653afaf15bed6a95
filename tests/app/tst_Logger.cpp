/*
 * Sends lines through a Logger into a real ConsoleWidget and, where file mode is on, into
 * QNL_log.log, then compares the full text of both with what was sent. The log name is relative,
 * so a test enters its directory before the first line is logged and the file is looked up from
 * there too. One table pairs each kind and text with the line expected for it, while another lists
 * places where the file cannot be created. The remaining tests cover an empty first line and a
 * console attached late.
 */
#include "AppTestSupport.h"

#include "ConsoleWidget.h"
#include "Logger.h"

#include <QTextEdit>
#include <QtTest>

class LoggerTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir;

    // A kind that is neither message nor warning goes out as an error, so a misspelt kind in a row
    // would be tested as one.
    static void Log(Logger &logger, const QString &kind, const QString &text)
    {
        if (kind == QLatin1String("message"))
            logger.LogMessage(text);
        else if (kind == QLatin1String("warning"))
            logger.LogWarning(text);
        else
            logger.LogError(text);
    }

private slots:
    void initTestCase() { QVERIFY(workDir.isValid()); }

    void linesInConsoleAndFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        // The whole expected line, prefix included; plain messages carry none.
        QTest::addColumn<QString>("line");

        QTest::newRow("message") << "message" << "Flow run started." << "Flow run started.";
        QTest::newRow("warning") << "warning" << "No item selected." << "[warning] : No item selected.";
        QTest::newRow("error") << "error" << "Cannot read." << "[error] : Cannot read.";
        // Expected as "before\n\nafter": an empty text still takes up a line of its own.
        QTest::newRow("empty message") << "message" << "" << "";
        QTest::newRow("empty warning") << "warning" << "" << "[warning] : ";
        // The prefix stands once per call, not once per line of the text.
        QTest::newRow("several lines") << "error" << "\tfirst\nsecond" << "[error] : \tfirst\nsecond";
        // Inserted as rich text, the tags would vanish from the console's plain text.
        QTest::newRow("looks like markup") << "message" << "<b>M1</b> & <i>" << "<b>M1</b> & <i>";
        QTest::newRow("not ASCII") << "message" << QString::fromUtf8("Schicht \xc2\xb5m \xe2\x86\x92 ok")
                                   << QString::fromUtf8("Schicht \xc2\xb5m \xe2\x86\x92 ok");
    }

    // Each line becomes one paragraph between its neighbours in the console
    // and one line of the file, written as it is.
    void linesInConsoleAndFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, line);
        ScopedWorkingDirectory cwd(workDir.path());
        // The rows share workDir, and the whole file is compared below, so an earlier row's lines
        // must not be there.
        QFile::remove(QStringLiteral("QNL_log.log"));

        ConsoleWidget console(nullptr);
        Logger logger;
        logger.console = &console;
        logger.logFileMode = Logger::TextLogFile;
        logger.LogMessage(QStringLiteral("before"));
        Log(logger, kind, text);
        logger.LogMessage(QStringLiteral("after"));

        QCOMPARE(console.logView->toPlainText(), QStringLiteral("before\n%1\nafter").arg(line));
        QCOMPARE(ReadFile(QStringLiteral("QNL_log.log")), QStringLiteral("before\n%1\nafter\n").arg(line));
    }

    // A fresh text document already has one block, so two lines must end in exactly two blocks,
    // even though the document still looks empty after the first.
    void emptyFirstLineIsAParagraph()
    {
        ScopedWorkingDirectory cwd(workDir.path());
        ConsoleWidget console(nullptr);
        Logger logger;
        logger.console = &console;
        logger.LogMessage(QString());
        logger.LogMessage(QStringLiteral("second"));
        QCOMPARE(console.logView->document()->blockCount(), 2);
        QCOMPARE(console.logView->toPlainText(), QStringLiteral("\nsecond"));
    }

    // Until a console is attached every line is dropped, the file copy
    // included; without file mode 2 only the console gets the line.
    void linesGoNowhereWithoutConsole()
    {
        ScopedWorkingDirectory cwd(workDir.path());
        QFile::remove(QStringLiteral("QNL_log.log"));

        Logger logger;
        logger.logFileMode = Logger::TextLogFile;
        logger.LogMessage(QStringLiteral("lost message"));
        logger.LogWarning(QStringLiteral("lost warning"));
        logger.LogError(QStringLiteral("lost error"));
        QVERIFY(!QFile::exists(QStringLiteral("QNL_log.log")));

        ConsoleWidget console(nullptr);
        logger.console = &console;
        logger.logFileMode = Logger::NoLogFile;
        logger.LogMessage(QStringLiteral("console only"));
        QVERIFY(!QFile::exists(QStringLiteral("QNL_log.log")));

        logger.logFileMode = Logger::TextLogFile;
        logger.LogMessage(QStringLiteral("both"));
        // The three lost lines are not replayed once a console is attached.
        QCOMPARE(console.logView->toPlainText(), QStringLiteral("console only\nboth"));
        // The mode counts at the time of each call: "console only" stays out of the file after the
        // switch.
        QCOMPARE(ReadFile(QStringLiteral("QNL_log.log")), QStringLiteral("both\n"));
    }

    void unwritableLogFile_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("read-only working directory") << "read-only";
        QTest::newRow("log file name taken by a directory") << "directory";
        QTest::newRow("working directory deleted") << "deleted";
    }

    // The console keeps working and nothing is reported, neither in the
    // console nor as a framework warning.
    void unwritableLogFile()
    {
        QFETCH(QString, situation);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString cwdPath = dir.path();
        if (situation == QLatin1String("read-only"))
            cwdPath = QStringLiteral("/proc"); // read-only even for root
        else if (situation == QLatin1String("directory"))
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("QNL_log.log")));
        else
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("gone")));

        // Declared outside the block so that it outlives the logger pointing to it and can be read
        // afterwards.
        ConsoleWidget console(nullptr);
        {
            ScopedWorkingDirectory cwd(situation == QLatin1String("deleted") ? dir.filePath(QStringLiteral("gone")) : cwdPath);
            // Removed only after it has been entered: the process keeps a current directory in
            // which no file can be created.
            if (situation == QLatin1String("deleted"))
                QVERIFY(QDir(dir.path()).rmdir(QStringLiteral("gone")));

            Logger logger;
            logger.console = &console;
            logger.logFileMode = Logger::TextLogFile;
            // Records from here on, so only warnings raised by the two log calls count.
            WarningRecorder warnings;
            logger.LogMessage(QStringLiteral("one"));
            logger.LogWarning(QStringLiteral("two"));
            QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
            // Tests for a regular file, not for mere existence, since in the directory case the
            // name is taken.
            QVERIFY(!QFileInfo(QStringLiteral("QNL_log.log")).isFile());
        }
        QCOMPARE(console.logView->toPlainText(), QStringLiteral("one\n[warning] : two"));
    }
};

QTEST_MAIN(LoggerTest)
#include "tst_Logger.moc"
