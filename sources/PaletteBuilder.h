#pragma once

#include <QPainter>
#include <QPixmap>

class QColor;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The steps both palettes are built with. One 100 x 25 pixmap is painted
// for every tile in turn, so each tile keeps a copy of it in the state it
// had when the tile was added. Finish() ends the painting and unfolds every
// category.
class PaletteBuilder {
public:
    static constexpr int TileWidth = 100;
    static constexpr int TileHeight = 25;

    // Sets up `tree` as a palette: no header, no root decoration, no indent.
    explicit PaletteBuilder(QTreeWidget *tree);

    // A top-level item headed by a CategoryButton with `title`.
    QTreeWidgetItem *AddCategory(const QString &title);

    // Settings every tile list shares; a `fixedHeight` of 0 leaves the
    // height free.
    static void SetUpList(QListWidget *list, int fixedHeight);

    // Paints `text` centred on a tile of `colour` and adds the tile, with
    // its CustomListItem holder, to `list`.
    void AddTile(QListWidget *list, const QColor &colour, const QString &text, qint32 itemType, qint32 itemId);

    // Puts `list` into a disabled child of `category`.
    void PlaceList(QTreeWidgetItem *category, QListWidget *list);

    void Finish();

private:
    QTreeWidget *tree;
    QPixmap pixmap;
    QPainter painter;
    int fontHeight;
};
