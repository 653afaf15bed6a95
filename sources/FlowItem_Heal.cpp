/*
 * Merges and repairs the shapes of chosen layers in the item's own copy of the input, through the
 * layout library. Execute resolves the layer expression to the pairs the layout really has, fills
 * a request from the settings, runs it in the background and logs one line per pair and a total.
 * Properties replaces the settings as a whole, for the next Execute.
 */
#include "FlowItem_Heal.h"

#include "BasicLogger.h"
#include "Dlg_Heal.h"
#include "LayerExpression.h"
#include "Layout.h"
#include "LayoutLoader.h"
#include "LayoutReduction.h"
#include "LogText.h"

#include <QElapsedTimer>

FlowItem_Heal::FlowItem_Heal(BasicLogger *logger) : FlowItem(HEAL_ITEM, QStringLiteral("HEAL"), logger, COPY) {}

bool FlowItem_Heal::Drop()
{
    logger->LogMessage(QStringLiteral("'HEAL-DROP' was called"));
    return true;
}

bool FlowItem_Heal::Execute()
{
    logger->LogMessage(QStringLiteral("'HEAL-EXECUTE' was called"));
    if (settings.layers.isEmpty() || !layout)
        return true;
    // Must stay alive and unchanged until the healing has returned: the request keeps a pointer
    // into it, and the log lines below read it again.
    const QVector<int16_t> pairs = SelectedLayerDatatypePairs(*layout, LayerExpression::Parse(settings.layers, nullptr));
    // An expression that matches nothing only warns, and the copy goes on unhealed.
    if (pairs.isEmpty()) {
        logger->LogWarning(QStringLiteral("'%1': the layers '%2' are none of the input's: nothing to heal")
                               .arg(name, QuotedText(settings.layers)));
        return true;
    }
    HealRequest request;
    request.pairs = pairs.constData();
    // Two numbers per pair, layer then datatype: 3/0 and 5/1 give four numbers and a count of 2.
    request.pairCount = size_t(pairs.size() / 2);
    request.flat = settings.flat ? 1 : 0;
    request.merge = settings.merge ? 1 : 0;
    request.repair = settings.repair ? 1 : 0;
    request.snapGrid = settings.snapGrid;
    request.maxPoints = settings.maxPoints;
    // One report per pair, sized beforehand because the call gets only a bare pointer to fill.
    std::vector<HealPairReport> reports(request.pairCount);
    QString problem;
    QElapsedTimer clock;
    clock.start();
    if (!layoutLoader || !layoutLoader->HealInBackground(name, layout, request, reports.data(), &problem)) {
        // No problem text means the run was cancelled, text means an error; either way the item
        // fails.
        if (problem.isEmpty())
            logger->LogWarning(QStringLiteral("Healing the layout of '%1' was cancelled").arg(name));
        else
            logger->LogError(QStringLiteral("'%1' could not heal the layout: %2").arg(name, problem));
        return false;
    }
    // Report i belongs to the numbers at 2i and 2i+1: for i = 1 the layer is pairs[2] and the
    // datatype pairs[3].
    for (size_t i = 0; i < reports.size(); ++i)
        logger->LogMessage(QStringLiteral("'%1' %2/%3: %4 shapes in, %5 polygons out.")
                               .arg(name)
                               .arg(pairs[int(2 * i)])
                               .arg(pairs[int(2 * i + 1)])
                               .arg(reports[i].shapesIn)
                               .arg(reports[i].polygonsOut));
    // The count is of layer/datatype pairs, so 3/0 and 3/1 count as two.
    logger->LogMessage(QStringLiteral("'%1' healed %2 layers %3 in %4 ms.")
                           .arg(name)
                           .arg(reports.size())
                           .arg(settings.flat ? QStringLiteral("flat") : QStringLiteral("per cell"))
                           .arg(clock.elapsed()));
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
    Dlg_Heal dialog(settings);
    // The dialog's settings are taken over only on acceptance, so cancelling leaves the old ones
    // whole.
    if (dialog.exec() == QDialog::Accepted)
        settings = dialog.settings;
    return true;
}

QString FlowItem_Heal::GetInfoString()
{
    return QStringLiteral("Heal info string");
}

QString FlowItem_Heal::GetTypeName()
{
    return QStringLiteral("Edit");
}
