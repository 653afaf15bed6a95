/*
 * Names or renumbers the layers of the layout at the item's input, from a stored table or through
 * a dialog. Execute applies the table when it has entries and asks otherwise. Properties edits the
 * table and passes it to SetTable, which also keeps layoutOwnershipMode in step with it: COPY for
 * a table that renumbers, LINK for the rest.
 */
#include "FlowItem_Map.h"

#include "BasicLogger.h"
#include "Dlg_Map.h"
#include "Dlg_MapTable.h"
#include "FlowItemPort.h"
#include "FlowRun.h"
#include "LayoutReduction.h"
#include "LogText.h"

FlowItem_Map::FlowItem_Map(BasicLogger *logger) : FlowItem(MAP_ITEM, QStringLiteral("MAP"), logger, LINK) {}

bool FlowItem_Map::Drop()
{
    logger->LogMessage(QStringLiteral("'MAP-DROP' was called"));
    return true;
}

bool FlowItem_Map::Execute()
{
    logger->LogMessage(QStringLiteral("'MAP-EXECUTE' was called"));
    if (!table.IsEmpty()) {
        if (!layout) {
            logger->LogError(QStringLiteral("'%1': there is no layout at the input").arg(name));
            return false;
        }
        table.ApplyTo(layout);
        logger->LogMessage(QStringLiteral("'%1' mapped the layers: %2").arg(name, QuotedText(table.Text())));
        return true;
    }
    // Tested after the table branch, so that a stored table still runs unattended, and before the
    // dialog, whose exec would wait for an answer.
    if (flowRunsUnattended) {
        logger->LogError(QStringLiteral("'%1' would ask for the names of the layers, and nobody is there to answer: "
                                        "store a table in the flow (setting 'table')")
                             .arg(name));
        return false;
    }
    Dlg_Map dialog(layout);
    return dialog.exec() == QDialog::Accepted;
}

void FlowItem_Map::SetTable(const LayerMapping &mapping)
{
    // Compared by text, so accepting the dialog without a change keeps the executed state and the
    // layout.
    if (mapping.Text() == table.Text())
        return;
    // What was mapped with the old table is out of date.
    if (state == EXECUTED)
        ResetItem();
    table = mapping;
    const int mode = table.Renumbers() ? COPY : LINK;
    if (mode == layoutOwnershipMode)
        return;
    // A copy is the item's own; a linked layout is the item's above.
    if (layoutOwnershipMode == COPY)
        ReleaseOwnLayout();
    else
        layout = nullptr;
    // Set last: the test above needs the old mode to tell whether `layout` is to be released or
    // only forgotten.
    layoutOwnershipMode = mode;
}

bool FlowItem_Map::OpenResults()
{
    logger->LogMessage(QStringLiteral("'MAP-OPENRESULTS' was called"));
    return true;
}

bool FlowItem_Map::Reset()
{
    logger->LogMessage(QStringLiteral("'MAP-RESET' was called"));
    return true;
}

bool FlowItem_Map::Properties()
{
    logger->LogMessage(QStringLiteral("'MAP-PROPERTIES' was called"));
    const Layout *input = inputPorts.isEmpty() ? nullptr : inputPorts.first()->layout;
    Dlg_MapTable dialog(table, input ? LayerDatatypePairs(*input) : QStringList());
    if (dialog.exec() == QDialog::Accepted)
        SetTable(dialog.mapping);
    return true;
}

QString FlowItem_Map::GetInfoString()
{
    return QStringLiteral("MAP info string");
}

QString FlowItem_Map::GetTypeName()
{
    return QStringLiteral("Edit");
}
