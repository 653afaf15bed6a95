#include "StandardFlowItems.h"

#include "FlowItem_Edit.h"
#include "FlowItem_Export.h"
#include "FlowItem_Extract.h"
#include "FlowItem_Flatten.h"
#include "FlowItem_Heal.h"
#include "FlowItem_Import.h"
#include "FlowItem_Map.h"

#include <QColor>

namespace {

template <class Item> FlowItem *Make(BasicLogger *logger)
{
    return new Item(logger);
}

struct StandardItem {
    int itemType;
    FlowItem *(*create)(BasicLogger *);
    bool hasInput;
    bool hasOutput;
    QColor headerColor;
    const char *textLine2;
};

const StandardItem StandardItems[] = {
    {IMPORT_ITEM, &Make<FlowItem_Import>, false, true, QColor(255, 0, 0), nullptr},
    {EDIT_ITEM, &Make<FlowItem_Edit>, false, true, QColor(255, 0, 0), "KLayout"},
    {EXPORT_ITEM, &Make<FlowItem_Export>, true, false, QColor(255, 0, 0), nullptr},
    {MAP_ITEM, &Make<FlowItem_Map>, true, true, QColor(246, 168, 0), nullptr},
    {EXTRACT_ITEM, &Make<FlowItem_Extract>, true, true, QColor(246, 168, 0), nullptr},
    {HEAL_ITEM, &Make<FlowItem_Heal>, true, true, QColor(139, 55, 78), nullptr},
    {FLATTEN_ITEM, &Make<FlowItem_Flatten>, true, true, QColor(139, 55, 78), nullptr},
};

} // namespace

FlowItem *CreateStandardFlowItem(int itemType, BasicLogger *logger)
{
    for (const StandardItem &entry : StandardItems) {
        if (entry.itemType != itemType)
            continue;
        FlowItem *item = entry.create(logger);
        if (entry.hasInput)
            item->AddInputPort();
        if (entry.hasOutput)
            item->AddOutputPort();
        item->headerColor = entry.headerColor;
        if (entry.textLine2)
            item->textLine2 = QLatin1String(entry.textLine2);
        return item;
    }
    return nullptr;
}
