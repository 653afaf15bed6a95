#include "FlowItem_Export.h"

#include "BasicLogger.h"

FlowItem_Export::FlowItem_Export(BasicLogger *logger) : FlowItem(EXPORT_ITEM, QStringLiteral("EXPORT"), logger, NONE) {}

bool FlowItem_Export::Drop()
{
    logger->LogMessage(QStringLiteral("'EXPORT-DROP' was called"));
    return true;
}

bool FlowItem_Export::Execute()
{
    logger->LogMessage(QStringLiteral("'EXPORT-EXECUTE' was called"));
    return true;
}

bool FlowItem_Export::OpenResults()
{
    logger->LogMessage(QStringLiteral("'EXPORT-OPENRESULTS' was called"));
    return true;
}

bool FlowItem_Export::Reset()
{
    logger->LogMessage(QStringLiteral("'EXPORT-RESET' was called"));
    return true;
}

bool FlowItem_Export::Properties()
{
    logger->LogMessage(QStringLiteral("'EXPORT-PROPERTIES' was called"));
    return true;
}

QString FlowItem_Export::GetInfoString()
{
    return QStringLiteral("Export info string");
}

QString FlowItem_Export::GetTypeName()
{
    return QStringLiteral("Export");
}
