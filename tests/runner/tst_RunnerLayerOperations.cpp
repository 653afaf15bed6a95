// Flows of the layer operations run by quenlo-run as a batch job runs them:
// Import -> Boolean -> Size -> Export gives KLayout's shapes for the same
// steps, and Compare finds no difference between a file and itself, the
// changed layers between two versions, and then exits with status 4.

#include "GdsWriter.h"
#include "RunnerTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

namespace {

// Layers 1 and 2 overlap; layer 3 only in the second version, and one
// rectangle of layer 2 moved there.
bool WriteVersion(const QString &path, bool second)
{
    gdsw::GdsWriter gds;
    gds.Header().BeginLibrary("LIB");
    gds.BeginStructure("TOP");
    gds.Rect(1, 0, 0, 1000, 1000);
    gds.Boundary(1, {{1500, 0}, {2500, 0}, {1500, 800}, {1500, 0}});
    gds.Rect(2, 500, 500, 2000, 700);
    gds.Rect(2, 3000, 0, second ? 3300 : 3200, 200);
    if (second)
        gds.Rect(3, 0, 0, 10, 10);
    gds.EndStructure();
    gds.EndLibrary();
    std::ofstream out(QFile::encodeName(path).constData(), std::ios::binary);
    out.write(reinterpret_cast<const char *>(gds.Data().data()), static_cast<std::streamsize>(gds.Size()));
    return out.good();
}

// Two Imports into the two inputs of a Compare, then an Export.
QByteArray CompareFlow(const QString &first, const QString &second)
{
    const QStringList items{Item(2, "IMPORT", 0, QStringLiteral("\"layoutFile\": \"%1\"").arg(first)),
                            Item(2, "IMPORT", 0, QStringLiteral("\"layoutFile\": \"%1\"").arg(second)),
                            Item(11, "COMPARE", 100), Item(4, "EXPORT", 200, "\"outputFile\": \"out/diff.gds\"")};
    return QStringLiteral("{\"format\": \"Quenlo flow\", \"version\": 2, \"items\": [%1], \"connections\": ["
                          "{\"from\": {\"item\": 0, \"port\": 0}, \"to\": {\"item\": 2, \"port\": 0}},"
                          "{\"from\": {\"item\": 1, \"port\": 0}, \"to\": {\"item\": 2, \"port\": 1}},"
                          "{\"from\": {\"item\": 2, \"port\": 0}, \"to\": {\"item\": 3, \"port\": 0}}]}")
        .arg(items.join(','))
        .toUtf8();
}

bool HaveKLayout()
{
    return !QStandardPaths::findExecutable(QStringLiteral("klayout")).isEmpty();
}

// What the layer operations' judge says of ORIGINAL against OURS.
QString KLayoutJudges(const QString &original, const QString &ours, const QStringList &arguments)
{
    QProcess klayout;
    klayout.start(QStringLiteral("klayout"), QStringList{"-b", "-r", QStringLiteral(QUENLO_KLAYOUT_LAYER_OPS_SCRIPT), "-rd",
                                                         "a=" + original, "-rd", "b=" + ours}
                                                 + arguments);
    klayout.waitForFinished(120000);
    return QString::fromUtf8(klayout.readAllStandardOutput());
}

} // namespace

class RunnerLayerOperationsTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        QVERIFY(QFileInfo(RunnerPath).isExecutable());
        QVERIFY(QDir(work.path()).mkpath("data") && QDir(work.path()).mkpath("out"));
        QVERIFY(WriteVersion(work.filePath("data/v1.gds"), false));
        QVERIFY(WriteVersion(work.filePath("data/v2.gds"), true));
    }

    // Import -> Boolean (1 AND 2 -> 100/0) -> Size (100/0 by +50 -> 101/0)
    // -> Export, saved and run: KLayout's AND of the input, and its growth
    // of that, are what the written file holds.
    void booleanThenSizeAsKLayout()
    {
        const QByteArray flow = Flow({Item(2, "IMPORT", 0, "\"layoutFile\": \"data/v1.gds\""),
                                      Item(9, "BOOLEAN", 100, "\"rules\": \"1 AND 2 -> 100/0\""),
                                      Item(10, "SIZE", 200, "\"layers\": \"100/0\", \"dx\": \"50\", \"dy\": \"50\", \"output\": \"101/0\""),
                                      Item(4, "EXPORT", 300, "\"outputFile\": \"out/ops.gds\"")});
        QVERIFY(WriteBytes(work.filePath("ops.qflow"), flow));
        const Outcome outcome = RunIn(work.path(), {"ops.qflow"});
        QVERIFY2(outcome.status == 0, qPrintable(outcome.errors));
        QVERIFY2(outcome.errors.contains("'BOOLEAN' 1 AND 2 -> 100/0: 4 shapes in, 2 polygons out."), qPrintable(outcome.errors));
        QVERIFY2(outcome.errors.contains("'SIZE' -> 101/0: 2 shapes in, 2 polygons out."), qPrintable(outcome.errors));
        if (!HaveKLayout())
            QSKIP("klayout is not installed");
        const QString written = work.filePath("out/ops.gds");
        QCOMPARE(KLayoutJudges(work.filePath("data/v1.gds"), written, {"-rd", "op=and", "-rd", "ina=1/0", "-rd", "inb=2/0", "-rd", "out=100/0"}),
                 QStringLiteral("differences 0\n"));
        QCOMPARE(KLayoutJudges(written, written,
                               {"-rd", "op=size", "-rd", "ina=100/0", "-rd", "dx=50", "-rd", "dy=50", "-rd", "mode=2", "-rd", "out=101/0"}),
                 QStringLiteral("differences 0\n"));
    }

    // A file against itself: no difference, status 0. Against the second
    // version: exactly layers 2/0 and 3/0 differ, by the moved rectangle's
    // strip and the new square, and the run exits 4.
    void compareReportsExactlyTheChangedLayers()
    {
        QVERIFY(WriteBytes(work.filePath("same.qflow"), CompareFlow("data/v1.gds", "data/v1.gds")));
        Outcome outcome = RunIn(work.path(), {"same.qflow"});
        QVERIFY2(outcome.status == 0, qPrintable(outcome.errors));
        QVERIFY2(outcome.errors.contains("'COMPARE': the layouts do not differ in any shape"), qPrintable(outcome.errors));

        QVERIFY(WriteBytes(work.filePath("versions.qflow"), CompareFlow("data/v1.gds", "data/v2.gds")));
        outcome = RunIn(work.path(), {"versions.qflow", "--summary", "out/summary.json"});
        QVERIFY2(outcome.status == 4, qPrintable(QStringLiteral("status %1\n%2").arg(outcome.status).arg(outcome.errors)));
        // The units of the file: 1 nm per database unit.
        QVERIFY2(outcome.errors.contains("'COMPARE' 2/0: 1 polygons differ, 0.02 µm²"), qPrintable(outcome.errors));
        QVERIFY2(outcome.errors.contains("'COMPARE' 3/0: 1 polygons differ, 0.0001 µm²"), qPrintable(outcome.errors));
        QVERIFY2(!outcome.errors.contains("'COMPARE' 1/0:"), qPrintable(outcome.errors));
        QVERIFY2(outcome.errors.contains("'COMPARE': 2 layers differ, 2 polygons"), qPrintable(outcome.errors));
        QFile summary(work.filePath("out/summary.json"));
        QVERIFY(summary.open(QIODevice::ReadOnly));
        QVERIFY(summary.readAll().contains("\"result\": \"differences found\""));
    }
};

QTEST_GUILESS_MAIN(RunnerLayerOperationsTest)
#include "tst_RunnerLayerOperations.moc"
