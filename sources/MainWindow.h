#pragma once

#include "UserModule.h"

#include <QMainWindow>

class ConsoleWidget;
class FlowItemsListWidget;
class FlowWidget;
class LayoutViewer;
class Logger;
class QAction;
class QDockWidget;
class QStatusBar;
class UserFlowItemsListWidget;
struct Layout;

// The one top-level window. It builds and owns the docks (item palettes,
// console, layout viewer), the central flow view, the menus and the tool
// bar; it attaches its console to the logger and writes the log banner.
// It deletes itself when closed. While it exists, MainWindow::instance
// points at it, which is how flow items reach the layout viewer.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Logger *logger);
    ~MainWindow() override;

    static MainWindow *instance;

    Logger *logger;
    ConsoleWidget *console = nullptr;
    FlowItemsListWidget *standardItemsList = nullptr;
    UserFlowItemsListWidget *userItemsList = nullptr;
    FlowWidget *flowWidget = nullptr;
    // Owned: allocated before the palettes and the flow view, which read it,
    // and released in the destructor before the canvas is torn down.
    UserModuleList *modules = nullptr;
    LayoutViewer *layoutViewer = nullptr;

    QDockWidget *flowItemsDock = nullptr;
    QDockWidget *consoleDock = nullptr;
    QDockWidget *layoutViewerDock = nullptr;

    QAction *exitAction = nullptr;
    QAction *flowItemsAction = nullptr;
    QAction *consoleAction = nullptr;
    QAction *layoutAction = nullptr;
    QAction *runAction = nullptr;
    QAction *runToAction = nullptr;
    QAction *stopAction = nullptr;
    QAction *resetAction = nullptr;
    QAction *aboutAction = nullptr;

    QStatusBar *statusBar = nullptr;

public slots:
    void OnMenu_File_Exit();
    void OnMenu_Flow_Run();
    void OnMenu_Flow_RunTo();
    void OnMenu_Flow_Stop();
    void OnMenu_Flow_Reset();
    void OnMenu_Help_About();

public:
    // FlowItem::layoutReleaseObserver: lets the layout viewer drop a layout
    // before an item releases it.
    static void OnLayoutReleased(Layout *layout);

private:
    void CreateConsoleDock();
    void StartLogFile();
    void LogBanner();
    void CreateFlowItemsDock();
    void CreateLayoutViewerDock();
    void CreateCentralWidget();
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
};
