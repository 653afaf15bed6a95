/*
 * Shows the layer pairs of a library as rows with check boxes and passes the ticks on to the
 * viewer. The viewer holds the set of hidden pairs: List sets the ticks from it, and ApplyHidden
 * builds the new set from the ticks. A click arrives there through OnItemChanged. While `filling`
 * is set, changes made by the code itself are ignored, so filling the list or changing many rows
 * does not apply half-done states.
 */
#include "LayerPanel.h"

#include "Layout.h"
#include "LayoutPainter.h"
#include "LayoutViewer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

// Each row keeps its pair here as one number, with the layer in the upper 16 bits and the datatype
// in the lower 16.
constexpr int kKeyRole = Qt::UserRole + 1;

// The pair's colour and stipple on black, rimmed, as the drawing fills it.
QPixmap Swatch(size_t index)
{
    const int width = 24, height = 14;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    const QRgb colour = LayerColour(index).rgb();
    const uint8_t *stipple = LayerStipple(index);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool rim = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            // The stipple is 8 rows of 8 bits that repeat, with the lowest bit at the left.
            if (rim || (stipple[y & 7] >> (x & 7)) & 1)
                image.setPixel(x, y, colour);
        }
    return QPixmap::fromImage(image);
}

} // namespace

LayerPanel::LayerPanel(LayoutViewer *viewer, QWidget *parent) : QWidget(parent), viewer(viewer)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    list = new QListWidget(this);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMouseTracking(true);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setIconSize(QSize(24, 14));
    // The cursor leaves the viewport, not the list around it, so eventFilter has to watch the
    // viewport to end the highlight.
    list->viewport()->installEventFilter(this);
    column->addWidget(list, 1);
    auto *row = new QHBoxLayout;
    showAllButton = new QToolButton(this);
    showAllButton->setText(tr("Show all"));
    showAllButton->setAutoRaise(true);
    row->addWidget(showAllButton);
    row->addStretch(1);
    column->addLayout(row);

    connect(list, &QListWidget::itemChanged, this, &LayerPanel::OnItemChanged);
    connect(list, &QListWidget::itemEntered, this, [this](QListWidgetItem *item) {
        // Plain `viewer` would mean the constructor's parameter, which the lambda does not
        // capture.
        this->viewer->SetHighlightLayer(item->data(kKeyRole).toLongLong());
    });
    connect(list, &QListWidget::customContextMenuRequested, this, &LayerPanel::OnContextMenu);
    connect(showAllButton, &QToolButton::clicked, this, &LayerPanel::ShowAll);
}

void LayerPanel::List(const Library *library)
{
    listed = library;
    filling = true;
    list->clear();
    if (library) {
        std::map<int, QString> names;
        for (const Layer &layer : library->layers)
            if (!layer.name.empty())
                names[layer.number] = QString::fromStdString(layer.name);
        const std::vector<uint32_t> pairs = LayerPairsOf(*library);
        const std::vector<uint32_t> &hidden = viewer->View().hiddenLayers;
        for (size_t i = 0; i < pairs.size(); ++i) {
            // The casts to int16_t bring the sign back: a half of 0xffff is -1, not 65535.
            const int layer = static_cast<int16_t>(pairs[i] >> 16), datatype = static_cast<int16_t>(pairs[i] & 0xffff);
            QString text = QStringLiteral("%1/%2").arg(layer).arg(datatype);
            const auto name = names.find(layer);
            if (name != names.end())
                text += QLatin1Char(' ') + name->second;
            auto *item = new QListWidgetItem(QIcon(Swatch(i)), text, list);
            item->setData(kKeyRole, static_cast<qlonglong>(pairs[i]));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // The binary search needs the viewer's hidden pairs in ascending order.
            item->setCheckState(std::binary_search(hidden.begin(), hidden.end(), pairs[i]) ? Qt::Unchecked : Qt::Checked);
        }
    }
    filling = false;
}

void LayerPanel::OnItemChanged(QListWidgetItem *)
{
    if (!filling)
        ApplyHidden();
}

void LayerPanel::ApplyHidden()
{
    // Pairs hidden before, of other libraries, stay hidden.
    std::vector<uint32_t> hidden = viewer->View().hiddenLayers;
    for (int i = 0; i < list->count(); ++i) {
        const uint32_t key = static_cast<uint32_t>(list->item(i)->data(kKeyRole).toLongLong());
        // Each listed pair is taken out first and put back only if unticked, so it cannot end up
        // in the set twice.
        hidden.erase(std::remove(hidden.begin(), hidden.end(), key), hidden.end());
        if (list->item(i)->checkState() != Qt::Checked)
            hidden.push_back(key);
    }
    // Has to be worked out before SetHiddenLayers replaces the set it compares with. It is true
    // for a change that leaves something hidden, so showing everything does not touch the colours.
    const bool hides = hidden != viewer->View().hiddenLayers && !hidden.empty();
    viewer->SetHiddenLayers(hidden);
    if (hides)
        viewer->SetLayerColours(true);
}

void LayerPanel::ShowOnly(int row)
{
    // Without the flag each changed row would send its own half-done set to the viewer; this way
    // ApplyHidden runs once, at the end. A `row` outside the list unticks every row.
    filling = true;
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(i == row ? Qt::Checked : Qt::Unchecked);
    filling = false;
    ApplyHidden();
}

// Only listed pairs are shown again; ApplyHidden keeps hidden pairs that are not in the list.
void LayerPanel::ShowAll()
{
    filling = true;
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Checked);
    filling = false;
    ApplyHidden();
}

void LayerPanel::OnContextMenu(const QPoint &at)
{
    QListWidgetItem *item = list->itemAt(at);
    QMenu menu(this);
    QAction *only = menu.addAction(tr("Show only this"));
    only->setEnabled(item != nullptr);
    QAction *all = menu.addAction(tr("Show all"));
    // A menu closed without a choice answers null, which matches neither action.
    QAction *chosen = menu.exec(list->viewport()->mapToGlobal(at));
    if (chosen == only && item)
        ShowOnly(list->row(item));
    else if (chosen == all)
        ShowAll();
}

bool LayerPanel::eventFilter(QObject *watched, QEvent *event)
{
    // -1 cannot be mistaken for a pair, as the stored keys are unsigned 32-bit values widened to
    // 64 bits. The event is still passed on below.
    if (watched == list->viewport() && event->type() == QEvent::Leave)
        viewer->SetHighlightLayer(-1);
    return QWidget::eventFilter(watched, event);
}
