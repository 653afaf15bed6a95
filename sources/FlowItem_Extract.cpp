/*
 * Reduces the item's own copy of the input to chosen layers. Execute checks the connection and the
 * layout, then takes one of two ways: a stored layer expression goes to KeepStoredChoice, and
 * without one a dialog asks. The two meet in keptLayers, which the dialog can fill for the next
 * runs and Properties can edit or clear. OpenResults shows whatever the copy holds at that moment.
 */
#include "FlowItem_Extract.h"

#include "BasicLogger.h"
#include "Dlg_Extract.h"
#include "Dlg_LayerChoice.h"
#include "FlowItemPort.h"
#include "FlowRun.h"
#include "LayerExpression.h"
#include "LogText.h"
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

    // Comes before the unattended check, so a flow with a stored choice runs with nobody present;
    // only the way through the dialog is refused there.
    if (!keptLayers.isEmpty())
        return KeepStoredChoice();
    if (flowRunsUnattended) {
        logger->LogError(QStringLiteral("'%1' would ask which layers to keep, and nobody is there to answer: store "
                                        "the choice in the flow (setting 'layers', a layer expression)")
                             .arg(name));
        return false;
    }

    // Offered afresh each time, all unticked: only now is the input known.
    settings.layerList.clear();
    // Only the first library is listed, and by layer number alone: this dialog chooses whole
    // layers, whereas a stored expression can also name datatypes.
    if (!layout->libraries.empty() && layout->libraries.front()) {
        for (const Layer &layer : layout->libraries.front()->layers)
            settings.layerList.append(LayerListEntry{QString::number(layer.number), false});
    }

    // The settings outlive the run, so a tick from an earlier run would otherwise still be set.
    settings.keepChoice = false;
    Dlg_Extract dialog(&settings);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Reached only after the dialog was accepted, so cancelling leaves the copy whole.
    ReduceLayoutToLayers(layout, settings.selectedLayers);
    if (settings.keepChoice) {
        // Stored as expression text, the form KeepStoredChoice parses; from now on Execute no
        // longer asks.
        keptLayers = LayerExpression::OfLayers(settings.selectedLayers).Text();
        logger->LogMessage(QStringLiteral("'%1' keeps the layers %2 in the next runs.").arg(name, keptLayers));
    }
    return true;
}

bool FlowItem_Extract::KeepStoredChoice()
{
    QString problem;
    const LayerExpression kept = LayerExpression::Parse(keptLayers, &problem);
    const QStringList offered = LayerDatatypePairs(*layout);
    bool keepsAny = false;
    // Each pair is text such as "3/0": the slash is at index 1, so the part before it gives layer
    // 3 and the part after it datatype 0.
    for (const QString &pair : offered) {
        const int slash = pair.indexOf(QLatin1Char('/'));
        keepsAny = keepsAny || kept.Selects(pair.left(slash).toInt(), pair.mid(slash + 1).toInt());
    }
    // Checked before anything is removed: a choice that fits none of the input's layers fails the
    // run with the copy intact, instead of handing on an emptied layout.
    if (!keepsAny) {
        logger->LogError(QStringLiteral("'%1': the stored choice '%2' keeps none of the input's layers (%3)")
                             .arg(name, QuotedText(keptLayers), QuotedText(offered.join(QLatin1Char(',')))));
        return false;
    }
    ReduceLayoutToSelection(layout, kept);
    logger->LogMessage(QStringLiteral("'%1' kept the layers %2.").arg(name, kept.Text()));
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
    // Without a layout at the port the dialog gets an empty list of pairs, but the expression can
    // still be edited.
    const Layout *input = inputPorts.isEmpty() ? nullptr : inputPorts.first()->layout;
    Dlg_LayerChoice dialog(keptLayers, input ? LayerDatatypePairs(*input) : QStringList());
    // Accepting an empty expression brings back the question at each run.
    if (dialog.exec() == QDialog::Accepted)
        keptLayers = dialog.expression;
    return true;
}

QString FlowItem_Extract::GetInfoString()
{
    return QStringLiteral("Extract info string");
}

QString FlowItem_Extract::GetTypeName()
{
    return QStringLiteral("Edit");
}
