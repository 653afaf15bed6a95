/*
 * Applies layer-combining rules to the item's layout and lets the user edit the rules and view the
 * result. Execute() parses the rule text in `settings` and passes the rules one at a time to the
 * layout loader, which changes `layout` itself. Properties() edits `settings` but starts no run,
 * so new rules take effect at the next Execute().
 */
#include "FlowItem_Boolean.h"

#include "BasicLogger.h"
#include "BooleanRules.h"
#include "Dlg_Boolean.h"
#include "Layout.h"
#include "LayoutLoader.h"
#include "LayoutReduction.h"
#include "LayoutViewerDisplay.h"

#include <QElapsedTimer>

FlowItem_Boolean::FlowItem_Boolean(BasicLogger *logger)
    : FlowItem(BOOLEAN_ITEM, QStringLiteral("BOOLEAN"), logger, COPY)
{
}

bool FlowItem_Boolean::Drop()
{
    logger->LogMessage(QStringLiteral("'BOOLEAN-DROP' was called"));
    return true;
}

bool FlowItem_Boolean::Execute()
{
    logger->LogMessage(QStringLiteral("'BOOLEAN-EXECUTE' was called"));
    const BooleanRules rules = BooleanRules::Parse(settings.rules, nullptr);
    // Nothing to combine counts as success: the run ends before any background work starts.
    if (rules.IsEmpty() || !layout)
        return true;
    QElapsedTimer clock;
    clock.start();
    // One rule at a time, so that each reads the layers the rules before it made.
    for (const BooleanRules::Rule &rule : rules.Rules()) {
        // Looked up again for each rule, since an earlier rule may have changed which layers
        // exist. Layer and datatype alternate in the vector, so 6 numbers are 3 pairs.
        const QVector<int16_t> a = SelectedLayerDatatypePairs(*layout, rule.a);
        const QVector<int16_t> b = SelectedLayerDatatypePairs(*layout, rule.b);
        BooleanRule raw;
        raw.aPairs = a.constData(), raw.aCount = size_t(a.size() / 2);
        raw.bPairs = b.constData(), raw.bCount = size_t(b.size() / 2);
        raw.operation = int32_t(rule.operation);
        raw.outLayer = int16_t(rule.outLayer);
        raw.outDatatype = int16_t(rule.outDatatype);
        BooleanRequest request;
        // The request holds only pointers: to `raw`, which in turn points into `a` and `b`. All
        // three must stay alive until the background call returns.
        request.rules = &raw;
        request.ruleCount = 1;
        request.flat = settings.flat ? 1 : 0;
        request.replace = settings.replace ? 1 : 0;
        HealPairReport report;
        QString problem;
        if (!layoutLoader || !layoutLoader->BooleanInBackground(name, layout, request, &report, &problem)) {
            // A failure without a problem text is taken as a cancel and gets a warning instead of
            // an error.
            if (problem.isEmpty())
                logger->LogWarning(QStringLiteral("Combining the layers of '%1' was cancelled").arg(name));
            else
                logger->LogError(QStringLiteral("'%1' could not combine the layers: %2").arg(name, problem));
            // Later rules are not tried, and what earlier rules did to `layout` is not undone
            // here.
            return false;
        }
        logger->LogMessage(QStringLiteral("'%1' %2: %3 shapes in, %4 polygons out.")
                               .arg(name, BooleanRules::RuleText(rule))
                               .arg(report.shapesIn)
                               .arg(report.polygonsOut));
    }
    logger->LogMessage(QStringLiteral("'%1' applied %2 rules %3 in %4 ms.")
                           .arg(name)
                           .arg(rules.Rules().size())
                           .arg(settings.flat ? QStringLiteral("flat") : QStringLiteral("per cell"))
                           .arg(clock.elapsed()));
    return true;
}

bool FlowItem_Boolean::OpenResults()
{
    logger->LogMessage(QStringLiteral("'BOOLEAN-OPENRESULTS' was called"));
    if (layout)
        ShowLayoutInViewer(layout);
    return true;
}

bool FlowItem_Boolean::Reset()
{
    logger->LogMessage(QStringLiteral("'BOOLEAN-RESET' was called"));
    return true;
}

bool FlowItem_Boolean::Properties()
{
    logger->LogMessage(QStringLiteral("'BOOLEAN-PROPERTIES' was called"));
    Dlg_Boolean dialog(settings);
    // Leaving the dialog any other way keeps the old settings.
    if (dialog.exec() == QDialog::Accepted)
        settings = dialog.settings;
    return true;
}

QString FlowItem_Boolean::GetInfoString()
{
    return QStringLiteral("Boolean info string");
}

QString FlowItem_Boolean::GetTypeName()
{
    return QStringLiteral("Boolean");
}
