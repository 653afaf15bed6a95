#include "UserFlowItemsListWidget.h"

#include "FlowItemDragRecord.h"
#include "FlowItemTypes.h"
#include "PaletteBuilder.h"
#include "ItemsListWidget.h"

#include <QColor>

UserFlowItemsListWidget::UserFlowItemsListWidget(QWidget *parent, const UserModuleList *modules)
    : QTreeWidget(parent)
{
    PaletteBuilder builder(this);
    QTreeWidgetItem *category = builder.AddCategory(tr("User Items"));
    auto *list = new ItemsListWidget;
    PaletteBuilder::SetUpList(list, 0);
    if (modules) {
        // Every module gets a tile, even past the ids the flow view accepts:
        // the view, not the palette, refuses those on drop.
        for (int position = 0; position < modules->size(); ++position) {
            const UserModule *module = modules->at(position);
            builder.AddTile(list, QColor(38, 38, 38), module ? module->caption : QString(), USER_DEFINED_ITEM,
                            FirstUserItemId + position);
        }
    }
    builder.PlaceList(category, list);
    builder.Finish();
}
