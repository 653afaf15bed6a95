/*
 * Builds the tree in stages: List adds a row per library with its top cells, and OnExpanded adds
 * the cells a row places when it is first opened. A cell row keeps a raw pointer to its Element,
 * which opening and clicking read back, so List must be called again, with the new layout or null,
 * before the listed one is destroyed.
 */
#include "CellTree.h"

#include "Layout.h"
#include "LayoutViewer.h"

#include <QTreeWidgetItemIterator>

#include <unordered_set>

namespace {

constexpr int kCellRole = Qt::UserRole + 1;
constexpr int kFilledRole = Qt::UserRole + 2;

// Null for a library row: it never gets kCellRole, and an unset value converts to a null pointer.
const Element *CellOf(const QTreeWidgetItem *item)
{
    return static_cast<const Element *>(item->data(0, kCellRole).value<void *>());
}

bool PlacesCells(const Element &cell)
{
    for (const Geometry *geometry : cell.geometries)
        if (PlacedElement(*geometry))
            return true;
    return false;
}

} // namespace

CellTree::CellTree(LayoutViewer *viewer, QWidget *parent) : QTreeWidget(parent), viewer(viewer)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QTreeWidget::itemExpanded, this, &CellTree::OnExpanded);
    connect(this, &QTreeWidget::itemClicked, this, &CellTree::OnChosen);
}

void CellTree::AddCell(QTreeWidgetItem *parent, const Element *cell)
{
    auto *item = new QTreeWidgetItem(parent, QStringList(QString::fromStdString(cell->name)));
    item->setData(0, kCellRole, QVariant::fromValue(const_cast<void *>(static_cast<const void *>(cell))));
    // The row has no children yet, so the arrow must be forced; without it the user could not open
    // the row and OnExpanded would not fill it.
    if (PlacesCells(*cell))
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void CellTree::List(const Layout *layout)
{
    listed = layout;
    clear();
    if (!layout)
        return;
    for (const Library *library : layout->libraries) {
        if (!library)
            continue;
        auto *root = new QTreeWidgetItem(this, QStringList(QString::fromStdString(library->name)));
        root->setData(0, kFilledRole, true);
        for (const Element *element : library->elements)
            if (!element->isReferenced && !IsContextCell(*element))
                AddCell(root, element);
        // This can emit itemExpanded, but OnExpanded returns at once for a row without a cell.
        root->setExpanded(true);
    }
}

void CellTree::OnExpanded(QTreeWidgetItem *item)
{
    const Element *cell = CellOf(item);
    if (!cell || item->data(0, kFilledRole).toBool())
        return;
    // Marked filled so that folding and opening the row again does not add the same children
    // twice.
    item->setData(0, kFilledRole, true);
    // Each placed cell once, in the order the cell first places it.
    std::unordered_set<const Element *> seen;
    for (const Geometry *geometry : cell->geometries) {
        const Element *placed = PlacedElement(*geometry);
        if (placed && seen.insert(placed).second)
            AddCell(item, placed);
    }
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Null asks the viewer for all top cells; a click on a library row other than the first does
// nothing.
void CellTree::OnChosen(QTreeWidgetItem *item)
{
    const Element *cell = CellOf(item);
    if (cell)
        viewer->ShowCell(cell);
    else if (!item->parent() && indexOfTopLevelItem(item) == 0)
        viewer->ShowCell(nullptr);
}

// A cell placed in several parents can have several rows; the first from the top is returned.
QTreeWidgetItem *CellTree::RowOf(const Element *cell) const
{
    for (QTreeWidgetItemIterator it(const_cast<CellTree *>(this)); *it; ++it)
        if (CellOf(*it) == cell)
            return *it;
    return nullptr;
}
