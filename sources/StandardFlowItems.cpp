#include "StandardFlowItems.h"

#include "FlowItem_Boolean.h"
#include "FlowItem_Compare.h"
#include "FlowItem_Edit.h"
#include "FlowItem_Export.h"
#include "FlowItem_Extract.h"
#include "FlowItem_Flatten.h"
#include "FlowItem_Heal.h"
#include "FlowItem_Import.h"
#include "FlowItem_Map.h"
#include "FlowItem_Size.h"

#include <QColor>

namespace {

// Gives each item class a plain function of one signature, since a constructor's address cannot be
// stored in the table.
template <class Item> FlowItem *Make(BasicLogger *logger)
{
    return new Item(logger);
}

struct StandardItem {
    int itemType;
    FlowItem *(*create)(BasicLogger *);
    int inputs;
    bool hasOutput;
    QColor headerColor;
    const char *textLine2;
};

const StandardItem StandardItems[] = {
    {IMPORT_ITEM, &Make<FlowItem_Import>, 0, true, QColor(255, 0, 0), nullptr},
    {EDIT_ITEM, &Make<FlowItem_Edit>, 0, true, QColor(255, 0, 0), "KLayout"},
    {EXPORT_ITEM, &Make<FlowItem_Export>, 1, false, QColor(255, 0, 0), nullptr},
    {MAP_ITEM, &Make<FlowItem_Map>, 1, true, QColor(246, 168, 0), nullptr},
    {EXTRACT_ITEM, &Make<FlowItem_Extract>, 1, true, QColor(246, 168, 0), nullptr},
    {HEAL_ITEM, &Make<FlowItem_Heal>, 1, true, QColor(139, 55, 78), nullptr},
    {FLATTEN_ITEM, &Make<FlowItem_Flatten>, 1, true, QColor(139, 55, 78), nullptr},
    {BOOLEAN_ITEM, &Make<FlowItem_Boolean>, 1, true, QColor(246, 168, 0), nullptr},
    {SIZE_ITEM, &Make<FlowItem_Size>, 1, true, QColor(246, 168, 0), nullptr},
    {COMPARE_ITEM, &Make<FlowItem_Compare>, 2, true, QColor(139, 55, 78), nullptr},
};

} // namespace

FlowItem *CreateStandardFlowItem(int itemType, BasicLogger *logger)
{
    for (const StandardItem &entry : StandardItems) {
        if (entry.itemType != itemType)
            continue;
        FlowItem *item = entry.create(logger);
        for (int k = 0; k < entry.inputs; ++k)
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
