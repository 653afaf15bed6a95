/*
 * Builds the palette of built-in flow items from a table of categories and their tiles. The
 * constructor walks the table once and leaves the widget work to a PaletteBuilder, which gets each
 * category, its list and its tiles in table order.
 */
#include "FlowItemsListWidget.h"

#include "FlowItemTypes.h"
#include "ItemsListWidget.h"
#include "PaletteBuilder.h"

#include <QColor>

namespace {

struct Tile {
    const char *text;
    qint32 itemType;
};

// The height is fixed by hand: when added tiles need another row, it must grow with them.
struct Category {
    const char *title;
    int listHeight; // room for the category's rows of tiles
    QColor colour;
    QVector<Tile> tiles;
};

} // namespace

FlowItemsListWidget::FlowItemsListWidget(QWidget *parent)
    : QTreeWidget(parent)
{
    const QVector<Category> categories = {
        {QT_TR_NOOP("Layout Import/Export"), 66, QColor(255, 0, 0),
         {{QT_TR_NOOP("IMPORT"), IMPORT_ITEM}, {QT_TR_NOOP("EDIT"), EDIT_ITEM}, {QT_TR_NOOP("EXPORT"), EXPORT_ITEM}}},
        {QT_TR_NOOP("Layer operations"), 66, QColor(246, 168, 0),
         {{QT_TR_NOOP("MAP"), MAP_ITEM},
          {QT_TR_NOOP("EXTRACT"), EXTRACT_ITEM},
          {QT_TR_NOOP("BOOLEAN"), BOOLEAN_ITEM},
          {QT_TR_NOOP("SIZE"), SIZE_ITEM}}},
        {QT_TR_NOOP("Layout operations"), 66, QColor(139, 55, 78),
         {{QT_TR_NOOP("HEAL"), HEAL_ITEM}, {QT_TR_NOOP("FLATTEN"), FLATTEN_ITEM}, {QT_TR_NOOP("COMPARE"), COMPARE_ITEM}}},
    };

    // The order of calls matters to whoever adds a category: each list is set up, then filled,
    // then placed, and Finish comes once after the last.
    PaletteBuilder builder(this);
    for (const Category &category : categories) {
        QTreeWidgetItem *categoryItem = builder.AddCategory(tr(category.title));
        auto *list = new ItemsListWidget;
        PaletteBuilder::SetUpList(list, category.listHeight);
        for (const Tile &tile : category.tiles)
            builder.AddTile(list, category.colour, tr(tile.text), tile.itemType, 0);
        builder.PlaceList(categoryItem, list);
    }
    builder.Finish();
}
