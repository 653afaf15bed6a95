/*
 * Gives the loader's test modules an item with one input port that logs its name when dropped,
 * always fails Execute, and answers true to every other handler.
 */
#include "TestModuleItem.h"

#include "BasicLogger.h"

TestModuleItem::TestModuleItem(const QString &name, BasicLogger *logger) : FlowItem_User(name, logger)
{
    AddInputPort();
}

bool TestModuleItem::Drop()
{
    logger->LogMessage(QStringLiteral("'%1-DROP' was called").arg(name));
    return true;
}

bool TestModuleItem::Execute()
{
    return false;
}

bool TestModuleItem::OpenResults()
{
    return true;
}

bool TestModuleItem::Reset()
{
    return true;
}

bool TestModuleItem::Properties()
{
    return true;
}

QString TestModuleItem::GetInfoString()
{
    return name;
}
