// The Edit item's temporary file, and the Export and Heal items. Import,
// Map and Extract are tested in tst_LayoutItems.

#include "AppTestSupport.h"
#include "FlowCanvasTestSupport.h"

#include "FlowItem_Edit.h"
#include "StandardFlowItems.h"

#include <QDialog>
#include <QRegularExpression>

// Drives Edit, Export and Heal items through canvas drops and direct calls, then compares log
// lines, item state and files on disk with what is expected. initTestCase moves the process into a
// temporary directory that holds a copy of the edit template, and the Edit drops that must succeed
// depend on that working directory. The failing drops take away either the template, by changing
// directory, or the temporary folder, by changing TMPDIR. Tests with a bare item attach a
// ConsoleWidget to a Logger to read the log, while the others let TestCanvas collect it.
class StandardItemsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before the first test and cleanupTestCase after the last; the other slots
    // run in the order they are declared.
    void initTestCase();
    void cleanupTestCase();

    void editDropCreatesNamedTempFileRemovedWithItem();
    void editDropCopiesTheTemplate();
    void twoEditItemsGetTwoFiles();
    void editFileDeletedBySomeoneElse();
    void editDropWithoutTemplateIsRefused();
    void editDropWithoutTempFile();
    void editOperations();

    // Qt Test pairs this with loggingOperations by the _data suffix, so the two have to be renamed
    // together.
    void loggingOperations_data();
    void loggingOperations();
    void exportRunsUnconnected();

private:
    // Deleted with its content when the test object is destroyed, which is after cleanupTestCase
    // has moved the process out of it.
    QTemporaryDir workDir;
    QString previousDir;
    // Read from the shipped file, not from the copy in workDir, so a bad copy can't agree with
    // itself.
    QByteArray templateBytes;
};

void StandardItemsTest::initTestCase()
{
    RegisterTestResources();
    QVERIFY(workDir.isValid());
    previousDir = QDir::currentPath();
    QDir::setCurrent(workDir.path());
    // Relative to the directory set just above. QFile::copy creates no folders, so this one must
    // exist before the template is copied.
    QVERIFY(QDir().mkpath(QStringLiteral("templates")));
    QVERIFY(QFile::copy(QStringLiteral(QUENLO_EDIT_TEMPLATE), EditTemplateFilePath));
    QFile shipped(QStringLiteral(QUENLO_EDIT_TEMPLATE));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    templateBytes = shipped.readAll();
}

void StandardItemsTest::cleanupTestCase()
{
    QDir::setCurrent(previousDir);
}

void StandardItemsTest::editDropCreatesNamedTempFileRemovedWithItem()
{
    TestCanvas canvas;
    QVERIFY(canvas.dropRecord(EDIT_ITEM, 0, QPoint(200, 200)));
    // value(0) gives null for an empty list, so a canvas without items fails the check below
    // instead of crashing here.
    auto *edit = static_cast<FlowItem_Edit *>(canvas.flowItems().value(0));
    QVERIFY(edit);
    // Kept as a copy because the item, and its member with it, is gone by the time the file is
    // looked for again.
    const QString path = edit->tempFilePath;
    QVERIFY(QFileInfo(path).isAbsolute());
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QVERIFY(QFile::exists(path));
    QCOMPARE(edit->textLine2, QFileInfo(path).fileName());
    QCOMPARE(canvas.lines(), (QStringList{QStringLiteral("'EDIT-DROP' was called"),
                                          QStringLiteral("Temp file name : ") + path}));

    edit->setSelected(true);
    canvas.pressKey(Qt::Key_Delete);
    QVERIFY(canvas.flowItems().isEmpty());
    QVERIFY(!QFile::exists(path));
}

void StandardItemsTest::editDropCopiesTheTemplate()
{
    // The shipped template is an empty GDSII stream of one library.
    QCOMPARE(templateBytes.size(), 68);
    // A GDSII record starts with a two-byte length, a record type and a data type. 0006 00 02 is
    // thus a six-byte HEADER holding an integer, and 0004 04 00 a bare ENDLIB, so the stream is
    // complete from its first record to its last.
    QCOMPARE(templateBytes.left(4), QByteArray::fromHex("00060002"));
    QCOMPARE(templateBytes.right(4), QByteArray::fromHex("00040400"));

    Logger logger;
    FlowItem_Edit edit(&logger);
    QVERIFY(edit.Drop());
    QFile copy(edit.tempFilePath);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), templateBytes);
}

void StandardItemsTest::twoEditItemsGetTwoFiles()
{
    TestCanvas canvas;
    QVERIFY(canvas.dropRecord(EDIT_ITEM, 0, QPoint(100, 100)));
    QVERIFY(canvas.dropRecord(EDIT_ITEM, 0, QPoint(400, 100)));
    const QList<FlowItem *> items = canvas.flowItems();
    QCOMPARE(items.size(), 2);
    const QString first = static_cast<FlowItem_Edit *>(items[0])->tempFilePath;
    const QString second = static_cast<FlowItem_Edit *>(items[1])->tempFilePath;
    QVERIFY(first != second);
    QVERIFY(QFile::exists(first));
    QVERIFY(QFile::exists(second));
    // The items are not deleted one by one here: destroying the view has to take them along, and
    // their files with them. The pointer is cleared at once, so a failing check below leaves no
    // dangling view in the canvas.
    delete canvas.view;
    canvas.view = nullptr;
    QVERIFY(!QFile::exists(first));
    QVERIFY(!QFile::exists(second));
    canvas.view = new FlowWidget(nullptr, &canvas.logger, &canvas.modules);
}

void StandardItemsTest::editFileDeletedBySomeoneElse()
{
    Logger logger;
    ConsoleWidget console(nullptr);
    logger.console = &console;
    // On the heap, so that its destructor runs at a chosen point, between setting up the recorder
    // and checking what was logged.
    auto *edit = new FlowItem_Edit(&logger);
    QVERIFY(edit->Drop());
    QVERIFY(QFile::remove(edit->tempFilePath));
    // Drops the lines written by Drop, so what is found later can only come from the destructor.
    console.logView->clear();
    WarningRecorder warnings;
    delete edit;
    QCOMPARE(LogLines(&console), QStringList());
    QCOMPARE(warnings.messages(), QStringList());
    // The console is declared after the logger and so is destroyed first; without this the logger
    // would hold a dangling pointer for a moment.
    logger.console = nullptr;
}

void StandardItemsTest::editDropWithoutTemplateIsRefused()
{
    QTemporaryDir elsewhere;
    ScopedWorkingDirectory cwd(elsewhere.path());
    TestCanvas canvas;
    QVERIFY(!canvas.dropRecord(EDIT_ITEM, 0, QPoint(200, 200)));
    const QStringList lines = canvas.lines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("'EDIT-DROP' was called"));
    // The temporary file is created before the template is looked for. Its name in the log is the
    // only way left to find it, as the refused item no longer exists.
    QVERIFY(lines[1].startsWith(QStringLiteral("Temp file name : ")));
    QCOMPARE(lines[2], QStringLiteral("[error] : 'EDIT-DROP' : Can't find template layout"));
    QVERIFY(canvas.view->scene->items().isEmpty());
    // The item went, and its file with it.
    const QString path = lines[1].mid(QStringLiteral("Temp file name : ").size());
    // QFile::exists is false for an empty path, so the next check would pass without proving
    // anything.
    QVERIFY(!path.isEmpty());
    QVERIFY(!QFile::exists(path));
}

void StandardItemsTest::editDropWithoutTempFile()
{
    const QByteArray previous = qgetenv("TMPDIR");
    // A regular file as the temporary directory: nothing can be created
    // under it, not even by root.
    qputenv("TMPDIR", QFile::encodeName(QFileInfo(EditTemplateFilePath).absoluteFilePath()));
    {
        TestCanvas canvas;
        const bool accepted = canvas.dropRecord(EDIT_ITEM, 0, QPoint(200, 200));
        QVERIFY2(!accepted, qPrintable(canvas.lines().join(QLatin1Char('|'))));
        QCOMPARE(canvas.lines(), (QStringList{QStringLiteral("'EDIT-DROP' was called"),
                                              QStringLiteral("[error] : 'EDIT-DROP' : Can't create temp file for layout")}));
        QVERIFY(canvas.view->scene->items().isEmpty());
    }
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing, so the two are put back differently.
    if (previous.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previous);
}

void StandardItemsTest::editOperations()
{
    Logger logger;
    ConsoleWidget console(nullptr);
    logger.console = &console;
    FlowItem_Edit edit(&logger);
    QCOMPARE(edit.itemType, int(EDIT_ITEM));
    QCOMPARE(edit.name, EditItemName);
    QCOMPARE(edit.layoutOwnershipMode, int(NEW));
    // Without a Drop there is no file, and the operations below have to work all the same.
    QCOMPARE(edit.tempFilePath, QString());
    QVERIFY(edit.Execute());
    QVERIFY(edit.OpenResults());
    // Set by hand, so that Reset has a state to change back to READY.
    edit.state = EXECUTED;
    QVERIFY(edit.Reset());
    QCOMPARE(edit.state, int(READY));
    QVERIFY(edit.Properties());
    QCOMPARE(edit.GetInfoString(), QStringLiteral("Edit info string"));
    QCOMPARE(edit.GetTypeName(), QStringLiteral("Extract"));
    // The whole log is compared, so the two getters above must not add a line.
    QCOMPARE(LogLines(&console), (QStringList{QStringLiteral("'EDIT-EXECUTE' was called"),
                                              QStringLiteral("'EDIT-OPENRESULTS' was called"),
                                              QStringLiteral("'EDIT-RESET' was called"),
                                              QStringLiteral("'EDIT-PROPERTIES' was called")}));
    logger.console = nullptr;
}

void StandardItemsTest::loggingOperations_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("typeName");
    // Tells whether Properties opens a modal dialog that the test has to answer.
    QTest::addColumn<bool>("asks");
    QTest::newRow("Export") << int(EXPORT_ITEM) << "EXPORT" << "Export info string" << "Export" << true;
    QTest::newRow("Heal") << int(HEAL_ITEM) << "HEAL" << "Heal info string" << "Edit" << true;
}

void StandardItemsTest::loggingOperations()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    Logger logger;
    ConsoleWidget console(nullptr);
    logger.console = &console;
    std::unique_ptr<FlowItem> item(CreateStandardFlowItem(type, &logger));
    QVERIFY(item->Drop());
    QVERIFY(item->Execute());
    QVERIFY(item->OpenResults());
    QVERIFY(item->Reset());
    // The gear asks for the item's settings (Export's output file, Heal's
    // layers); cancelled, the item is as before.
    QFETCH(bool, asks);
    // Arranged before Properties is called, because a modal dialog blocks that call until it is
    // closed.
    if (asks)
        OnModal([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
    QVERIFY(item->Properties());
    QTEST(item->GetInfoString(), "info");
    QTEST(item->GetTypeName(), "typeName");
    QStringList expected;
    // For the Heal row the first line is 'HEAL-DROP' was called, and the order of the words here
    // is the order of the calls above.
    for (const char *operation : {"DROP", "EXECUTE", "OPENRESULTS", "RESET", "PROPERTIES"})
        expected << QStringLiteral("'%1-%2' was called").arg(name, QLatin1String(operation));
    QCOMPARE(LogLines(&console), expected);
    QCOMPARE(item->layout, static_cast<Layout *>(nullptr));
    // Destroyed while the logger and console are still alive and connected, and only then is the
    // console detached.
    item.reset();
    logger.console = nullptr;
}

void StandardItemsTest::exportRunsUnconnected()
{
    TestCanvas canvas;
    QVERIFY(canvas.dropRecord(EXPORT_ITEM, 0, QPoint(200, 200)));
    FlowItem *exportItem = canvas.flowItems().first();
    canvas.clearLog();
    // A click on its run button executes it; a second one opens its results.
    const QPoint button = canvas.viewPos(exportItem->scenePos() + QPointF(40, 0));
    QTest::mouseClick(canvas.view->viewport(), Qt::LeftButton, Qt::NoModifier, button);
    QCOMPARE(exportItem->state, int(EXECUTED));
    QTest::mouseClick(canvas.view->viewport(), Qt::LeftButton, Qt::NoModifier, button);
    QCOMPARE(canvas.lines(), (QStringList{QStringLiteral("'EXPORT-EXECUTE' was called"),
                                          QStringLiteral("'EXPORT-OPENRESULTS' was called")}));
    QCOMPARE(exportItem->layout, static_cast<Layout *>(nullptr));
}

// The Q_OBJECT class is defined in this source file, so the moc output has to be included below
// it.
QTEST_MAIN(StandardItemsTest)
#include "tst_StandardItems.moc"
