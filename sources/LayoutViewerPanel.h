#pragma once

#include <QWidget>

#include <vector>

class LayoutViewer;
class QComboBox;
class QLabel;
struct Element;
struct Layout;
class QListWidget;
class QToolButton;

// What the layout viewer dock holds: the viewer, and below it a small bar
// with Fit, Zoom in, Zoom out, the "Layer colours" toggle and the cursor's
// position in user units; with colours on, a legend of the first library's
// layers (number, and name where known) in their colours. The bar belongs
// to the dock, so the main window's status bar stays unwritten.
class LayoutViewerPanel : public QWidget {
    Q_OBJECT
public:
    // Takes `viewer` into the panel as a child.
    LayoutViewerPanel(LayoutViewer *viewer, QWidget *parent = nullptr);

    QToolButton *fitButton = nullptr;
    QToolButton *zoomInButton = nullptr;
    QToolButton *zoomOutButton = nullptr;
    QToolButton *coloursButton = nullptr;
    QLabel *positionLabel = nullptr;
    QLabel *selectionLabel = nullptr; // hidden until a click selects a shape
    QComboBox *cellBox = nullptr;     // "All top cells", then each cell to draw alone
    QListWidget *legend = nullptr;

private slots:
    void OnViewChanged();

private:
    void FillLegend();
    void ListCells();

    const Layout *listedLayout = nullptr;      // whose cells cellBox lists
    std::vector<const Element *> listedCells; // cellBox's entries after the first

    LayoutViewer *viewer;
};
