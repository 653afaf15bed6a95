#include "LayoutViewerPanel.h"

#include "Layout.h"
#include "LayoutPainter.h"
#include "LayoutViewer.h"

#include <QHBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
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
    viewer->setParent(this);
    column->addWidget(viewer, 1);

    legend = new QListWidget(this);
    legend->setFlow(QListView::LeftToRight);
    legend->setWrapping(true);
    legend->setResizeMode(QListView::Adjust);
    legend->setSelectionMode(QAbstractItemView::NoSelection);
    legend->setFocusPolicy(Qt::NoFocus);
    // Two rows of entries; more scroll.
    legend->setFixedHeight(2 * std::max(legend->fontMetrics().height(), 12) + 14);
    legend->hide();
    column->addWidget(legend);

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
    positionLabel = new QLabel(bar);
    positionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QWidget *widget : {static_cast<QWidget *>(fitButton), static_cast<QWidget *>(zoomInButton),
                            static_cast<QWidget *>(zoomOutButton), static_cast<QWidget *>(coloursButton),
                            static_cast<QWidget *>(cellBox)})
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
    connect(viewer, &LayoutViewer::cursorMoved, positionLabel, &QLabel::setText);
    connect(viewer, &LayoutViewer::viewChanged, this, &LayoutViewerPanel::OnViewChanged);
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
    if (viewer->layout != listedLayout)
        ListCells();
    const bool colours = viewer->View().layerColours;
    if (coloursButton->isChecked() != colours)
        coloursButton->setChecked(colours);
    FillLegend();
    legend->setVisible(colours && legend->count() > 0);
}

// The first library's top cells (the cells nothing places), then the cells
// they place, in file order; the first entry draws every top cell.
void LayoutViewerPanel::ListCells()
{
    listedLayout = viewer->layout;
    listedCells.clear();
    while (cellBox->count() > 1)
        cellBox->removeItem(1);
    cellBox->setCurrentIndex(0);
    if (!listedLayout || listedLayout->libraries.empty() || !listedLayout->libraries.front())
        return;
    const std::vector<Element *> &elements = listedLayout->libraries.front()->elements;
    for (bool top : {true, false})
        for (const Element *element : elements)
            if (element->isReferenced != top && !IsContextCell(*element)) {
                listedCells.push_back(element);
                cellBox->addItem(QString::fromStdString(element->name) + (top ? QString() : tr(" (placed)")));
            }
}

void LayoutViewerPanel::FillLegend()
{
    legend->clear();
    const Layout *layout = viewer->layout;
    if (!viewer->View().layerColours || !layout || layout->libraries.empty() || !layout->libraries.front())
        return;
    const std::vector<Layer> &layers = layout->libraries.front()->layers;
    for (size_t i = 0; i < layers.size(); ++i) {
        QPixmap swatch(12, 12);
        swatch.fill(LayerColour(i));
        QString text = QString::number(layers[i].number);
        if (!layers[i].name.empty())
            text += QLatin1Char(' ') + QString::fromStdString(layers[i].name);
        legend->addItem(new QListWidgetItem(QIcon(swatch), text));
    }
}
