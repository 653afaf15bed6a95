/*
 * Builds a real main window with its own logger for each test and checks its parts through their
 * fields: frame, palettes, console, actions, menus, docks, log and closing. The test case works
 * inside a temporary directory, because the window's log is written to the current one. Each test
 * starts with a stale log file, a new logger and a new window, in that order, and ends by
 * destroying the window before the logger. Table rows name actions and docks as text, which two
 * helpers turn into pointers once the window exists.
 */
#include "AppTestSupport.h"

#include "ConsoleWidget.h"
#include "Dlg_About.h"
#include "FlowItemsListWidget.h"
#include "FlowWidget.h"
#include "Logger.h"
#include "LuaCodeEditor.h"
#include "MainWindow.h"
#include "UserFlowItemsListWidget.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>

namespace {

// Entries as text, separators as "-".
QStringList Entries(const QList<QAction *> &actions)
{
    QStringList entries;
    for (QAction *action : actions)
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return entries;
}

// Icons cannot be compared directly, so both are rendered at 16 by 16 and compared by pixels. Two
// images that are both null count as equal, so the resources must be registered before this is
// used.
bool SameImage(const QIcon &icon, const QString &path)
{
    return icon.pixmap(16, 16).toImage() == QIcon(path).pixmap(16, 16).toImage();
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir;
    // The directory the process started in, put back at the end.
    QString previousDir;
    // Made before the window and deleted after it, because the window's console is attached to it
    // while the window lives.
    Logger *logger = nullptr;
    // Becomes null by itself when the window is destroyed, which lets a test close the window
    // without leaving cleanup a dangling pointer.
    QPointer<MainWindow> window;

    // Qt Test fills the data tables before init has made a window, so rows can hold only a field's
    // name. The lookup is done here, inside the running test; an unknown name gives null.
    QAction *Action(const QString &field) const
    {
        const QHash<QString, QAction *> actions = {
            {"exitAction", window->exitAction},   {"flowItemsAction", window->flowItemsAction},
            {"consoleAction", window->consoleAction}, {"layoutAction", window->layoutAction},
            {"runAction", window->runAction},     {"runToAction", window->runToAction},
            {"stopAction", window->stopAction},   {"resetAction", window->resetAction},
            {"aboutAction", window->aboutAction}};
        return actions.value(field);
    }

    // A name other than the first two falls through to the layout viewer, so a new dock needs its
    // own branch here.
    QDockWidget *Dock(const QString &field) const
    {
        if (field == QLatin1String("flowItemsDock"))
            return window->flowItemsDock;
        if (field == QLatin1String("consoleDock"))
            return window->consoleDock;
        return window->layoutViewerDock;
    }

    // The console text as separate lines, without a trailing empty one as long as the view does
    // not end in a line break.
    QStringList LogLines() const { return window->console->logView->toPlainText().split('\n'); }

private slots:
    // A failed check here keeps the tests from running, so they can rely on the icons and on a
    // writable directory.
    void initTestCase()
    {
        QVERIFY(RegisterTestResources());
        QVERIFY(workDir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(workDir.path());
    }

    // Leaves the temporary directory before the member that owns it removes it.
    void cleanupTestCase() { QDir::setCurrent(previousDir); }

    void init()
    {
        // A log left by an earlier run, which the window must empty.
        QFile stale(QStringLiteral("QNL_log.log"));
        QVERIFY(stale.open(QIODevice::WriteOnly | QIODevice::Text));
        stale.write("line of an earlier run\n");
        // Closed before the window is made, so that the old line is really on disk by then.
        stale.close();

        logger = new Logger;
        window = new MainWindow(logger);
    }

    void cleanup()
    {
        // The window goes first, and its destruction must clear both the static instance and the
        // logger's console pointer. If the test already destroyed the window, the pointer is null
        // and the delete does nothing.
        delete window;
        QCOMPARE(MainWindow::instance, nullptr);
        QCOMPARE(logger->console, nullptr);
        delete logger;
    }

    void frame()
    {
        QCOMPARE(window->windowTitle(), QStringLiteral("Quenlo - v0.0.3.3 [New Flow]"));
        QCOMPARE(window->size(), QSize(1200, 800));
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(MainWindow::instance, window.data());
        QCOMPARE(logger->console, window->console);
        QCOMPARE(logger->logFileMode, int(Logger::TextLogFile));
        // The field hides the base class function of the same name, hence the qualified call. That
        // function makes a status bar when there is none, so equality shows that the field holds
        // the window's real one.
        QCOMPARE(window->statusBar, window->QMainWindow::statusBar());

        auto *central = qobject_cast<QTabWidget *>(window->centralWidget());
        QVERIFY(central);
        QCOMPARE(central->count(), 1);
        QCOMPARE(central->tabText(0), QStringLiteral("New flow"));
        QVERIFY(SameImage(central->tabIcon(0), QStringLiteral(":/pages/flow.png")));
        QCOMPARE(central->widget(0), window->flowWidget);

        auto *palettes = qobject_cast<QTabWidget *>(window->flowItemsDock->widget());
        QVERIFY(palettes);
        QCOMPARE(palettes->tabPosition(), QTabWidget::South);
        QCOMPARE(palettes->count(), 2);
        QCOMPARE(palettes->tabText(0), QStringLiteral("Standard items"));
        QVERIFY(SameImage(palettes->tabIcon(0), QStringLiteral(":/pages/items.png")));
        // The comparison needs both pointers to have one type, so the list is cast to the plain
        // widget that the tab returns.
        QCOMPARE(palettes->widget(0), static_cast<QWidget *>(window->standardItemsList));
        QCOMPARE(palettes->tabText(1), QStringLiteral("User items"));
        QVERIFY(palettes->tabIcon(1).isNull());
        QCOMPARE(palettes->widget(1), static_cast<QWidget *>(window->userItemsList));
    }

    void consoleViews()
    {
        ConsoleWidget *console = window->console;
        QCOMPARE(window->consoleDock->widget(), console);
        auto *tabs = console->findChild<QTabWidget *>();
        QVERIFY(tabs);
        QCOMPARE(tabs->tabPosition(), QTabWidget::South);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Log"));
        QVERIFY(SameImage(tabs->tabIcon(0), QStringLiteral(":/pages/console.png")));
        QCOMPARE(tabs->widget(0), console->logView);
        QCOMPARE(tabs->tabText(1), QStringLiteral("Lua console"));
        QVERIFY(SameImage(tabs->tabIcon(1), QStringLiteral(":/pages/lua.png")));
        QCOMPARE(tabs->widget(1), static_cast<QWidget *>(console->luaEditor));

        QVERIFY(console->logView->isReadOnly());
        // Read-only must not stop the user from selecting log lines with the mouse.
        QVERIFY(console->logView->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(!console->itemInfoView->isEnabled());
        QCOMPARE(console->itemInfoView->parentWidget(), static_cast<QWidget *>(console));
        // The search goes through all levels of children, so this also shows that the tabs contain
        // no labels.
        const QList<QLabel *> labels = console->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0]->text(), QStringLiteral("Item info:"));
    }

    void actions_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("checked");

        QTest::newRow("exit") << "exitAction" << "Exit" << "" << false << false;
        QTest::newRow("flow items") << "flowItemsAction" << "Flow items" << ":/toolbar/items.png" << true << true;
        QTest::newRow("console") << "consoleAction" << "Console" << ":/toolbar/console.png" << true << true;
        // Checkable but off at the start, matching the layout viewer dock, which begins hidden.
        QTest::newRow("layout") << "layoutAction" << "Layout" << ":/toolbar/layout.png" << true << false;
        QTest::newRow("run") << "runAction" << "Run" << ":/toolbar/run.png" << false << false;
        QTest::newRow("run to") << "runToAction" << "Run To" << ":/toolbar/runto.png" << false << false;
        QTest::newRow("stop") << "stopAction" << "Stop" << ":/toolbar/stop.png" << false << false;
        QTest::newRow("reset") << "resetAction" << "Reset" << ":/toolbar/reset.png" << false << false;
        QTest::newRow("about") << "aboutAction" << "About" << "" << false << false;
    }

    void actions()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        QFETCH(bool, checkable);
        QFETCH(bool, checked);

        QAction *action = Action(field);
        QVERIFY(action);
        QCOMPARE(action->text(), text);
        // A row without an icon path asks for an action with no icon at all, so there is no image
        // to compare.
        if (icon.isEmpty())
            QVERIFY(action->icon().isNull());
        else
            QVERIFY2(SameImage(action->icon(), icon), qPrintable(icon));
        QCOMPARE(action->isCheckable(), checkable);
        QCOMPARE(action->isChecked(), checked);
        QVERIFY(action->shortcut().isEmpty());

        // The state must hold once the window is on screen as well.
        window->show();
        // Showing the window also shows its docks, and a toggle tied to a dock could change at
        // that moment; the check after this would notice.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(action->isChecked(), checked);
    }

    // The flow document entries: texts, the usual shortcuts, no icons.
    void flowDocumentActions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("new") << "New Flow" << "Ctrl+N";
        QTest::newRow("open") << "Open Flow..." << "Ctrl+O";
        QTest::newRow("save") << "Save Flow" << "Ctrl+S";
        QTest::newRow("save as") << "Save Flow As..." << "Ctrl+Shift+S";
        QTest::newRow("undo") << "Undo" << "Ctrl+Z";
        QTest::newRow("redo") << "Redo" << "Ctrl+Shift+Z";
        QTest::newRow("delete") << "Delete" << "";
    }

    void flowDocumentActions()
    {
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        const QList<QAction *> actions = {window->newFlowAction, window->openFlowAction, window->saveFlowAction,
                                          window->saveFlowAsAction, window->undoAction, window->redoAction,
                                          window->deleteAction};
        QAction *action = nullptr;
        // The action is found by its text, so finding it is also the check of the text; the
        // pointer stays null when no action has it.
        for (QAction *candidate : actions)
            if (candidate->text() == text)
                action = candidate;
        QVERIFY(action);
        // The portable form spells key names the same way on every platform and in every language,
        // so the table can hold fixed strings.
        QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), shortcut);
        QVERIFY(action->icon().isNull());
        QCOMPARE(window->recentFlowsMenu->title(), QStringLiteral("Recent Flows"));
        // Nothing to undo or redo in a new window.
        QVERIFY(!window->undoAction->isEnabled());
        QVERIFY(!window->redoAction->isEnabled());
    }

    void menusAndToolBar()
    {
        QCOMPARE(Entries(window->menuBar()->actions()),
                 QStringList({"File", "Edit", "View", "Flow", "Tools", "Help"}));
        const QList<QAction *> menus = window->menuBar()->actions();
        // The flow document entries come before "Exit", which stays last,
        // and in the Edit menu between File and View.
        const QList<QList<QAction *>> expected = {
            {window->newFlowAction, window->openFlowAction, window->saveFlowAction, window->saveFlowAsAction,
             window->recentFlowsMenu->menuAction(), nullptr, window->exitAction},
            {window->undoAction, window->redoAction, nullptr, window->deleteAction},
            {window->flowItemsAction, window->consoleAction, nullptr, window->layoutAction},
            {window->runAction, window->runToAction, window->stopAction, window->resetAction},
            {},
            {window->aboutAction}};
        // Menus and expected lists share one index, which the title comparison above has already
        // limited to six. A null in a list stands for a separator, and the fifth menu, Tools, must
        // be empty.
        for (int i = 0; i < menus.size(); ++i) {
            const QList<QAction *> entries = menus[i]->menu()->actions();
            // A failed comparison leaves the test at once, so the inner loop cannot read past the
            // end of the expected list.
            QCOMPARE(entries.size(), expected[i].size());
            for (int j = 0; j < entries.size(); ++j)
                QCOMPARE(entries[j]->isSeparator() ? nullptr : entries[j], expected[i][j]);
        }

        const QList<QToolBar *> toolBars = window->findChildren<QToolBar *>();
        // Exactly one tool bar is allowed, searched at every level, so the first one found is the
        // one to examine.
        QCOMPARE(toolBars.size(), 1);
        QCOMPARE(window->toolBarArea(toolBars[0]), Qt::TopToolBarArea);
        const QList<QAction *> tools = toolBars[0]->actions();
        const QList<QAction *> expectedTools = {
            window->flowItemsAction, window->consoleAction, nullptr, window->runAction, window->runToAction,
            window->stopAction, window->resetAction, nullptr, window->layoutAction};
        QCOMPARE(tools.size(), expectedTools.size());
        for (int i = 0; i < tools.size(); ++i)
            QCOMPARE(tools[i]->isSeparator() ? nullptr : tools[i], expectedTools[i]);
    }

    void docks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("area");
        QTest::addColumn<int>("allowedAreas");
        QTest::addColumn<int>("minimumWidth");
        QTest::addColumn<int>("maximumWidth");
        QTest::addColumn<bool>("shown");

        // A minimum of 0 with the largest size Qt allows as maximum means that the width is not
        // restricted.
        QTest::newRow("console") << "consoleDock" << "Console" << int(Qt::BottomDockWidgetArea)
                                 << int(Qt::BottomDockWidgetArea) << 0 << QWIDGETSIZE_MAX << true;
        // Equal minimum and maximum fix the width at 270 pixels, on whichever of the two sides the
        // dock is placed.
        QTest::newRow("flow items") << "flowItemsDock" << "Flow Items" << int(Qt::LeftDockWidgetArea)
                                    << int(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea) << 270 << 270 << true;
        QTest::newRow("layout viewer") << "layoutViewerDock" << "Layout Viewer" << int(Qt::RightDockWidgetArea)
                                       << int(Qt::RightDockWidgetArea) << 400 << QWIDGETSIZE_MAX << false;
    }

    void docks()
    {
        QFETCH(QString, field);
        QFETCH(QString, title);
        QFETCH(int, area);
        QFETCH(int, allowedAreas);
        QFETCH(int, minimumWidth);
        QFETCH(int, maximumWidth);
        QFETCH(bool, shown);

        QDockWidget *dock = Dock(field);
        QCOMPARE(dock->windowTitle(), title);
        QCOMPARE(int(window->dockWidgetArea(dock)), area);
        QCOMPARE(int(dock->allowedAreas()), allowedAreas);
        QCOMPARE(dock->minimumWidth(), minimumWidth);
        QCOMPARE(dock->maximumWidth(), maximumWidth);
        const auto features = QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                            | QDockWidget::DockWidgetFloatable;
        // The mask limits the check to these three features: all of them must be set, and further
        // ones are ignored.
        QCOMPARE(dock->features() & features, features);

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(dock->isVisible(), shown);
        // Of the three rows, just the flow items dock gets this far: it is visible and its width
        // is fixed, so on screen it must measure exactly 270. The console has no upper limit to
        // compare with, and the viewer is hidden.
        if (shown && maximumWidth != QWIDGETSIZE_MAX)
            QCOMPARE(dock->width(), maximumWidth);
    }

    // The View actions and the docks follow each other both ways.
    void dockToggles()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // First direction: the action goes from off to on and brings up the dock.
        window->layoutAction->trigger();
        QVERIFY(window->layoutViewerDock->isVisible());
        QVERIFY(window->layoutAction->isChecked());

        // Opposite direction: closing the dock itself must switch its action off.
        window->consoleDock->close();
        QVERIFY(!window->consoleAction->isChecked());
        // A hidden console still collects lines, so nothing is missing when it is opened again.
        logger->LogWarning(QStringLiteral("while hidden"));
        QCOMPARE(LogLines().last(), QStringLiteral("[warning] : while hidden"));
        // The file is read while the logger is still in use, so the line, with its line break,
        // must already have been written out.
        QVERIFY(ReadFile(QStringLiteral("QNL_log.log")).endsWith(QStringLiteral("[warning] : while hidden\n")));

        // Reset hides the viewer whether anything ran or not.
        window->resetAction->trigger();
        QVERIFY(!window->layoutViewerDock->isVisible());
        QVERIFY(!window->layoutAction->isChecked());
    }

    void bannerFirstInConsoleAndFile()
    {
        const QStringList lines = LogLines();
        // Banner, date line, then the module scan (no modules folder here).
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0], QStringLiteral("--- Quenlo v0.0.3.3 ---"));
        QCOMPARE(lines[3], QStringLiteral("Starting 'modules' directory files processing (found 0 libraries in "
                                          "'modules' directory.)..."));
        // Only the start of the line is compared; what follows the file count is left open.
        QVERIFY(lines[4].startsWith(QStringLiteral("Files in 'modules' directory were processed. 0 file(s)")));
        // Date, then time, both in the framework's default text form.
        const QRegularExpression dateLine(QStringLiteral("^Log started on (.+) (\\d\\d:\\d\\d:\\d\\d)$"));
        // The first group is greedy and takes the whole date including its inner spaces. The last
        // space and the pattern at the end of the line leave just hours, minutes and seconds to
        // the second group.
        const QRegularExpressionMatch match = dateLine.match(lines[1]);
        QVERIFY2(match.hasMatch(), qPrintable(lines[1]));
        const QDate date = QDate::fromString(match.captured(1));
        QVERIFY2(date.isValid(), qPrintable(match.captured(1)));
        // One day of difference is accepted, because midnight may pass between the start of the
        // window and this check.
        QVERIFY(qAbs(date.daysTo(QDate::currentDate())) <= 1);
        QVERIFY(QTime::fromString(match.captured(2)).isValid());

        // The earlier run's line is gone.
        QCOMPARE(ReadFile(QStringLiteral("QNL_log.log")), lines.join('\n') + '\n');
    }

    void aboutBoxIsModalChild()
    {
        bool seen = false;
        // The reply is prepared before the action is triggered, because a modal dialog keeps
        // trigger from returning until it is closed.
        OnModal([&](QWidget *modal) {
            auto *about = qobject_cast<Dlg_About *>(modal);
            seen = about && about->parentWidget() == window;
            // Whatever dialog appears is closed, even a wrong one, so the test fails on the flag
            // instead of waiting forever.
            modal->close();
        });
        window->aboutAction->trigger();
        QVERIFY(seen);
        // Once closed, the dialog must not stay behind as a child of the window, or each opening
        // would add another.
        QVERIFY(window->findChildren<Dlg_About *>().isEmpty());
    }

    // Exit deletes the window; the console is detached before it goes, so
    // later lines are dropped and written nowhere.
    void exitDeletesWindow()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->exitAction->trigger();
        // A window that deletes itself on close does so through a deferred deletion, which waits
        // for the event loop. It is delivered by hand here so that the window is gone before the
        // checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        QCOMPARE(MainWindow::instance, nullptr);
        QCOMPARE(logger->console, nullptr);

        // The logger outlives the window, so it can still be called; the file's contents before
        // and after show that the line was dropped.
        const QString before = ReadFile(QStringLiteral("QNL_log.log"));
        logger->LogError(QStringLiteral("after the window"));
        QCOMPARE(ReadFile(QStringLiteral("QNL_log.log")), before);
    }
};

// The include after this line brings in the generated meta-object code, needed because the test
// class is declared in a source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_MainWindow.moc"
