#include "MainWindow.h"

#include "MemoryReturn.h"

#include "ConsoleWidget.h"
#include "Dlg_About.h"
#include "FlowDocument.h"
#include "FlowItem.h"
#include "FlowItemsListWidget.h"
#include "FlowRun.h"
#include "FlowScene.h"
#include "FlowWidget.h"
#include "LayoutRenderHold.h"
#include "LayoutViewer.h"
#include "LayoutViewerPanel.h"
#include "Logger.h"
#include "RecentFolders.h"
#include "UserFlowItemsListWidget.h"
#include "UserModuleLoader.h"
#include "Version.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QUndoStack>

MainWindow *MainWindow::instance = nullptr;

MainWindow::MainWindow(Logger *logger)
    : logger(logger)
{
    setAttribute(Qt::WA_DeleteOnClose);
    UpdateTitle();
    resize(1200, 800);

    CreateConsoleDock();
    StartLogFile();
    LogBanner();
    // The user item modules are scanned here: after the banner, so their
    // messages follow it, and before the palettes and the flow view that
    // take the module list.
    modules = LoadUserModules(new UserModuleList, logger);
    CreateFlowItemsDock();
    CreateLayoutViewerDock();
    CreateCentralWidget();
    // The toggle actions belong to the docks, so the docks come first.
    CreateActions();
    CreateFlowActions();
    CreateMenus();
    CreateToolBar();

    FlowItem::layoutReleaseObserver = &MainWindow::OnLayoutReleased;
    instance = this;
}

MainWindow::~MainWindow()
{
    instance = nullptr;
    // The canvas and its layouts go after the viewer, but no render may be
    // left reading them meanwhile.
    layoutViewer->StopRendering();
    layoutViewer->layout = nullptr;
    // Items reset while the canvas is torn down must not write into a
    // console that is being destroyed.
    logger->console = nullptr;
    // The module records are released here; their libraries stay loaded,
    // because module items on the canvas run their code until the children
    // are destroyed below.
    FreeUserModules(modules);
    delete modules;
    modules = nullptr;
    flowWidget->modules = nullptr;
    flowWidget->scene->modules = nullptr;
    // The undo stack dies with the canvas below, after this body: its last
    // signals must not reach a window that is half destroyed.
    flowWidget->scene->undoStack->disconnect();
}

void MainWindow::CreateConsoleDock()
{
    consoleDock = new QDockWidget(tr("Console"), this);
    consoleDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                             | QDockWidget::DockWidgetFloatable);
    consoleDock->setAllowedAreas(Qt::BottomDockWidgetArea);
    console = new ConsoleWidget(consoleDock);
    logger->console = console;
    consoleDock->setWidget(console);
    addDockWidget(Qt::BottomDockWidgetArea, consoleDock);
}

void MainWindow::StartLogFile()
{
    logger->logFileMode = Logger::TextLogFile;
    // Each run starts a fresh log; a file that cannot be opened is no
    // reason to stop, and the logger skips it silently as well.
    QFile file(Logger::LogFileName(Logger::TextLogFile));
    if (file.open(QIODevice::WriteOnly | QIODevice::Text))
        file.close();
}

void MainWindow::LogBanner()
{
    logger->LogMessage(QStringLiteral("--- Quenlo %1 ---").arg(QLatin1String(QuenloVersionText)));
    // One clock reading, so date and time cannot straddle midnight.
    const QDateTime now = QDateTime::currentDateTime();
    logger->LogMessage(QStringLiteral("Log started on %2 %1").arg(now.time().toString(), now.date().toString()));
}

void MainWindow::CreateFlowItemsDock()
{
    flowItemsDock = new QDockWidget(tr("Flow Items"), this);
    flowItemsDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                               | QDockWidget::DockWidgetFloatable);
    flowItemsDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    flowItemsDock->setFixedWidth(270);

    auto *tabs = new QTabWidget(flowItemsDock);
    tabs->setTabPosition(QTabWidget::South);
    standardItemsList = new FlowItemsListWidget(flowItemsDock);
    // Built after the module scan: the palette reads the list only now.
    userItemsList = new UserFlowItemsListWidget(flowItemsDock, modules);
    tabs->addTab(standardItemsList, QIcon(QStringLiteral(":/pages/items.png")), tr("Standard items"));
    tabs->addTab(userItemsList, tr("User items"));

    flowItemsDock->setWidget(tabs);
    addDockWidget(Qt::LeftDockWidgetArea, flowItemsDock);
}

void MainWindow::CreateLayoutViewerDock()
{
    layoutViewerDock = new QDockWidget(tr("Layout Viewer"), this);
    layoutViewerDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                                  | QDockWidget::DockWidgetFloatable);
    layoutViewerDock->setAllowedAreas(Qt::RightDockWidgetArea);
    layoutViewerDock->setMinimumWidth(400);
    layoutViewer = new LayoutViewer(layoutViewerDock);
    layoutViewerDock->setWidget(new LayoutViewerPanel(layoutViewer, layoutViewerDock));
    addDockWidget(Qt::RightDockWidgetArea, layoutViewerDock);
    layoutViewerDock->hide();
}

void MainWindow::CreateCentralWidget()
{
    auto *tabs = new QTabWidget(this);
    flowWidget = new FlowWidget(tabs, logger, modules);
    tabs->addTab(flowWidget, QIcon(QStringLiteral(":/pages/flow.png")), tr("New flow"));
    setCentralWidget(tabs);
}

void MainWindow::CreateActions()
{
    exitAction = new QAction(tr("Exit"), this);
    connect(exitAction, &QAction::triggered, this, &MainWindow::OnMenu_File_Exit);

    const auto dockToggle = [](QDockWidget *dock, const QString &text, const char *icon) {
        QAction *action = dock->toggleViewAction();
        action->setText(text);
        action->setIcon(QIcon(QString::fromLatin1(icon)));
        // The dock keeps this action in step with its visibility only once it
        // is shown or hidden; state the start explicitly.
        action->setChecked(!dock->isHidden());
        return action;
    };
    flowItemsAction = dockToggle(flowItemsDock, tr("Flow items"), ":/toolbar/items.png");
    consoleAction = dockToggle(consoleDock, tr("Console"), ":/toolbar/console.png");
    layoutAction = dockToggle(layoutViewerDock, tr("Layout"), ":/toolbar/layout.png");

    const auto command = [this](const QString &text, const char *icon, void (MainWindow::*slot)()) {
        auto *action = new QAction(QIcon(QString::fromLatin1(icon)), text, this);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    runAction = command(tr("Run"), ":/toolbar/run.png", &MainWindow::OnMenu_Flow_Run);
    runToAction = command(tr("Run To"), ":/toolbar/runto.png", &MainWindow::OnMenu_Flow_RunTo);
    stopAction = command(tr("Stop"), ":/toolbar/stop.png", &MainWindow::OnMenu_Flow_Stop);
    resetAction = command(tr("Reset"), ":/toolbar/reset.png", &MainWindow::OnMenu_Flow_Reset);

    aboutAction = new QAction(tr("About"), this);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::OnMenu_Help_About);
}

void MainWindow::CreateMenus()
{
    QMenu *fileMenu = menuBar()->addMenu(tr("File"));
    fileMenu->addAction(newFlowAction);
    fileMenu->addAction(openFlowAction);
    fileMenu->addAction(saveFlowAction);
    fileMenu->addAction(saveFlowAsAction);
    recentFlowsMenu = fileMenu->addMenu(tr("Recent Flows"));
    RefreshRecentFlowsMenu();
    fileMenu->addSeparator();
    fileMenu->addAction(exitAction);

    QMenu *editMenu = menuBar()->addMenu(tr("Edit"));
    editMenu->addAction(undoAction);
    editMenu->addAction(redoAction);
    editMenu->addSeparator();
    editMenu->addAction(deleteAction);

    QMenu *viewMenu = menuBar()->addMenu(tr("View"));
    viewMenu->addAction(flowItemsAction);
    viewMenu->addAction(consoleAction);
    viewMenu->addSeparator();
    viewMenu->addAction(layoutAction);

    QMenu *flowMenu = menuBar()->addMenu(tr("Flow"));
    flowMenu->addAction(runAction);
    flowMenu->addAction(runToAction);
    flowMenu->addAction(stopAction);
    flowMenu->addAction(resetAction);

    menuBar()->addMenu(tr("Tools"));

    QMenu *helpMenu = menuBar()->addMenu(tr("Help"));
    helpMenu->addAction(aboutAction);
}

void MainWindow::CreateToolBar()
{
    QToolBar *toolBar = new QToolBar(tr("Tool bar"), this);
    toolBar->addAction(flowItemsAction);
    toolBar->addAction(consoleAction);
    toolBar->addSeparator();
    toolBar->addAction(runAction);
    toolBar->addAction(runToAction);
    toolBar->addAction(stopAction);
    toolBar->addAction(resetAction);
    toolBar->addSeparator();
    toolBar->addAction(layoutAction);
    addToolBar(Qt::TopToolBarArea, toolBar);

    statusBar = new QStatusBar(this);
    setStatusBar(statusBar);
}

void MainWindow::OnMenu_File_Exit()
{
    close();
}

void MainWindow::OnMenu_Flow_Run()
{
    RunFlow(flowWidget->scene, logger);
}

void MainWindow::OnMenu_Flow_RunTo()
{
    QList<FlowItem *> selected;
    for (QGraphicsItem *item : flowWidget->scene->selectedItems())
        if (item->type() == FlowItemGraphicsType)
            selected.append(static_cast<FlowItem *>(item));
    RunFlowTo(flowWidget->scene, logger, selected);
}

void MainWindow::OnMenu_Flow_Stop()
{
    // A run blocks the window until it ends, so no run can be going on when
    // this command is chosen.
    logger->LogMessage(QStringLiteral("No flow is running; there is nothing to stop."));
}

void MainWindow::OnMenu_Flow_Reset()
{
    ResetFlow(flowWidget->scene);
    // The viewer is hidden and emptied whether anything ran or not.
    layoutViewerDock->hide();
    layoutViewer->ShowNothing();
}

void MainWindow::OnLayoutReleased(Layout *layout)
{
    // The viewer does not own what it shows, so it must let go before the
    // layout goes. While the window is torn down (instance already cleared)
    // the viewer is destroyed before the canvas and paints no more.
    // A render of the layout may run even when another is on show by now:
    // every viewer stops reading it first.
    LayoutViewer::ReleasingLayout(layout);
    MemoryReturn::LayoutReleased();
    if (!instance || !instance->layoutViewer || instance->layoutViewer->layout != layout)
        return;
    instance->layoutViewer->layout = nullptr;
    instance->layoutViewer->update();
}

void MainWindow::OnMenu_Help_About()
{
    Dlg_About dialog(this);
    dialog.exec();
}

void MainWindow::CreateFlowActions()
{
    const auto command = [this](const QString &text, const QKeySequence &keys, void (MainWindow::*slot)()) {
        auto *action = new QAction(text, this);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    newFlowAction = command(tr("New Flow"), QKeySequence(Qt::CTRL | Qt::Key_N), &MainWindow::OnMenu_File_NewFlow);
    openFlowAction = command(tr("Open Flow..."), QKeySequence(Qt::CTRL | Qt::Key_O), &MainWindow::OnMenu_File_OpenFlow);
    saveFlowAction = command(tr("Save Flow"), QKeySequence(Qt::CTRL | Qt::Key_S), &MainWindow::OnMenu_File_SaveFlow);
    saveFlowAsAction = command(tr("Save Flow As..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                               &MainWindow::OnMenu_File_SaveFlowAs);
    undoAction = command(tr("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), &MainWindow::OnMenu_Edit_Undo);
    redoAction = command(tr("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &MainWindow::OnMenu_Edit_Redo);
    // No Delete shortcut: the canvas has its own Delete key, and a window
    // shortcut would take the key from the script editor too.
    deleteAction = command(tr("Delete"), QKeySequence(), &MainWindow::OnMenu_Edit_Delete);

    QUndoStack *stack = flowWidget->scene->undoStack;
    undoAction->setEnabled(stack->canUndo());
    redoAction->setEnabled(stack->canRedo());
    connect(stack, &QUndoStack::canUndoChanged, undoAction, &QAction::setEnabled);
    connect(stack, &QUndoStack::canRedoChanged, redoAction, &QAction::setEnabled);
    connect(stack, &QUndoStack::cleanChanged, this, &MainWindow::UpdateTitle);
}

void MainWindow::UpdateTitle()
{
    const QString flow = flowFilePath.isEmpty() ? tr("New Flow") : QFileInfo(flowFilePath).fileName();
    // A flow that was never saved or opened keeps the plain title: a user who
    // never uses flow files sees the window exactly as without them.
    const QString changed = !flowFilePath.isEmpty() && HasUnsavedChanges() ? QStringLiteral("*") : QString();
    setWindowTitle(tr("Quenlo - %1 [%2]").arg(QLatin1String(QuenloVersionText), flow + changed));
}

bool MainWindow::HasUnsavedChanges() const
{
    return flowWidget && !flowWidget->scene->undoStack->isClean();
}

bool MainWindow::MaybeSaveChanges()
{
    if (!HasUnsavedChanges())
        return true;
    const QString flow = flowFilePath.isEmpty() ? tr("New Flow") : QFileInfo(flowFilePath).fileName();
    QMessageBox box(QMessageBox::Warning, tr("Quenlo"), tr("The flow '%1' has unsaved changes.").arg(flow),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setInformativeText(tr("Do you want to save them?"));
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save:
        OnMenu_File_SaveFlow();
        return !HasUnsavedChanges();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Only a flow that has a file is asked about: closing the window of a
    // never-saved flow ends the program at once, as it always did.
    if (flowFilePath.isEmpty() || MaybeSaveChanges())
        event->accept();
    else
        event->ignore();
}

bool MainWindow::OpenFlowFile(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const LayoutRenderHold hold;
    if (!FlowDocument::Open(flowWidget->scene, absolute))
        return false;
    // The whole canvas anew: the opened items and their connections.
    flowWidget->GrowSceneRect();
    flowWidget->viewport()->update();
    TakeFlowFile(absolute);
    return true;
}

bool MainWindow::SaveFlowFile(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!FlowDocument::Save(flowWidget->scene, absolute))
        return false;
    TakeFlowFile(absolute);
    return true;
}

void MainWindow::TakeFlowFile(const QString &absolutePath)
{
    flowFilePath = absolutePath;
    flowWidget->scene->undoStack->setClean();
    AddRecentFlow(absolutePath);
    UpdateTitle();
}

void MainWindow::OnMenu_File_NewFlow()
{
    if (!MaybeSaveChanges())
        return;
    flowWidget->scene->ClearFlow();
    flowFilePath.clear();
    UpdateTitle();
}

void MainWindow::OnMenu_File_OpenFlow()
{
    if (!MaybeSaveChanges())
        return;
    const QString start =
        flowFilePath.isEmpty() ? RecentFolders::StartFolder(RecentFolders::Flow) : QFileInfo(flowFilePath).absolutePath();
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open Flow"), start, tr("Quenlo flows (*.%1);;All files (*)").arg(FlowDocument::FileSuffix));
    RecentFolders::Remember(RecentFolders::Flow, path);
    if (!path.isEmpty())
        OpenFlowFile(path);
}

void MainWindow::OnMenu_File_SaveFlow()
{
    if (flowFilePath.isEmpty())
        OnMenu_File_SaveFlowAs();
    else
        SaveFlowFile(flowFilePath);
}

void MainWindow::OnMenu_File_SaveFlowAs()
{
    const QString start = flowFilePath.isEmpty() ? RecentFolders::StartFolder(RecentFolders::Flow) : flowFilePath;
    QString path = QFileDialog::getSaveFileName(this, tr("Save Flow As"), start,
                                                tr("Quenlo flows (*.%1)").arg(FlowDocument::FileSuffix));
    if (path.isEmpty())
        return;
    RecentFolders::Remember(RecentFolders::Flow, path);
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + FlowDocument::FileSuffix;
    SaveFlowFile(path);
}

void MainWindow::OnMenu_Edit_Undo()
{
    const LayoutRenderHold hold;
    flowWidget->scene->undoStack->undo();
}

void MainWindow::OnMenu_Edit_Redo()
{
    const LayoutRenderHold hold;
    flowWidget->scene->undoStack->redo();
}

void MainWindow::OnMenu_Edit_Delete()
{
    flowWidget->scene->DeleteSelectedItems();
}

namespace {
const QString RecentFlowsKey = QStringLiteral("recentFlows");
const QString SettingsOrganization = QStringLiteral("Quenlo");
const QString SettingsApplication = QStringLiteral("Quenlo");
} // namespace

QStringList MainWindow::RecentFlows()
{
    return QSettings(SettingsOrganization, SettingsApplication).value(RecentFlowsKey).toStringList().mid(0, MaxRecentFlows);
}

void MainWindow::AddRecentFlow(const QString &path)
{
    QStringList recent = RecentFlows();
    recent.removeAll(path);
    recent.prepend(path);
    QSettings(SettingsOrganization, SettingsApplication).setValue(RecentFlowsKey, QVariant(recent.mid(0, MaxRecentFlows)));
    RefreshRecentFlowsMenu();
}

void MainWindow::RefreshRecentFlowsMenu()
{
    recentFlowsMenu->clear();
    const QStringList recent = RecentFlows();
    for (int i = 0; i < recent.size(); ++i) {
        const QString path = recent.at(i);
        QAction *action = recentFlowsMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(path)));
        connect(action, &QAction::triggered, this, [this, path] { OpenRecentFlow(path); });
    }
    recentFlowsMenu->setEnabled(!recent.isEmpty());
}

void MainWindow::OpenRecentFlow(const QString &path)
{
    if (!MaybeSaveChanges() || OpenFlowFile(path))
        return;
    // A flow whose file is gone cannot be opened from the list again.
    if (!QFileInfo::exists(path)) {
        QStringList recent = RecentFlows();
        recent.removeAll(path);
        QSettings(SettingsOrganization, SettingsApplication).setValue(RecentFlowsKey, QVariant(recent));
        RefreshRecentFlowsMenu();
    }
}
