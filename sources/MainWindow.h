#pragma once

#include "UserModule.h"

#include <QMainWindow>

class ConsoleWidget;
class FlowItemsListWidget;
class FlowWidget;
class LayoutViewer;
class Logger;
class QAction;
class QCloseEvent;
class QDockWidget;
class QMenu;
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
    // Flow documents (beyond the commands above): the File entries above
    // "Exit" and the Edit menu.
    QAction *newFlowAction = nullptr;
    QAction *openFlowAction = nullptr;
    QAction *saveFlowAction = nullptr;
    QAction *saveFlowAsAction = nullptr;
    QMenu *recentFlowsMenu = nullptr;
    QAction *undoAction = nullptr;
    QAction *redoAction = nullptr;
    QAction *deleteAction = nullptr;

    // The file the flow on the canvas was last saved to or opened from;
    // empty for a new flow.
    QString flowFilePath;

    QStatusBar *statusBar = nullptr;

public slots:
    void OnMenu_File_Exit();
    void OnMenu_Flow_Run();
    void OnMenu_Flow_RunTo();
    void OnMenu_Flow_Stop();
    void OnMenu_Flow_Reset();
    void OnMenu_Help_About();
    void OnMenu_File_NewFlow();
    void OnMenu_File_OpenFlow();
    void OnMenu_File_SaveFlow();
    void OnMenu_File_SaveFlowAs();
    void OnMenu_Edit_Undo();
    void OnMenu_Edit_Redo();
    void OnMenu_Edit_Delete();

public:
    // FlowItem::layoutReleaseObserver: lets the layout viewer drop a layout
    // before an item releases it.
    static void OnLayoutReleased(Layout *layout);

    // Replaces the canvas by the flow in `path` (no question asked); false,
    // with the canvas as it was, when the file is refused.
    bool OpenFlowFile(const QString &path);
    // Saves the canvas to `path`; false (and still unsaved) on failure.
    bool SaveFlowFile(const QString &path);
    // Whether the canvas has edits that no save holds.
    bool HasUnsavedChanges() const;
    // The recently saved or opened flows, newest first, at most
    // MaxRecentFlows (kept with QSettings).
    static QStringList RecentFlows();
    static const int MaxRecentFlows = 8;

protected:
    // For a saved or opened flow, asks about unsaved changes first (Cancel
    // keeps the window open); a never-saved flow closes without a question.
    void closeEvent(QCloseEvent *event) override;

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
    void CreateFlowActions();
    void UpdateTitle();
    // Save / Discard / Cancel when there are unsaved changes; true when the
    // caller may go on (saved or discarded, or nothing to save).
    bool MaybeSaveChanges();
    void AddRecentFlow(const QString &path);
    // The flow on the canvas is now the file's, as just saved or opened.
    void TakeFlowFile(const QString &absolutePath);
    void RefreshRecentFlowsMenu();
    void OpenRecentFlow(const QString &path);
};
