#pragma once

#include <QWidget>

#include <vector>

class CellTree;
class LayerPanel;
class LayoutViewer;
class QSpinBox;
class QComboBox;
class QLabel;
struct Element;
struct Layout;
class QToolButton;

// What the layout viewer dock holds: the viewer, and below it a small bar
// with Fit, Zoom in, Zoom out, the "Layer colours" toggle, the choice of
// cell, the "Layers" toggle and the cursor's position in user units. The
// Layers toggle opens a column beside the viewer with the layer panel, the
// depth placements are drawn to and the cell tree. The bar belongs to the
// dock, so the main window's status bar stays unwritten.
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
    QToolButton *layersButton = nullptr;
    QWidget *sideColumn = nullptr;    // hidden until Layers is checked
    LayerPanel *layerPanel = nullptr;
    QSpinBox *depthBox = nullptr;     // -1 shows as "all"
    CellTree *cellTree = nullptr;

private slots:
    void OnViewChanged();

private:
    void ListCells(const Layout *released);
    // Fills the side column for the layout on show, while it is open;
    // nothing of `released`, which is about to go.
    void FillSideColumn(const Layout *released = nullptr);

    const Layout *listedLayout = nullptr;      // whose cells cellBox lists
    bool cellsStale = false;                   // listedLayout went: list again
    std::vector<const Element *> listedCells; // cellBox's entries after the first

    LayoutViewer *viewer;
};
