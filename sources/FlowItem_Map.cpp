/*
 * Runs a modal dialog on the item's layout when the item is executed. Dropping, opening results,
 * resetting and showing properties only log the call and report success, and the two text getters
 * return fixed strings.
 */
#include "FlowItem_Map.h"

#include "BasicLogger.h"
#include "Dlg_Map.h"

FlowItem_Map::FlowItem_Map(BasicLogger *logger) : FlowItem(MAP_ITEM, QStringLiteral("MAP"), logger, LINK) {}

bool FlowItem_Map::Drop()
{
    logger->LogMessage(QStringLiteral("'MAP-DROP' was called"));
    return true;
}

bool FlowItem_Map::Execute()
{
    logger->LogMessage(QStringLiteral("'MAP-EXECUTE' was called"));
    Dlg_Map dialog(layout);
    // exec() blocks until the dialog closes; any result but Accepted counts as a failed step.
    return dialog.exec() == QDialog::Accepted;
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
