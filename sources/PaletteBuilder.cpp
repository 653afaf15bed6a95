#include "PaletteBuilder.h"

#include "CategoryButton.h"
#include "CustomListItem.h"

#include <QColor>
#include <QFontMetrics>
#include <QListWidget>
#include <QScrollBar>
#include <QTreeWidget>

PaletteBuilder::PaletteBuilder(QTreeWidget *tree)
    : tree(tree)
    , pixmap(TileWidth, TileHeight)
{
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setIndentation(0);

    painter.begin(&pixmap);
    painter.setPen(QColor(255, 255, 255));
    fontHeight = painter.fontMetrics().height();
}

QTreeWidgetItem *PaletteBuilder::AddCategory(const QString &title)
{
    auto *category = new QTreeWidgetItem;
    tree->addTopLevelItem(category);
    tree->setItemWidget(category, 0, new CategoryButton(title, tree, category));
    return category;
}

void PaletteBuilder::SetUpList(QListWidget *list, int fixedHeight)
{
    if (fixedHeight > 0)
        list->setFixedHeight(fixedHeight);
    list->setFrameShape(QFrame::NoFrame);
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(TileWidth, TileHeight));
    list->setResizeMode(QListView::Adjust);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->verticalScrollBar()->hide();
    // Tiles leave the palette; nothing is dropped back into it.
    list->setAcceptDrops(false);
}

void PaletteBuilder::AddTile(QListWidget *list, const QColor &colour, const QString &text, qint32 itemType,
                             qint32 itemId)
{
    auto *entry = new QListWidgetItem;
    pixmap.fill(colour);
    // Integer halves on purpose: a text wider than the tile is cut on both sides.
    const int x = TileWidth / 2 - painter.fontMetrics().horizontalAdvance(text) / 2;
    painter.drawText(x, fontHeight / 2 + 10, text);
    entry->setIcon(QIcon(pixmap));
    entry->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
    list->addItem(entry);
    // A pixmap that is being painted on is copied deeply, so the holder keeps
    // this tile's image while the next tiles are painted.
    list->setItemWidget(entry, new CustomListItem(pixmap, itemType, itemId));
}

void PaletteBuilder::PlaceList(QTreeWidgetItem *category, QListWidget *list)
{
    auto *holder = new QTreeWidgetItem(category);
    holder->setDisabled(true);
    tree->setItemWidget(holder, 0, list);
}

void PaletteBuilder::Finish()
{
    if (painter.isActive())
        painter.end();
    tree->expandAll();
}
