/*
 * Logs a text summary of whatever layout arrives at a flow item's single input. The constructor
 * adds that input port, and Execute checks first the connection and then the layouts before it
 * passes the item's own layout to SummarizeLayout. The remaining handlers log their call and
 * report success.
 */
#include "FlowItem_Test.h"

#include "BasicLogger.h"
#include "FlowItemConnection.h"
#include "FlowItemPort.h"
#include "Layout.h"
#include "LayoutSummary.h"

// The extern declaration in the header gives this const external linkage, so the module's exports
// can use it too.
const QString DumpCaption = QStringLiteral("DUMP");

FlowItem_Test::FlowItem_Test(BasicLogger *logger) : FlowItem_User(DumpCaption, logger)
{
    AddInputPort();
}

bool FlowItem_Test::Drop()
{
    logger->LogMessage(QStringLiteral("'%1-DROP' was called").arg(DumpCaption));
    return true;
}

bool FlowItem_Test::Execute()
{
    logger->LogMessage(QStringLiteral("'%1-EXECUTE' was called").arg(DumpCaption));
    FlowItemPort *input = inputPorts.isEmpty() ? nullptr : inputPorts.first();
    // The order matters: each test guards the pointer or list that the next one uses.
    if (!input || input->connections.isEmpty() || !input->connections.first()->sourcePort) {
        logger->LogError(QStringLiteral("Flow item is not connected!"));
        return false;
    }
    // The linking step has made the input's layout the item's own; without
    // one there is nothing to read.
    if (!input->layout || !layout) {
        logger->LogError(QStringLiteral("Can't access read layout data."));
        return false;
    }
    // The summary arrives as std::string lines, which the lambda converts for the logger.
    SummarizeLayout(*layout, [this](const std::string &line) { logger->LogMessage(QString::fromStdString(line)); });
    // A sink has no result to show or hand on.
    return false;
}

bool FlowItem_Test::OpenResults()
{
    logger->LogMessage(QStringLiteral("'%1-OPENRESULTS' was called").arg(DumpCaption));
    return true;
}

bool FlowItem_Test::Reset()
{
    logger->LogMessage(QStringLiteral("'%1-RESET' was called").arg(DumpCaption));
    return true;
}

bool FlowItem_Test::Properties()
{
    logger->LogMessage(QStringLiteral("'%1-PROPERTIES' was called").arg(DumpCaption));
    return true;
}

QString FlowItem_Test::GetInfoString()
{
    return QStringLiteral("%1 module info string").arg(DumpCaption);
}
