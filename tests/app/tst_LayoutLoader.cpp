// The program's binding to the layout library: its messages when the library
// is missing or incomplete, its refusals afterwards, the one global loader,
// and reading and copying through the real library.

#include "AppTestSupport.h"
#include "GdsWriter.h"
#include "TestFlowItems.h"

#include "LayoutLoader.h"

#include <QtTest>

namespace {

// Runs the loader against several library folders and checks each outcome by the logged lines, the
// stored function pointers and the resulting layouts. The set-up step writes one small GDS file,
// which the refusal and reading tests then use as input. Log lines are compared as whole lists, so
// an extra or missing message fails a test just as a wrong one does. Most tests build their own
// loader on the stack, while the last one goes through the global pointer, which the clean-up step
// resets after every test.
const QString kNotLoadedCopy =
    QStringLiteral("[error] : libQuenlo_DLL_Layout.so is not loaded but 'CopyLayout' function called.");
const QString kNotLoadedRead =
    QStringLiteral("[error] : libQuenlo_DLL_Layout.so is not loaded but 'CreateLayoutFromFile' function called.");

// A layout released wholly when the test ends.
struct OwnedLayout {
    OwnedLayout() = default;
    // The destructor releases the pointer, so a copied holder would release the same layout twice.
    OwnedLayout(const OwnedLayout &) = delete;
    OwnedLayout &operator=(const OwnedLayout &) = delete;
    ~OwnedLayout() { DeleteLayout(layout); }
    Layout *layout = new Layout;
};

// The order here is the order of the export names in the refusal table, so a count of successful
// look-ups can be compared as a run of true followed by false.
QList<bool> StoredFunctions(const LayoutLoader &loader)
{
    return {loader.func_CreateLayout != nullptr, loader.func_ReadLayout != nullptr,
            loader.func_ClearLayout != nullptr, loader.func_CopyLayout != nullptr,
            loader.func_FreeLayout != nullptr};
}

} // namespace

class LayoutLoaderTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir;
    // Nothing is ever written here, so it serves as a folder that exists but holds no library.
    QTemporaryDir emptyDir;
    QString gdsPath;

private slots:
    // One library "QLIB" with the element "TOP" holding a rectangle on
    // layer 5, under a name that is not plain ASCII.
    void initTestCase()
    {
        QVERIFY(workDir.isValid() && emptyDir.isValid());
        gdsw::GdsWriter writer;
        // The numbers come back in later checks: layer 5, and an outline of five points, since the
        // closed rectangle repeats its first corner. Point 2 is the corner opposite the start,
        // with x 1000.
        writer.Header().BeginLibrary("QLIB").BeginStructure("TOP").Rect(5, 0, 0, 1000, 500).EndStructure().EndLibrary();
        gdsPath = workDir.filePath(QStringLiteral("zelle \u00e4\u20ac.gds"));
        QFile file(gdsPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A short write would otherwise only show up later as a puzzling read failure. The file is
        // closed when it leaves scope here, before the first test opens it.
        QCOMPARE(file.write(reinterpret_cast<const char *>(writer.Data().data()), qint64(writer.Size())),
                 qint64(writer.Size()));
    }

    // Runs after each test function and each data row, also when a failed check has returned
    // early, so a global loader can't leak into the next test. Having none to destroy is fine.
    void cleanup() { DestroyLayoutLoader(); }

    void refusesMissingOrIncompleteLibrary_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("error");
        // The number of look-ups that succeed before the loader gives up.
        QTest::addColumn<int>("found");
        const QString cantLoad = QStringLiteral("[error] : \tCan't load library 'libQuenlo_DLL_Layout.so'");
        QTest::newRow("program folder without the library") << QString() << cantLoad << 0;
        QTest::newRow("folder without the library") << emptyDir.path() << cantLoad << 0;
        // Both lists are paired by index and must stay in the loader's look-up order, because the
        // index also serves as the expected count. For "CopyLayout" it is 3: create, read and
        // clear are found, copy and free are not.
        const QStringList exports{"CreateLayoutFromFile", "ReadLayoutFromFile", "ClearLayout", "CopyLayout", "FreeLayout"};
        const QStringList missing{"function to create layout.", "function to load layout.", "function to clear layout.",
                                  "function to copy layout.", "functions to free layout."};
        for (int i = 0; i < exports.size(); ++i)
            QTest::addRow("without %s", qPrintable(exports[i]))
                << QStringLiteral(QUENLO_INCOMPLETE_LIBRARIES_DIR "/without_") + exports[i]
                << QStringLiteral("[error] : \tLibrary 'libQuenlo_DLL_Layout.so' does not contain required ") + missing[i]
                << i;
    }

    void refusesMissingOrIncompleteLibrary()
    {
        QFETCH(QString, folder);
        QFETCH(QString, error);
        QFETCH(int, found);
        RecordingLogger logger;
        LayoutLoader loader(&logger, folder);

        // Loading happens in the constructor, so the single error is already there before any call
        // is made.
        QCOMPARE(logger.lines, QStringList{error});
        // An empty folder stands for the directory of the running program.
        const QString expectedFile =
            QDir(folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder).filePath("libQuenlo_DLL_Layout.so");
        QCOMPARE(loader.library.fileName(), expectedFile);
        // An incomplete library ends up unloaded although the pointers found so far stay set, so a
        // non-null pointer alone doesn't mean that it may be called.
        QVERIFY(!loader.library.isLoaded());
        // The look-ups stop at the first missing export.
        QList<bool> stored;
        for (int i = 0; i < 5; ++i)
            stored << (i < found);
        QCOMPARE(StoredFunctions(loader), stored);

        // From now on only the "is not loaded" errors, and nothing is touched.
        logger.lines.clear();
        OwnedLayout source;
        OwnedLayout destination;
        // Gives the source one library, so that a copy that went ahead would show in the
        // destination.
        FillLayout(source.layout);
        loader.CopyLayout(source.layout, destination.layout);
        loader.CreateLayoutFromFile(gdsPath, destination.layout);
        QCOMPARE(logger.lines, (QStringList{kNotLoadedCopy, kNotLoadedRead}));
        // The same for the reads and copies on a worker thread, which do not
        // count as cancelled.
        logger.lines.clear();
        // True means only that the user did not cancel. It is no proof that the destination was
        // filled, as the empty layout checked below shows.
        QVERIFY(loader.CopyLayoutInBackground(QStringLiteral("HEAL"), source.layout, destination.layout));
        QVERIFY(loader.ReadLayoutInBackground(gdsPath, destination.layout));
        QCOMPARE(logger.lines, (QStringList{kNotLoadedCopy, kNotLoadedRead}));
        QVERIFY(!loader.func_ReadLayoutWithProgress);
        // The optional writer is not even looked up.
        QVERIFY(!loader.func_WriteLayout);
        QVERIFY(!loader.CanWriteLayout());
        logger.lines.clear();
        // Unlike the background calls, writing reports the refusal in its result as well as in the
        // log.
        QVERIFY(!loader.WriteLayoutToFile(workDir.filePath(QStringLiteral("never.gds")), source.layout));
        QCOMPARE(logger.lines, QStringList{QStringLiteral("[error] : libQuenlo_DLL_Layout.so is not loaded but "
                                                          "'WriteLayoutToFile' function called.")});
        QVERIFY(!QFile::exists(workDir.filePath(QStringLiteral("never.gds"))));
        QVERIFY(destination.layout->libraries.empty());
        QVERIFY(destination.layout->fileName.empty());
        QCOMPARE(source.layout->libraries.size(), size_t(1));
    }

    // A library of the five exports alone loads without a word; only
    // writing is unavailable, and says so when asked for.
    void libraryWithoutWriterLoads()
    {
        RecordingLogger logger;
        LayoutLoader loader(&logger, QStringLiteral(QUENLO_INCOMPLETE_LIBRARIES_DIR "/without_WriteLayoutToFile"));
        QCOMPARE(logger.lines, QStringList());
        QVERIFY(loader.library.isLoaded());
        QCOMPARE(StoredFunctions(loader), (QList<bool>{true, true, true, true, true}));
        QVERIFY(!loader.func_WriteLayout);
        QVERIFY(!loader.CanWriteLayout());

        OwnedLayout layout;
        FillLayout(layout.layout);
        const QString target = workDir.filePath(QStringLiteral("unwritten.gds"));
        QVERIFY(!loader.WriteLayoutToFile(target, layout.layout));
        // The wording differs from the "is not loaded" error because here the library is loaded
        // and just the writer is absent.
        QCOMPARE(logger.lines, QStringList{QStringLiteral("[error] : Writing layouts is not available: library "
                                                          "'libQuenlo_DLL_Layout.so' has no function to write layout.")});
        QVERIFY(!QFile::exists(target));
        loader.library.unload();
    }

    void readsAndCopiesThroughLibrary()
    {
        RecordingLogger logger;
        LayoutLoader loader(&logger, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
        QVERIFY(logger.lines.isEmpty());
        QVERIFY(loader.library.isLoaded());
        QCOMPARE(StoredFunctions(loader), (QList<bool>{true, true, true, true, true}));

        OwnedLayout read;
        loader.CreateLayoutFromFile(gdsPath, read.layout);
        // Compared as wide strings, so a name damaged by a narrow conversion would be noticed.
        QVERIFY(read.layout->fileName == gdsPath.toStdWString());
        QCOMPARE(read.layout->fileType, 1);
        QCOMPARE(read.layout->libraries.size(), size_t(1));
        const Library *library = read.layout->libraries[0];
        QCOMPARE(library->name, std::string("QLIB"));
        QCOMPARE(library->elements.size(), size_t(1));
        QCOMPARE(library->elements[0]->name, std::string("TOP"));
        QCOMPARE(library->elements[0]->geometries.size(), size_t(1));
        QCOMPARE(library->layers.size(), size_t(1));
        QCOMPARE(library->layers[0].number, int16_t(5));

        OwnedLayout copy;
        loader.CopyLayout(read.layout, copy.layout);
        QCOMPARE(copy.layout->libraries.size(), size_t(1));
        const Library *copied = copy.layout->libraries[0];
        // The copy must be deep: both holders release their layouts, and shared libraries or
        // elements would be released twice.
        QVERIFY(copied != library);
        QCOMPARE(copied->name, std::string("QLIB"));
        QCOMPARE(copied->elements.size(), size_t(1));
        QVERIFY(copied->elements[0] != library->elements[0]);
        QCOMPARE(copied->elements[0]->geometries[0]->points.size(), size_t(5));
        QCOMPARE(copied->elements[0]->geometries[0]->points[2].x, 1000);
        QVERIFY(logger.lines.isEmpty());

        // The same on a worker thread, with progress and, as through an older
        // library, without.
        QVERIFY(loader.func_ReadLayoutWithProgress);
        for (bool withProgress : {true, false}) {
            // Clearing the pointer forces the plain read. It is not restored, so the pass with
            // progress has to come first.
            if (!withProgress)
                loader.func_ReadLayoutWithProgress = nullptr;
            OwnedLayout background;
            QVERIFY(loader.ReadLayoutInBackground(gdsPath, background.layout));
            QVERIFY(background.layout->fileName == gdsPath.toStdWString());
            QCOMPARE(background.layout->libraries.size(), size_t(1));
            QCOMPARE(background.layout->libraries[0]->elements[0]->geometries[0]->points.size(), size_t(5));
            OwnedLayout backgroundCopy;
            QVERIFY(loader.CopyLayoutInBackground(QStringLiteral("HEAL"), background.layout, backgroundCopy.layout));
            QCOMPARE(backgroundCopy.layout->libraries.size(), size_t(1));
            QVERIFY(backgroundCopy.layout->libraries[0] != background.layout->libraries[0]);
            QCOMPARE(backgroundCopy.layout->libraries[0]->elements[0]->geometries[0]->points[2].x, 1000);
        }
        QVERIFY(logger.lines.isEmpty());

        // Written through the library and read back.
        QVERIFY(loader.CanWriteLayout());
        const QString written = workDir.filePath(QStringLiteral("geschrieben \u00e4.gds"));
        // Writes the copy, not the layout first read, so the check below covers the whole chain of
        // read, copy, write and read again.
        QVERIFY(loader.WriteLayoutToFile(written, copy.layout));
        OwnedLayout again;
        loader.CreateLayoutFromFile(written, again.layout);
        QVERIFY(again.layout->fileName == written.toStdWString());
        QCOMPARE(again.layout->libraries.size(), size_t(1));
        QCOMPARE(again.layout->libraries[0]->name, std::string("QLIB"));
        QCOMPARE(again.layout->libraries[0]->elements[0]->geometries[0]->points[2].x, 1000);
        QVERIFY(logger.lines.isEmpty());
        // The layouts above are released at the end of the scope, after this unload, so
        // DeleteLayout has to work without the library being loaded.
        loader.library.unload();
    }

    void secondLoaderIsRefused()
    {
        RecordingLogger logger;
        CreateLayoutLoader(&logger, QStringLiteral(QUENLO_LAYOUT_LIBRARY_DIR));
        LayoutLoader *first = layoutLoader;
        QVERIFY(first);
        QVERIFY(first->library.isLoaded());
        QVERIFY(logger.lines.isEmpty());

        // The folder has no library, so an attempt to load from it would add a "Can't load" error.
        // The lone warning and the unchanged pointer show that the second request stops before
        // that.
        CreateLayoutLoader(&logger, emptyDir.path());
        QCOMPARE(logger.lines, QStringList{"[warning] : Layout loader was already initialized!!!"});
        QCOMPARE(layoutLoader, first);
        QVERIFY(first->library.isLoaded());

        DestroyLayoutLoader();
        QCOMPARE(layoutLoader, nullptr);
        // Destroying twice is allowed and silent: the one line still in the log is the earlier
        // warning.
        DestroyLayoutLoader();
        QCOMPARE(logger.lines.size(), 1);
    }
};

QTEST_MAIN(LayoutLoaderTest)
#include "tst_LayoutLoader.moc"
