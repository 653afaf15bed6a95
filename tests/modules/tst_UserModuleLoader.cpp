// The scan of the "modules" folder against test modules: what is listed,
// the messages (exact, with their tabs and line breaks), which exports are
// called and in which order, what a record keeps, what stays loaded, and the
// main window with twelve modules, whose twelfth tile the canvas refuses.

#include "AppTestSupport.h"
#include "FlowCanvasTestSupport.h"
#include "TestFlowItems.h"

#include "CustomListItem.h"
#include "FlowRun.h"
#include "MainWindow.h"
#include "UserFlowItemsListWidget.h"
#include "UserModuleLoader.h"

#include <QListWidget>
#include <QPointer>
#include <QScopeGuard>
#include <QTreeWidget>

#include <dlfcn.h>

namespace {

QString TestModulePath(const QString &variant)
{
    return QDir(QStringLiteral(QUENLO_TEST_MODULES_DIR)).filePath(variant + QStringLiteral(".so"));
}

// A fresh working directory, with a "modules" folder unless told otherwise;
// the previous working directory comes back with the destructor.
class ModulesFolder {
public:
    explicit ModulesFolder(bool withFolder = true) : cwd(root.path())
    {
        if (withFolder)
            QDir(root.path()).mkdir(QStringLiteral("modules"));
    }
    QString path(const QString &fileName) const { return root.filePath(QStringLiteral("modules/") + fileName); }
    // "valid:Valid.SO" copies a test module, "text:x.so" writes a file that
    // is no library, "dir:x.so" makes a subdirectory.
    bool add(const QString &entry)
    {
        const QString kind = entry.section(QLatin1Char(':'), 0, 0);
        const QString name = entry.section(QLatin1Char(':'), 1);
        if (kind == QLatin1String("dir"))
            return QDir(root.path()).mkpath(QStringLiteral("modules/") + name);
        if (kind == QLatin1String("text")) {
            QFile file(path(name));
            return file.open(QIODevice::WriteOnly) && file.write("not a library\n") > 0;
        }
        return QFile::copy(TestModulePath(kind), path(name));
    }

    QTemporaryDir root;
    ScopedWorkingDirectory cwd;
};

// The exports the test modules were called through since the last take.
QStringList TakeModuleCalls()
{
    const QStringList calls = qApp->property("moduleCalls").toStringList();
    qApp->setProperty("moduleCalls", QStringList());
    return calls;
}

// Whether the process holds the library at `path`, asked without loading it.
bool IsLoaded(const QString &path)
{
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

QString StartMessage(int found)
{
    return QStringLiteral("\nStarting 'modules' directory files processing (found %1 libraries in 'modules' directory.)...")
        .arg(found);
}

QString ProcessingMessage(const QString &file, int k, int count)
{
    return QStringLiteral("Processing library '%1' [%2 of %3]...")
        .arg(file, QString::number(k), QString::number(count));
}

QString SummaryMessage(int found, int accepted)
{
    return QStringLiteral("Files in 'modules' directory were processed. %1 file(s) found in 'modules' directory, "
                          "%2 file(s) accepted.\n")
        .arg(QString::number(found), QString::number(accepted));
}

QString MissingExportError(const QString &name)
{
    return QStringLiteral("[error] : \tLibrary doesn't have one or more required functions [function '%1' was not "
                          "found].\n\tLibrary will be ignored.")
        .arg(name);
}

QStringList Calls(const QString &file, const QStringList &exports)
{
    QStringList calls;
    for (const QString &name : exports)
        calls << file + QLatin1Char(':') + name;
    return calls;
}

const QStringList InfoExports = {"GetType", "GetInfo", "GetCaption", "GetAuthor"};

QListWidget *UserTiles(QTreeWidget *palette)
{
    QTreeWidgetItem *category = palette->topLevelItem(0);
    if (!category || category->childCount() != 1)
        return nullptr;
    return qobject_cast<QListWidget *>(palette->itemWidget(category->child(0), 0));
}

// Drops a tile's drag record on a view as a drag from the palette ends.
bool DropTile(QListWidget *tiles, int row, QWidget *viewport, const QPoint &pos)
{
    auto *holder = dynamic_cast<CustomListItem *>(tiles->itemWidget(tiles->item(row)));
    if (!holder)
        return false;
    QScopedPointer<QMimeData> data(holder->CreateMimeData());
    QDragEnterEvent enter(pos, Qt::CopyAction, data.data(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, data.data(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(pos, Qt::CopyAction, data.data(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

} // namespace

class UserModuleLoaderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(RegisterTestResources()); }

    void scan_data()
    {
        QTest::addColumn<bool>("withFolder");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("accepted");

        const QStringList nothing{StartMessage(0), SummaryMessage(0, 0)};
        QTest::newRow("no modules folder") << false << QStringList() << nothing << QStringList() << false;
        QTest::newRow("subdirectory named like a library")
            << true << QStringList{"dir:folder.so", "text:notes.txt"} << nothing << QStringList() << false;
        QTest::newRow("file that is no library")
            << true << QStringList{"text:broken.so"}
            << QStringList{StartMessage(1), ProcessingMessage("broken.so", 1, 1),
                           "[error] : \tCan't load library modules/broken.so.\n\tLibrary will be ignored.",
                           SummaryMessage(1, 0)}
            << QStringList() << false;
        // A place marker in a file name is text like any other.
        QTest::newRow("file name with place markers")
            << true << QStringList{"text:p%1q%2.so"}
            << QStringList{StartMessage(1), ProcessingMessage("p%1q%2.so", 1, 1),
                           "[error] : \tCan't load library modules/p%1q%2.so.\n\tLibrary will be ignored.",
                           SummaryMessage(1, 0)}
            << QStringList() << false;
        QTest::newRow("GetType answers 2")
            << true << QStringList{"type2:type2.so"}
            << QStringList{StartMessage(1), ProcessingMessage("type2.so", 1, 1),
                           "[error] : \tLibrary has type different from 'User-Defined'.\n\tLibrary will be ignored.",
                           SummaryMessage(1, 0)}
            << Calls("type2.so", {"GetType"}) << false;
        // Each export missing in turn: the exports before it have been called.
        const QStringList exports = {"GetType", "GetInfo", "GetCaption", "GetAuthor", "GetItem", "FreeItem"};
        for (int i = 0; i < exports.size(); ++i) {
            const QString file = QStringLiteral("without_%1.so").arg(exports[i]);
            QTest::addRow("without %s", qPrintable(exports[i]))
                << true << QStringList{QStringLiteral("without_%1:%2").arg(exports[i], file)}
                << QStringList{StartMessage(1), ProcessingMessage(file, 1, 1), MissingExportError(exports[i]),
                               SummaryMessage(1, 0)}
                << Calls(file, InfoExports.mid(0, qMin(i, InfoExports.size()))) << false;
        }
        QTest::newRow("capitalised extension")
            << true << QStringList{"valid:Valid.SO"}
            << QStringList{StartMessage(1), ProcessingMessage("Valid.SO", 1, 1), SummaryMessage(1, 1)}
            << Calls("Valid.SO", InfoExports) << true;
    }

    void scan()
    {
        QFETCH(bool, withFolder);
        QFETCH(QStringList, files);
        QFETCH(QStringList, log);
        QFETCH(QStringList, calls);
        QFETCH(bool, accepted);
        ModulesFolder folder(withFolder);
        for (const QString &entry : files)
            QVERIFY2(folder.add(entry), qPrintable(entry));
        TakeModuleCalls();

        RecordingLogger logger;
        UserModule stale; // a record already in the list is dropped, not kept
        UserModuleList modules{&stale};
        QCOMPARE(LoadUserModules(&modules, &logger), &modules);

        QCOMPARE(logger.lines, log);
        QCOMPARE(TakeModuleCalls(), calls);
        QCOMPARE(modules.size(), accepted ? 1 : 0);
        for (const QString &entry : files) {
            const QString name = entry.section(QLatin1Char(':'), 1);
            if (!entry.startsWith(QLatin1String("dir:")))
                QCOMPARE(IsLoaded(folder.path(name)), accepted);
        }
        if (!accepted)
            return;

        UserModule *module = modules.first();
        QCOMPARE(module->filePath, QStringLiteral("modules/Valid.SO"));
        QCOMPARE(module->caption, QStringLiteral("Valid.SO"));
        QCOMPARE(module->info, QStringLiteral("Info of Valid.SO"));
        QCOMPARE(module->author, QStringLiteral("Author of Valid.SO"));
        QCOMPARE(module->itemSlot, nullptr);
        QCOMPARE(module->logger, static_cast<BasicLogger *>(&logger));
        QVERIFY(module->library.isLoaded());
        QVERIFY(module->func_GetItem);
        QVERIFY(module->func_FreeItem);

        // Released records leave their library loaded (items it made may
        // still exist) and FreeItem uncalled, since no item slot is filled.
        FreeUserModules(&modules);
        QVERIFY(modules.isEmpty());
        QVERIFY(IsLoaded(folder.path(QStringLiteral("Valid.SO"))));
        QCOMPARE(TakeModuleCalls(), QStringList());
    }

    // A listed file is loaded as it is named, never under another name the
    // library loader would also try ("lib" prefix, ".so" suffix): otherwise
    // a file that is no library would pass as its valid neighbour, and a
    // module would be shadowed by its neighbour. A test module's caption is
    // the name of the file it was loaded from.
    void listedFileIsTheFileLoaded_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("accepted");
        QTest::newRow("no library beside its lib-prefixed name")
            << QStringList{"text:foo.so", "valid:libfoo.so"} << QStringList{"libfoo.so"};
        QTest::newRow("no library beside its name with .so added")
            << QStringList{"text:foo.SO", "valid:foo.SO.so"} << QStringList{"foo.SO.so"};
        QTest::newRow("module beside its lib-prefixed name")
            << QStringList{"valid:foo.so", "valid:libfoo.so"} << QStringList{"foo.so", "libfoo.so"};
    }

    void listedFileIsTheFileLoaded()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, accepted);
        ModulesFolder folder;
        for (const QString &entry : files)
            QVERIFY(folder.add(entry));

        RecordingLogger logger;
        UserModuleList modules;
        LoadUserModules(&modules, &logger);

        QStringList captions;
        for (const UserModule *module : modules) {
            QCOMPARE(module->caption, QFileInfo(module->filePath).fileName());
            captions << module->caption;
        }
        captions.sort();
        QCOMPARE(captions, accepted);
        QCOMPARE(logger.lines.last(), SummaryMessage(files.size(), accepted.size()));
        for (const QString &entry : files) {
            const QString name = entry.section(QLatin1Char(':'), 1);
            const QString error =
                QStringLiteral("[error] : \tCan't load library modules/%1.\n\tLibrary will be ignored.").arg(name);
            QCOMPARE(logger.lines.contains(error), !accepted.contains(name));
        }
        FreeUserModules(&modules);
    }

    // Twelve modules in the main window: the scan's lines follow the banner,
    // every module gets a record and a tile in list order, the eleventh tile
    // makes its module's item and the twelfth is refused.
    void twelveModulesInTheMainWindow()
    {
        ModulesFolder folder;
        QStringList names;
        for (int i = 1; i <= 12; ++i) {
            names << QStringLiteral("module%1.so").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(folder.add(QStringLiteral("valid:") + names.last()));
        }
        TakeModuleCalls();

        Logger logger;
        QPointer<MainWindow> window = new MainWindow(&logger);
        const auto closeOnFailure = qScopeGuard([&] { delete window; });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QCOMPARE(window->modules->size(), 12);
        QStringList listed;
        QStringList expectedLog = StartMessage(12).split(QLatin1Char('\n'));
        QStringList expectedCalls;
        for (int k = 1; k <= 12; ++k) {
            const UserModule *module = window->modules->at(k - 1);
            const QString file = QFileInfo(module->filePath).fileName();
            listed << file;
            QCOMPARE(module->filePath, QStringLiteral("modules/") + file);
            QCOMPARE(module->caption, file);
            expectedLog << ProcessingMessage(file, k, 12);
            expectedCalls << Calls(file, InfoExports);
        }
        expectedLog << SummaryMessage(12, 12).split(QLatin1Char('\n'));
        listed.sort();
        QCOMPARE(listed, names);
        QCOMPARE(TakeModuleCalls(), expectedCalls);
        const QStringList lines = LogLines(window->console);
        QVERIFY(lines.size() >= 2 + expectedLog.size());
        QVERIFY(lines[0].startsWith(QStringLiteral("--- Quenlo")));
        QCOMPARE(lines.mid(2, expectedLog.size()), expectedLog);

        QListWidget *tiles = UserTiles(window->userItemsList);
        QVERIFY(tiles);
        QCOMPARE(tiles->count(), 12);
        for (int row = 0; row < 12; ++row) {
            auto *holder = dynamic_cast<CustomListItem *>(tiles->itemWidget(tiles->item(row)));
            QVERIFY(holder);
            QCOMPARE(holder->itemType, qint32(USER_DEFINED_ITEM));
            QCOMPARE(holder->itemId, FirstUserItemId + row);
        }

        FlowWidget *view = window->flowWidget;
        window->console->logView->clear();
        QVERIFY(DropTile(tiles, 10, view->viewport(), QPoint(100, 100)));
        QList<FlowItem *> items = FlowItemsOf(view->scene);
        QCOMPARE(items.size(), 1);
        const QString eleventh = window->modules->at(10)->caption;
        QCOMPARE(items.first()->name, eleventh);
        QCOMPARE(items.first()->itemType, int(USER_DEFINED_ITEM));
        QCOMPARE(items.first()->logger, static_cast<BasicLogger *>(&logger));
        QCOMPARE(TakeModuleCalls(), Calls(eleventh, {"GetItem"}));

        QVERIFY(!DropTile(tiles, 11, view->viewport(), QPoint(300, 100)));
        QCOMPARE(LogLines(window->console),
                 (QStringList{QStringLiteral("'%1-DROP' was called").arg(eleventh),
                              QStringLiteral("[error] : User-defined flow item has incorrect ID.")}));
        QCOMPARE(FlowItemsOf(view->scene).size(), 1);
        QCOMPARE(TakeModuleCalls(), QStringList());

        // Closing deletes the window and the module's item on its canvas;
        // the records go without FreeItem.
        window->close();
        QTRY_VERIFY(window.isNull());
        QCOMPARE(TakeModuleCalls(), QStringList());
    }
};

QTEST_MAIN(UserModuleLoaderTest)
#include "tst_UserModuleLoader.moc"
