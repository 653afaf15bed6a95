#include "LayoutViewerPanel.h"

#include "Layout.h"
#include "LayoutPainter.h"
#include "LayoutViewer.h"
#include "CellTree.h"
#include "LayerPanel.h"

#include <QHBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QSplitter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QToolButton *BarButton(const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    // A click leaves the keyboard focus where it was, so a focused viewer keeps receiving its zoom
    // and pan keys.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

LayoutViewerPanel::LayoutViewerPanel(LayoutViewer *viewer, QWidget *parent)
    : QWidget(parent), viewer(viewer)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    viewer->setParent(split);
    split->addWidget(viewer);
    split->setStretchFactor(0, 1);
    column->addWidget(split, 1);

    // Layers, depth and cells, beside the picture once asked for.
    sideColumn = new QWidget(split);
    auto *side = new QVBoxLayout(sideColumn);
    side->setContentsMargins(2, 0, 0, 0);
    auto *parts = new QSplitter(Qt::Vertical, sideColumn);
    layerPanel = new LayerPanel(viewer, parts);
    auto *cellPart = new QWidget(parts);
    auto *cellColumn = new QVBoxLayout(cellPart);
    cellColumn->setContentsMargins(0, 0, 0, 0);
    auto *depthRow = new QHBoxLayout;
    depthRow->addWidget(new QLabel(tr("Depth"), cellPart));
    depthBox = new QSpinBox(cellPart);
    depthBox->setRange(-1, 99);
    depthBox->setSpecialValueText(tr("all"));
    depthBox->setValue(-1);
    depthBox->setToolTip(tr("Placements drawn below the top cell; deeper cells show as their frame and name"));
    depthRow->addWidget(depthBox, 1);
    cellColumn->addLayout(depthRow);
    cellTree = new CellTree(viewer, cellPart);
    cellColumn->addWidget(cellTree, 1);
    parts->addWidget(layerPanel);
    parts->addWidget(cellPart);
    side->addWidget(parts);
    split->addWidget(sideColumn);
    split->setStretchFactor(1, 0);
    sideColumn->setMinimumWidth(140);
    sideColumn->hide();

    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 0, 2, 0);
    fitButton = BarButton(tr("Fit"), bar);
    zoomInButton = BarButton(tr("Zoom in"), bar);
    zoomOutButton = BarButton(tr("Zoom out"), bar);
    coloursButton = BarButton(tr("Layer colours"), bar);
    coloursButton->setCheckable(true);
    // Which cell is drawn as the top: every top cell, or one cell alone.
    cellBox = new QComboBox(bar);
    // Of a fixed width, whatever the cells' names: a bar that grew would
    // change the picture's size.
    cellBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cellBox->setMinimumContentsLength(14);
    cellBox->setFocusPolicy(Qt::NoFocus);
    cellBox->addItem(tr("All top cells"));
    layersButton = BarButton(tr("Layers"), bar);
    layersButton->setCheckable(true);
    layersButton->setToolTip(tr("Layers, depth and cells"));
    positionLabel = new QLabel(bar);
    positionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QWidget *widget : {static_cast<QWidget *>(fitButton), static_cast<QWidget *>(zoomInButton),
                            static_cast<QWidget *>(zoomOutButton), static_cast<QWidget *>(coloursButton),
                            static_cast<QWidget *>(cellBox), static_cast<QWidget *>(layersButton)})
        row->addWidget(widget);
    // What a click selected, in the bar (so the picture keeps its height);
    // the whole text in its tool tip.
    selectionLabel = new QLabel(bar);
    selectionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    selectionLabel->setMinimumWidth(0);
    selectionLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    selectionLabel->hide();
    row->addWidget(selectionLabel, 1);
    row->addStretch(1);
    row->addWidget(positionLabel);
    column->addWidget(bar);

    connect(fitButton, &QToolButton::clicked, viewer, &LayoutViewer::FitView);
    connect(zoomInButton, &QToolButton::clicked, viewer, [viewer] { viewer->ZoomBy(1.25); });
    connect(zoomOutButton, &QToolButton::clicked, viewer, [viewer] { viewer->ZoomBy(1 / 1.25); });
    connect(coloursButton, &QToolButton::toggled, viewer, &LayoutViewer::SetLayerColours);
    connect(layersButton, &QToolButton::toggled, this, [this](bool on) {
        sideColumn->setVisible(on);
        FillSideColumn();
    });
    connect(depthBox, QOverload<int>::of(&QSpinBox::valueChanged), viewer, [this](int depth) {
        this->viewer->SetDepth(depth);
        if (depth >= 0)
            this->viewer->SetLayerColours(true); // the drawing that stops at a depth
    });
    connect(viewer, &LayoutViewer::cursorMoved, positionLabel, &QLabel::setText);
    connect(viewer, &LayoutViewer::viewChanged, this, &LayoutViewerPanel::OnViewChanged);
    // Lists of a layout that goes or changes hold pointers into it: made
    // again, of what stays.
    connect(viewer, &LayoutViewer::layoutChanged, this, [this](const Layout *released) {
        ListCells(released);
        cellsStale = released != nullptr; // whatever comes next, even at the same address
        cellTree->List(nullptr);
        layerPanel->List(nullptr);
        FillSideColumn(released);
    });
    connect(cellBox, QOverload<int>::of(&QComboBox::activated), viewer, [this](int index) {
        this->viewer->ShowCell(index > 0 && index - 1 < int(listedCells.size()) ? listedCells[size_t(index - 1)] : nullptr);
    });
    connect(viewer, &LayoutViewer::selectionChanged, selectionLabel, [this](const QString &description) {
        selectionLabel->setText(description);
        selectionLabel->setToolTip(description);
        selectionLabel->setVisible(!description.isEmpty());
    });
}

void LayoutViewerPanel::OnViewChanged()
{
    if (viewer->layout != listedLayout || cellsStale)
        ListCells(nullptr);
    const bool colours = viewer->View().layerColours;
    if (coloursButton->isChecked() != colours)
        coloursButton->setChecked(colours);
    if (depthBox->value() != viewer->View().depth)
        depthBox->setValue(viewer->View().depth);
    FillSideColumn();
}

void LayoutViewerPanel::FillSideColumn(const Layout *released)
{
    if (sideColumn->isHidden())
        return;
    const bool going = released && viewer->layout == released;
    const Layout *shownLayout = going ? nullptr : viewer->layout;
    if (cellTree->Listed() != shownLayout)
        cellTree->List(shownLayout);
    // Worked out only when the library on show changes: the pairs take a
    // look at every shape.
    const Library *shown = going ? nullptr : viewer->ShownLibrary();
    if (layerPanel->Listed() != shown)
        layerPanel->List(shown);
}

// The first library's top cells (the cells nothing places), then the cells
// they place, in file order; the first entry draws every top cell. Nothing
// of `released`, which is about to go.
void LayoutViewerPanel::ListCells(const Layout *released)
{
    listedLayout = viewer->layout;
    cellsStale = false;
    const bool going = released && listedLayout == released;
    listedCells.clear();
    while (cellBox->count() > 1)
        cellBox->removeItem(1);
    cellBox->setCurrentIndex(0);
    if (going || !listedLayout || listedLayout->libraries.empty() || !listedLayout->libraries.front())
        return;
    const std::vector<Element *> &elements = listedLayout->libraries.front()->elements;
    for (bool top : {true, false})
        for (const Element *element : elements)
            if (element->isReferenced != top && !IsContextCell(*element)) {
                listedCells.push_back(element);
                cellBox->addItem(QString::fromStdString(element->name) + (top ? QString() : tr(" (placed)")));
            }
    // The top cells of the other libraries, with their library's name.
    for (size_t i = 1; i < listedLayout->libraries.size(); ++i) {
        const Library *library = listedLayout->libraries[i];
        if (!library)
            continue;
        for (const Element *element : library->elements)
            if (!element->isReferenced && !IsContextCell(*element)) {
                listedCells.push_back(element);
                cellBox->addItem(QString::fromStdString(element->name) + QStringLiteral(" (")
                                 + QString::fromStdString(library->name) + QLatin1Char(')'));
            }
    }
}
