// quenlo-run started as a batch job starts it: exit statuses with their
// messages, the --set values, the log file, the summary and --quiet, a stop
// by SIGTERM or SIGINT at a known point, and runs over many files through
// GNU parallel and the Slurm task script of docs/batch.

#include "GdsWriter.h"
#include "RunnerTestSupport.h"
#include "Layout.h"
#include "LayoutLoader.h"
#include "LayoutReduction.h"
#include "Logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fstream>

namespace {

// Rectangles on 1/0, 2/0 and 2/5.
bool WriteSmallGds(const QString &path)
{
    // Three squares, each 100 units wide and 100 units apart in x. Layer 2 appears with two
    // datatypes so that the selections can be told apart: "2" keeps 2/0 and 2/5, while "1/0,2/5"
    // must split the layer and drop 2/0.
    gdsw::GdsWriter gds;
    gds.Header().BeginLibrary("LIB");
    gds.BeginStructure("TOP");
    gds.Rect(1, 0, 0, 100, 100);
    gds.Rect(2, 200, 0, 300, 100);
    // The last point repeats the first, since a GDSII boundary has to be closed. The trailing 5 is
    // the datatype.
    gds.Boundary(2, {{400, 0}, {500, 0}, {500, 100}, {400, 100}, {400, 0}}, 5);
    gds.EndStructure();
    gds.EndLibrary();
    std::ofstream out(QFile::encodeName(path).constData(), std::ios::binary);
    out.write(reinterpret_cast<const char *>(gds.Data().data()), static_cast<std::streamsize>(gds.Size()));
    return out.good();
}

// The layer/datatype pairs of a layout file, as the layout library reads it.
QStringList PairsOf(const QString &path)
{
    // Needs the global layoutLoader that initTestCase creates. The layout is handed back to
    // DeleteLayout, so nothing may return between the two calls.
    auto *layout = new Layout;
    layoutLoader->CreateLayoutFromFile(path, layout);
    // A failed read shows as an empty library list. The marker cannot equal a list of real pairs,
    // so a comparison against expected pairs fails with a readable message.
    const QStringList pairs = layout->libraries.empty() ? QStringList{"<unreadable>"} : LayerDatatypePairs(*layout);
    DeleteLayout(layout);
    return pairs;
}

} // namespace

// The test functions share one temporary folder and the files initTestCase puts there, so what one
// run leaves behind is visible to the next. Tests therefore remove an output before the run that
// should write it, or work in a subfolder of their own. The runner is a separate process each
// time; the layout library loaded here only serves PairsOf.
class RunnerTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    // Handed to the layout loader; as a member it lasts until cleanupTestCase has destroyed the
    // loader.
    Logger logger;
    QString input;    // data/small.gds
    QByteArray chain; // Import -> Extract (1/0, 2/5) -> Export to out/small.gds

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        QVERIFY(QFileInfo(RunnerPath).isExecutable());
        CreateLayoutLoader(&logger, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
        QVERIFY(layoutLoader && layoutLoader->library.isLoaded());
        QVERIFY(QDir(work.path()).mkpath("data") && QDir(work.path()).mkpath("out"));
        input = work.filePath("data/small.gds");
        QVERIFY(WriteSmallGds(input));
        // Exists but cannot be parsed, which lets the unreadable input be tested apart from the
        // missing one.
        QVERIFY(WriteBytes(work.filePath("data/broken.gds"), "not a layout at all"));
        // Items are counted from 0, so EXTRACT is item 1 and EXPORT item 2 in the --set arguments
        // and in the messages.
        chain = Flow({Item(2, "IMPORT", 0, "\"layoutFile\": \"data/small.gds\""),
                      Item(6, "EXTRACT", 100, "\"layers\": \"1/0,2/5\""),
                      Item(4, "EXPORT", 200, "\"outputFile\": \"out/small.gds\"")});
        QVERIFY(WriteBytes(work.filePath("chain.qflow"), chain));
    }

    void cleanupTestCase() { DestroyLayoutLoader(); }

    // Each exit status with what it says; relative paths on the command
    // line are taken from the current folder, not the flow's.
    void exitStatuses_data()
    {
        QTest::addColumn<QByteArray>("flow");
        QTest::addColumn<QStringList>("arguments");
        // The rows expect 0 for a finished run, 1 when an item cannot do its work, 2 when the
        // command line or the flow is refused, and 3 when an input file is missing or cannot be
        // read.
        QTest::addColumn<int>("status");
        // A fragment to be found somewhere in standard error, not the whole text. A %1 in it
        // stands for the folder the runner is started in.
        QTest::addColumn<QString>("said");
        const QByteArray chain = Flow({Item(2, "IMPORT", 0, "\"layoutFile\": \"data/small.gds\""),
                                       Item(6, "EXTRACT", 100, "\"layers\": \"1/0,2/5\""),
                                       Item(4, "EXPORT", 200, "\"outputFile\": \"out/small.gds\"")});
        // The two HEAL items sit at 1 and 2, so a setting addressed by that name has no single
        // target.
        const QByteArray twoHeals = Flow({Item(2, "IMPORT", 0, "\"layoutFile\": \"data/small.gds\""),
                                          Item(7, "HEAL", 100), Item(7, "HEAL", 200)});
        QTest::newRow("runs to its end") << chain << QStringList() << 0 << "Layout written to";
        // Covers both spellings, "--set" with a separate value and "--set=" joined to it. Index 2
        // is EXPORT, and its relative path ends up under cwd/out, where exitStatuses looks for
        // set.gds.
        QTest::newRow("set by name and by index")
            << chain << QStringList{"--set", "EXTRACT.layers=2", "--set=2.outputFile=out/set.gds"} << 0 << "kept the layers 2.";
        // The empty value wipes the stored "1/0,2/5" of item 1, leaving EXTRACT without a choice.
        QTest::newRow("an item that would ask")
            << chain << QStringList{"--set", "1.layers="} << 1
            << "[error] : 'EXTRACT' would ask which layers to keep, and nobody is there to answer: store the choice "
               "in the flow (setting 'layers', a layer expression)";
        QTest::newRow("unknown item") << chain << QStringList{"--set", "NOPE.layers=1"} << 2 << "no item is named 'NOPE'";
        QTest::newRow("item index out of range")
            << chain << QStringList{"--set", "7.layers=1"} << 2 << "the flow has no item 7 (it has 3)";
        QTest::newRow("a name two items have")
            << twoHeals << QStringList{"--set", "HEAL.layers=1"} << 2 << "items 1 and 2 are both named 'HEAL'";
        QTest::newRow("unknown setting")
            << chain << QStringList{"--set", "EXTRACT.colour=red"} << 2 << "item 1 ('EXTRACT'): unknown setting 'colour'";
        // Characters are counted from 1: in "1,," the first comma is character 2, and at character
        // 3, where another layer should begin, stands the second comma.
        QTest::newRow("value refused")
            << chain << QStringList{"--set", "EXTRACT.layers=1,,"} << 2
            << "setting 'layers' ('1,,'): at character 3: a layer number or * expected";
        QTest::newRow("not ITEM.SETTING=VALUE") << chain << QStringList{"--set", "EXTRACT=1"} << 2 << "expected ITEM.SETTING=VALUE";
        QTest::newRow("unknown option") << chain << QStringList{"--fast"} << 2 << "unknown option '--fast'";
        QTest::newRow("broken flow file") << QByteArray("{") << QStringList() << 2 << "Can't open flow";
        QTest::newRow("nothing to run") << Flow({Item(7, "HEAL", 0)}) << QStringList() << 2 << "No input flow items found";
        // The expected path is absolute and lies under cwd, which shows that the value from the
        // command line was resolved against the current folder.
        QTest::newRow("input file missing")
            << chain << QStringList{"--set", "IMPORT.layoutFile=data/gone.gds"} << 3
            << "items[0] ('IMPORT'): the layoutFile '%1/data/gone.gds' is missing";
        QTest::newRow("input file unreadable")
            << chain << QStringList{"--set", "IMPORT.layoutFile=data/broken.gds"} << 3 << "Failed to read layout from";
    }

    void exitStatuses()
    {
        QFETCH(QByteArray, flow);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, said);
        QVERIFY(WriteBytes(work.filePath("case.qflow"), flow));
        // Run from elsewhere: the flow's relative paths are the flow's, the
        // command line's the current folder's.
        QVERIFY(QDir(work.path()).mkpath("cwd/data") && QDir(work.path()).mkpath("cwd/out"));
        // QFile::copy refuses to overwrite, and the cwd folder stays from row to row, so the
        // earlier copy has to go first. The result of remove is ignored because the first row has
        // nothing to remove.
        QFile::remove(work.filePath("cwd/data/small.gds"));
        QVERIFY(QFile::copy(input, work.filePath("cwd/data/small.gds")));
        QFile::remove(work.filePath("cwd/data/broken.gds"));
        QVERIFY(QFile::copy(work.filePath("data/broken.gds"), work.filePath("cwd/data/broken.gds")));
        const Outcome outcome = RunIn(work.filePath("cwd"), QStringList{"../case.qflow"} + arguments);
        // RunIn reports -1 for a crash or a timeout, which matches no row. The status is checked
        // before the text, with standard error in the failure message.
        QVERIFY2(outcome.status == status, qPrintable(QStringLiteral("status %1\n%2").arg(outcome.status).arg(outcome.errors)));
        // Only messages with a marker go through arg, which would warn about a missing marker on
        // the others.
        if (said.contains("%1"))
            said = said.arg(work.filePath("cwd"));
        QVERIFY2(outcome.errors.contains(said), qPrintable(outcome.errors));
        // The tag must stay equal to the row's name in exitStatuses_data; after a rename this
        // check would silently be skipped. Layer 2 without a datatype keeps both of its pairs.
        if (QTest::currentDataTag() == QLatin1String("set by name and by index"))
            QCOMPARE(PairsOf(work.filePath("cwd/out/set.gds")), (QStringList{"2/0", "2/5"}));
    }

    // The run's output, log and summary; --quiet keeps warnings and errors
    // only on standard error, while the log file has every line.
    void logSummaryAndQuiet()
    {
        const QString output = work.filePath("out/small.gds");
        // The exit status rows run flows that write this same file, so without the removal a
        // leftover could pass for this run's output.
        QFile::remove(output);
        const Outcome outcome = RunIn(work.path(), {"chain.qflow", "--quiet", "--log", "run.log", "--summary", "run.json"});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.errors, QString());
        QCOMPARE(PairsOf(output), (QStringList{"1/0", "2/5"}));
        // A log that cannot be opened reads as empty, and the check below then fails.
        const QString log = QString::fromUtf8([&] {
            QFile file(work.filePath("run.log"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }());
        // The two lines must be adjacent: EXPORT starts directly after EXTRACT reports, and both
        // are ordinary lines that --quiet held back from standard error.
        QVERIFY2(log.contains("'EXTRACT' kept the layers 1/0,2/5.\n'EXPORT-EXECUTE' was called\n"), qPrintable(log));
        QVERIFY(!QFileInfo::exists(work.filePath("QNL_log.log")));

        QFile file(work.filePath("run.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject summary = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(summary.value("exitStatus").toInt(), 0);
        QCOMPARE(summary.value("result").toString(), QString("completed"));
        // Only a floor. A process of 30 MB reported in kilobytes would give about 30000 and fail.
        QVERIFY(summary.value("peakResidentBytes").toDouble() > 1e6);
        const QJsonArray items = summary.value("items").toArray();
        QCOMPARE(items.size(), 3);
        QStringList described;
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            described << QStringLiteral("%1 %2 %3").arg(item.value("index").toInt()).arg(item.value("type").toString(),
                                                                                          item.value("state").toString());
        }
        QCOMPARE(described, (QStringList{"0 IMPORT executed", "1 EXTRACT executed", "2 EXPORT executed"}));
        const QJsonObject read = items[0].toObject().value("read").toArray().at(0).toObject();
        QCOMPARE(read.value("path").toString(), input);
        // JSON numbers are doubles, exact for whole numbers up to 2^53, so the size can be
        // compared as an integer.
        QCOMPARE(qint64(read.value("bytes").toDouble()), QFileInfo(input).size());
        const QJsonObject written = items[2].toObject().value("written").toArray().at(0).toObject();
        QCOMPARE(written.value("path").toString(), output);
        QCOMPARE(qint64(written.value("bytes").toDouble()), QFileInfo(output).size());

        // A failed run says so in its summary, and --quiet still shows why.
        const Outcome failed = RunIn(work.path(), {"chain.qflow", "--quiet", "--set", "EXTRACT.layers=9", "--summary", "failed.json"});
        QCOMPARE(failed.status, 1);
        // The input has layers 1 and 2 only, so 9 keeps nothing. Matching at the start also proves
        // that no ordinary line came before the error.
        QVERIFY2(failed.errors.startsWith("[error] : 'EXTRACT': the stored choice '9' keeps none"), qPrintable(failed.errors));
        QFile failedFile(work.filePath("failed.json"));
        QVERIFY(failedFile.open(QIODevice::ReadOnly));
        const QJsonArray failedItems = QJsonDocument::fromJson(failedFile.readAll()).object().value("items").toArray();
        QCOMPARE(failedItems.at(1).toObject().value("state").toString(), QString("failed"));
        QCOMPARE(failedItems.at(2).toObject().value("state").toString(), QString("not reached"));
    }

    // A signal stops the run before its next item: Edit's copy is removed,
    // nothing is written, and the status tells the signal.
    void signalStopsTheRun_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void signalStopsTheRun()
    {
        QFETCH(int, signal);
        const QString output = work.filePath("out/stopped.gds");
        QFile::remove(output);
        QVERIFY(WriteBytes(work.filePath("edit.qflow"),
                           Flow({Item(3, "EDIT", 0), Item(7, "HEAL", 100),
                                 Item(4, "EXPORT", 200, "\"outputFile\": \"out/stopped.gds\"")})));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Makes the runner wait before item 1 and say so, which fixes the moment of the signal:
        // EDIT is done and HEAL has not begun.
        environment.insert("QUENLO_RUN_TEST_HOLD_BEFORE_ITEM", "1");
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work.path());
        // waitForReadyRead watches only the current read channel, which is standard output by
        // default; the awaited line comes on standard error.
        process.setReadChannel(QProcess::StandardError);
        process.start(RunnerPath, {"edit.qflow"});
        QByteArray errors;
        // The output can arrive in pieces, so it is collected until the whole line is there. The
        // time limit applies to each wait, not to the loop.
        while (!errors.contains("held before item 1\n")) {
            QVERIFY2(process.waitForReadyRead(60000), errors.constData());
            errors += process.readAllStandardError();
        }
        const QRegularExpression tempName("Temp file name : (\\S+)");
        const QString temp = tempName.match(QString::fromUtf8(errors)).captured(1);
        // The copy must exist now, or its absence after the signal would prove nothing.
        QVERIFY2(!temp.isEmpty() && QFileInfo::exists(temp), errors.constData());
        QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
        QVERIFY(process.waitForFinished(60000));
        // A process killed by the signal itself would count as a crash, so the runner has to catch
        // it and exit on its own, with 143 for SIGTERM (15) and 130 for SIGINT (2).
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + signal);
        QVERIFY(!QFileInfo::exists(temp));
        QVERIFY(!QFileInfo::exists(output));
    }

    // GNU parallel over the real files and one that is missing: every row of
    // the job log has its status, each output has the layers of its input.
    void manyFilesThroughGnuParallel()
    {
        const QString parallel = QStandardPaths::findExecutable("parallel");
        const QDir real(QStringLiteral(QUENLO_TESTDATA_GDS_DIR));
        if (parallel.isEmpty() || !real.exists())
            QSKIP("needs GNU parallel and the real test files");
        const QString folder = work.filePath("parallel");
        QVERIFY(QDir(folder).mkpath("in") && QDir(folder).mkpath("out"));
        QStringList inputs;
        for (const QString &name : real.entryList({"*.gds"}, QDir::Files, QDir::Name)) {
            QVERIFY(QFile::link(real.filePath(name), folder + "/in/" + name));
            inputs << "in/" + name;
        }
        // Guards against a nearly empty data folder, with which the loops below would check next
        // to nothing.
        QVERIFY(inputs.size() >= 14);
        // Kept last, because the comparison of outputs at the end leaves out the last entry.
        inputs << "in/missing.gds";
        // The placeholder is never created and EXPORT has no file name; each job supplies both
        // through --set.
        QVERIFY(WriteBytes(folder + "/copy.qflow",
                           Flow({Item(2, "IMPORT", 0, "\"layoutFile\": \"in/placeholder.gds\""),
                                 Item(4, "EXPORT", 100)})));
        QProcess job;
        job.setWorkingDirectory(folder);
        // GNU parallel replaces {} with the input and {/} with its file name alone, so in/a.gds is
        // written to out/a.gds. Up to four jobs run at once.
        job.start(parallel, QStringList{"-j4", "--joblog", "jobs.log", RunnerPath, "copy.qflow", "--quiet", "--set",
                                        "IMPORT.layoutFile={}", "--set", "EXPORT.outputFile=out/{/}", ":::"}
                                + inputs);
        QVERIFY(job.waitForFinished(240000));
        // Its status is the number of failed jobs: the missing file.
        QCOMPARE(job.exitCode(), 1);

        QFile log(folder + "/jobs.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The first row holds the column titles.
        const QStringList rows = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts).mid(1);
        QCOMPARE(rows.size(), inputs.size());
        for (const QString &row : rows) {
            const QStringList fields = row.split('\t');
            QVERIFY2(fields.size() >= 9, qPrintable(row));
            const bool missing = fields.last().contains("in/missing.gds");
            // Jobs are logged as they finish, so a row is recognised by its command, the last
            // field, and not by its position. Field 6, counted from 0, is the exit value; 3 is the
            // runner's status for a missing input.
            QVERIFY2(fields[6] == (missing ? "3" : "0"), qPrintable(row));
        }
        for (const QString &in : inputs.mid(0, inputs.size() - 1))
            QCOMPARE(PairsOf(folder + "/out/" + QFileInfo(in).fileName()), PairsOf(folder + "/" + in));
    }

    // The Slurm task script picks its input from the list by the array
    // index, as on a node of the cluster.
    void slurmTaskScript()
    {
        const QString folder = work.filePath("slurm");
        QVERIFY(QDir(folder).mkpath("in"));
        QVERIFY(QFile::copy(input, folder + "/in/a.gds"));
        QVERIFY(QFile::copy(input, folder + "/in/b.gds"));
        QVERIFY(WriteBytes(folder + "/inputs.txt", "in/a.gds\nin/b.gds\n"));
        // The flow itself names a.gds while the task has to read b.gds, so an output named b.gds
        // and none named a.gds show that the script replaced the input.
        QVERIFY(WriteBytes(folder + "/flow.qflow",
                           Flow({Item(2, "IMPORT", 0, "\"layoutFile\": \"in/a.gds\""),
                                 Item(6, "EXTRACT", 100, "\"layers\": \"2\""), Item(4, "EXPORT", 200)})));
        QProcess task;
        task.setWorkingDirectory(folder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Index 2 means the second line of inputs.txt, in/b.gds; the lines count from 1.
        environment.insert("SLURM_ARRAY_TASK_ID", "2");
        environment.insert("QUENLO_RUN", RunnerPath);
        task.setProcessEnvironment(environment);
        task.start("bash", {QStringLiteral(QUENLO_BATCH_DIR) + "/slurm-task.sh", "flow.qflow", "inputs.txt", "out"});
        QVERIFY(task.waitForFinished(120000));
        QVERIFY2(task.exitCode() == 0, task.readAllStandardError().constData());
        QCOMPARE(PairsOf(folder + "/out/b.gds"), (QStringList{"2/0", "2/5"}));
        QVERIFY(!QFileInfo::exists(folder + "/out/a.gds"));
        // The script leaves the run's summary beside the output, under the output's name with
        // .json added.
        QFile summary(folder + "/out/b.gds.json");
        QVERIFY(summary.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(summary.readAll()).object().value("exitStatus").toInt(), 0);
    }
};

// A core application is enough, as no window is opened here, so the test also runs without a
// display.
QTEST_GUILESS_MAIN(RunnerTest)
#include "tst_Runner.moc"
