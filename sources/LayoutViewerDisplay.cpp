#include "LayoutViewerDisplay.h"

#include "LayoutViewer.h"
#include "MainWindow.h"

#include <QDockWidget>

void ShowLayoutInViewer(Layout *layout)
{
    MainWindow *window = MainWindow::instance;
    if (!window || !window->layoutViewer)
        return;
    // The render of what was on show is no longer wanted.
    window->layoutViewer->StopRendering();
    window->layoutViewer->layout = layout;
    window->layoutViewer->FitView(); // a layout shown again starts fitted, too
    if (window->layoutViewerDock && window->layoutViewerDock->isHidden())
        window->layoutViewerDock->show();
    window->layoutViewer->update();
}
