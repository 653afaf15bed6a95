/*
 * Asks which layers to keep and reduces the item's own layout to them. Execute fills
 * settings.layerList, lends settings to the dialog by pointer and, once accepted, passes
 * settings.selectedLayers to the reduction. OpenResults then shows that same layout.
 */
#include "FlowItem_Extract.h"

#include "BasicLogger.h"
#include "Dlg_Extract.h"
#include "FlowItemPort.h"
#include "Layout.h"
#include "LayoutReduction.h"
#include "LayoutViewerDisplay.h"

FlowItem_Extract::FlowItem_Extract(BasicLogger *logger) : FlowItem(EXTRACT_ITEM, QStringLiteral("EXTRACT"), logger, COPY) {}

bool FlowItem_Extract::Drop()
{
    logger->LogMessage(QStringLiteral("'EXTRACT-DROP' was called"));
    return true;
}

bool FlowItem_Extract::Execute()
{
    logger->LogMessage(QStringLiteral("'EXTRACT-EXECUTE' was called"));
    if (inputPorts.isEmpty() || inputPorts.first()->connections.isEmpty()) {
        logger->LogMessage(QStringLiteral("'EXTRACT-EXECUTE': input is not connected!"));
        return false;
    }
    if (!layout) {
        logger->LogMessage(QStringLiteral("'EXTRACT-EXECUTE': input layout is nullptr"));
        return false;
    }

    // Offered afresh each time, all unticked: only now is the input known.
    settings.layerList.clear();
    // Only the first library supplies layers: numbers 1 and 7 there give the entries "1" and "7".
    // Without a first library the list stays empty, and the dialog still opens.
    if (!layout->libraries.empty() && layout->libraries.front()) {
        for (const Layer &layer : layout->libraries.front()->layers)
            settings.layerList.append(LayerListEntry{QString::number(layer.number), false});
    }

    Dlg_Extract dialog(&settings);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Works in place: removed layers are gone from this copy, and Reset does not bring them back.
    ReduceLayoutToLayers(layout, settings.selectedLayers);
    return true;
}

bool FlowItem_Extract::OpenResults()
{
    logger->LogMessage(QStringLiteral("'EXTRACT-OPENRESULTS' was called"));
    if (layout)
        ShowLayoutInViewer(layout);
    return true;
}

bool FlowItem_Extract::Reset()
{
    logger->LogMessage(QStringLiteral("'EXTRACT-RESET' was called"));
    return true;
}

bool FlowItem_Extract::Properties()
{
    logger->LogMessage(QStringLiteral("'EXTRACT-PROPERTIES' was called"));
    return true;
}

QString FlowItem_Extract::GetInfoString()
{
    return QStringLiteral("Extract info string");
}

QString FlowItem_Extract::GetTypeName()
{
    // Deliberately crossed with FlowItem_Edit, which returns "Extract".
    return QStringLiteral("Edit");
}
