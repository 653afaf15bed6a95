// Naming layers from a technology file: which lines count, where a section
// ends, and what a file that cannot be read does to the layout.

#include "LayoutBuilder.h"
#include "TechFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Each data row is written to a file in a temporary directory, applied to a newly built layout
// with blank names, and judged by the joined "number=name" text of the first library. Build, Write
// and Names carry that path, and the other tests reuse what they need of it. The return value
// tells whether the file could be read, not whether a layer was named: a readable file that names
// nothing still gives true.
class TestTechFile : public QObject {
    Q_OBJECT

private slots:
    void namesLayers_data();
    void namesLayers();
    void unreadableFileChangesNothing_data();
    void unreadableFileChangesNothing();
    void layoutWithoutLibraryIsLeftAlone();

private:
    // Layers 0, 1, 10 and 20 in the first library, 1 in a second one.
    static void Build(LayoutBuilder &builder)
    {
        builder.AddLibrary("FIRST");
        builder.AddLayers({0, 1, 10, 20});
        builder.AddLibrary("SECOND");
        builder.AddLayers({1});
        // The builder gives layers names of its own, such as L1. Blanking them means that a name
        // seen later came from the file.
        for (Library *library : builder.layout->libraries)
            for (Layer &layer : library->layers)
                layer.name.clear();
    }

    // "number=name" for every layer of the first library, in order.
    static QString Names(const Layout &layout)
    {
        QStringList names;
        for (const Layer &layer : layout.libraries.front()->layers)
            names << QString::number(layer.number) + "=" + QString::fromStdString(layer.name);
        return names.join(' ');
    }

    QString Write(const QByteArray &contents)
    {
        // The counter rises before use, giving layers1.tf, layers2.tf and so on, so no row reads
        // the file of an earlier one.
        const QString path = dir.filePath(QString("layers%1.tf").arg(++fileCount));
        QFile file(path);
        // Without the Text flag the bytes go out unchanged, which the CRLF row relies on. A short
        // write also ends the run.
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    QTemporaryDir dir;
    int fileCount = 0;
};

void TestTechFile::namesLayers_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("names");

    // Both parentheses stay open here, so each row decides where, or whether, the section closes.
    const QByteArray open = "layerDefinitions(\n techLayers(\n";
    QTest::newRow("5-part lines with any number of spaces")
        << open + " ( Oxide 1 Oxide )\n (  Poly   10  Poly  )\n )\n)\n" << "0= 1=Oxide 10=Poly 20=";
    // Split at spaces, this line has three parts, "(Oxide", "1" and "Oxide)", instead of five.
    QTest::newRow("parentheses without spaces are not parts")
        << open + " (Oxide 1 Oxide)\n )\n" << "0= 1= 10= 20=";
    QTest::newRow("tabs do not separate parts")
        << open + " (\tOxide\t1\tOxide\t)\n )\n" << "0= 1= 10= 20=";
    // X yields 0, which is also a real layer number here, so Metal lands on layer 0.
    QTest::newRow("a number that does not read gives layer 0")
        << open + " ( Metal X Metal )\n )\n" << "0=Metal 1= 10= 20=";
    QTest::newRow("a number without a layer entry is ignored")
        << open + " ( Via 99 Via )\n )\n" << "0= 1= 10= 20=";
    QTest::newRow("a trailing comment breaks the shape")
        << open + " ( Oxide 1 Oxide ) ; field oxide\n )\n" << "0= 1= 10= 20=";
    QTest::newRow("comments and empty lines are skipped")
        << open + " ; ( layer number abbreviation )\n\n ( Oxide 1 Oxide )\n )\n" << "0= 1=Oxide 10= 20=";
    // The whole line has seven parts, so the five-part shape can hold only for what follows the
    // two keywords.
    QTest::newRow("the line that opens the section counts")
        << QByteArray("layerDefinitions( techLayers( ( Oxide 1 Oxide )\n)\n") << "0= 1=Oxide 10= 20=";
    QTest::newRow("a later line overwrites the name")
        << open + " ( Oxide 1 Oxide )\n ( Thin 1 Thin )\n )\n" << "0= 1=Thin 10= 20=";
    QTest::newRow("a plain closing line ends the section")
        << open + " ( Oxide 1 Oxide )\n )\n ( Poly 10 Poly )\n" << "0= 1=Oxide 10= 20=";
    // Poly is still named after the commented line; the next plain parenthesis ends the section,
    // which leaves layer 20 blank.
    QTest::newRow("a closing line with a comment does not end it")
        << open + " ( Oxide 1 Oxide )\n ) ; techLayers\n techPurposes(\n ( Poly 10 Poly )\n )\n ( Metal 20 Metal )\n"
        << "0= 1=Oxide 10=Poly 20=";
    QTest::newRow("later sections are applied too")
        << open + " ( Oxide 1 Oxide )\n )\n)\nlayerDefinitions(\n techLayers(\n ( Poly 10 Poly )\n )\n)\n"
        << "0= 1=Oxide 10=Poly 20=";
    QTest::newRow("techLayers before layerDefinitions is not a section")
        << QByteArray("techLayers(\n ( Oxide 1 Oxide )\n)\nlayerDefinitions(\n)\n") << "0= 1= 10= 20=";
    QTest::newRow("without layerDefinitions nothing is named")
        << QByteArray("techLayers(\n ( Oxide 1 Oxide )\n)\n") << "0= 1= 10= 20=";
    QTest::newRow("the words are case-sensitive")
        << QByteArray("LayerDefinitions(\n techLayers(\n ( Oxide 1 Oxide )\n )\n") << "0= 1= 10= 20=";
    QTest::newRow("a last line without line end is read")
        << open + " ( Oxide 1 Oxide )" << "0= 1=Oxide 10= 20=";
    // Poly stays unnamed only if the closing line is recognized despite its carriage return.
    QTest::newRow("CRLF line ends")
        << QByteArray("layerDefinitions(\r\n techLayers(\r\n ( Oxide 1 Oxide )\r\n )\r\n ( Poly 10 Poly )\r\n")
        << "0= 1=Oxide 10= 20=";
    // The hex escape ends at the t. A following letter from a to f would be read as part of it.
    QTest::newRow("names keep their UTF-8 bytes")
        << open + " ( M\xc3\xa9tal 1 M )\n )\n" << QString::fromUtf8("0= 1=M\xc3\xa9tal 10= 20=");
    QTest::newRow("empty file") << QByteArray() << "0= 1= 10= 20=";
}

void TestTechFile::namesLayers()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, names);
    QVERIFY(dir.isValid());

    LayoutBuilder builder;
    Build(builder);
    QVERIFY(ApplyTechFile(Write(contents), builder.layout));
    QCOMPARE(Names(*builder.layout), names);
    // Only the first library is named.
    QCOMPARE(builder.layout->libraries[1]->layers.size(), size_t(1));
    // This layer is also numbered 1, so it would take the name Oxide if every library were
    // searched.
    QCOMPARE(builder.layout->libraries[1]->layers[0].name, std::string());
}

void TestTechFile::unreadableFileChangesNothing_data()
{
    QTest::addColumn<bool>("directory");
    QTest::newRow("missing file") << false;
    QTest::newRow("directory") << true;
}

void TestTechFile::unreadableFileChangesNothing()
{
    QFETCH(bool, directory);
    QVERIFY(dir.isValid());
    LayoutBuilder builder;
    Build(builder);
    // A name set beforehand shows that a failed call does not clear names either.
    builder.layout->libraries[0]->layers[1].name = "Kept";

    // Write never creates missing.tf, while the directory exists but cannot be opened as a file.
    const QString path = directory ? dir.path() : dir.filePath("missing.tf");
    QVERIFY(!ApplyTechFile(path, builder.layout));
    QCOMPARE(Names(*builder.layout), QString("0= 1=Kept 10= 20="));
}

void TestTechFile::layoutWithoutLibraryIsLeftAlone()
{
    QVERIFY(dir.isValid());
    const QString path = Write("layerDefinitions(\n techLayers(\n ( Oxide 1 Oxide )\n )\n");
    LayoutBuilder builder;
    // The file is valid, so the result depends on the layout alone: no library, and then no
    // layout, still count as success.
    QVERIFY(ApplyTechFile(path, builder.layout));
    QVERIFY(builder.layout->libraries.empty());
    QVERIFY(ApplyTechFile(path, nullptr));
}

QTEST_GUILESS_MAIN(TestTechFile)
#include "tst_TechFile.moc"
