#include "AppTestSupport.h"

#include "Startup.h"
#include "X11WindowCloser.h"

#include <QProcess>
#include <QtTest>

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void resourceFileLocation_data()
    {
        QTest::addColumn<bool>("inProgramDir");
        QTest::addColumn<bool>("inWorkingDir");
        QTest::newRow("next to the program") << true << false;
        QTest::newRow("in the working directory") << false << true;
        QTest::newRow("missing") << false << false;
    }

    // The program's own folder is searched first, then the working
    // directory; a missing file only leaves the images empty.
    void resourceFileLocation()
    {
        QFETCH(bool, inProgramDir);
        QFETCH(bool, inWorkingDir);
        QTemporaryDir programDir, workDir;
        QVERIFY(programDir.isValid() && workDir.isValid());
        if (inProgramDir)
            QVERIFY(QFile::copy(QStringLiteral(QUENLO_RCC_PATH), programDir.filePath(QStringLiteral("Quenlo.rcc"))));
        if (inWorkingDir)
            QVERIFY(QFile::copy(QStringLiteral(QUENLO_RCC_PATH), workDir.filePath(QStringLiteral("Quenlo.rcc"))));

        ScopedWorkingDirectory cwd(workDir.path());
        RegisterResourceFile(programDir.path());
        const bool found = QFile::exists(QStringLiteral(":/toolbar/run.png"));
        QResource::unregisterResource(programDir.filePath(QStringLiteral("Quenlo.rcc")));
        QResource::unregisterResource(QStringLiteral("Quenlo.rcc"));
        QCOMPARE(found, inProgramDir || inWorkingDir);
    }

    void programDirectory()
    {
        QCOMPARE(ProgramDirectory(), QCoreApplication::applicationDirPath());
    }

    // The program started from another folder, with arguments the framework
    // would act on if they reached it: the window comes up, the log file with
    // the banner appears in the working directory, and closing the window
    // ends the program normally. In the sanitizer build a leak or a fault at
    // shutdown shows as a non-zero exit code.
    void programRunsFromAnyFolderAndClosesCleanly()
    {
        QTemporaryDir workDir;
        QVERIFY(workDir.isValid());
        QProcess program;
        program.setWorkingDirectory(workDir.path());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(QUENLO_EXE_PATH),
                      {QStringLiteral("-platform"), QStringLiteral("no-such-platform"), QStringLiteral("-reverse")});
        QVERIFY(program.waitForStarted());

        const QString logPath = workDir.filePath(QStringLiteral("QNL_log.log"));
        QTRY_VERIFY_WITH_TIMEOUT(ReadFile(logPath).count('\n') >= 2, 30000);
        QCOMPARE(program.state(), QProcess::Running);
        const QStringList lines = ReadFile(logPath).split('\n');
        QCOMPARE(lines[0], QStringLiteral("--- Quenlo v0.0.3.3 ---"));
        QVERIFY(lines[1].startsWith(QStringLiteral("Log started on ")));

        // Counted, because the retry macro evaluates its condition again
        // after it first holds.
        int closeRequests = 0;
        QTRY_VERIFY_WITH_TIMEOUT((closeRequests += CloseX11Windows("Quenlo - v0.0.3.3 [New Flow]")) > 0, 30000);
        if (!program.waitForFinished(30000))
            program.kill();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // Started from a folder nobody can write to, not even root: there is no
    // log file, no modules folder and no template, and still the window
    // comes up and closing it ends the program normally.
    void programRunsFromAReadOnlyFolder()
    {
        QProcess program;
        program.setWorkingDirectory(QStringLiteral("/proc"));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(QUENLO_EXE_PATH), QStringList());
        QVERIFY(program.waitForStarted());

        int closeRequests = 0;
        QTRY_VERIFY_WITH_TIMEOUT((closeRequests += CloseX11Windows("Quenlo - v0.0.3.3 [New Flow]")) > 0, 30000);
        if (!program.waitForFinished(30000))
            program.kill();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!QFile::exists(QStringLiteral("/proc/QNL_log.log")));
    }
};

QTEST_MAIN(StartupTest)
#include "tst_Startup.moc"
