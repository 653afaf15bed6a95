/*
 * Logs each operation and returns fixed results, so a flow passes through this item without a step
 * that can fail or change the layout.
 */
#include "FlowItem_Heal.h"

#include "BasicLogger.h"

FlowItem_Heal::FlowItem_Heal(BasicLogger *logger) : FlowItem(HEAL_ITEM, QStringLiteral("HEAL"), logger, COPY) {}

bool FlowItem_Heal::Drop()
{
    logger->LogMessage(QStringLiteral("'HEAL-DROP' was called"));
    return true;
}

bool FlowItem_Heal::Execute()
{
    // The layout is not looked at, so this succeeds even with nothing connected.
    logger->LogMessage(QStringLiteral("'HEAL-EXECUTE' was called"));
    return true;
}

bool FlowItem_Heal::OpenResults()
{
    logger->LogMessage(QStringLiteral("'HEAL-OPENRESULTS' was called"));
    return true;
}

bool FlowItem_Heal::Reset()
{
    logger->LogMessage(QStringLiteral("'HEAL-RESET' was called"));
    return true;
}

bool FlowItem_Heal::Properties()
{
    logger->LogMessage(QStringLiteral("'HEAL-PROPERTIES' was called"));
    return true;
}

QString FlowItem_Heal::GetInfoString()
{
    return QStringLiteral("Heal info string");
}

QString FlowItem_Heal::GetTypeName()
{
    // The same caption as FlowItem_Extract returns, so this text cannot tell the two apart.
    return QStringLiteral("Edit");
}
