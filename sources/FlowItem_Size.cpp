/*
 * Sizes the selected layers of the item's own layout copy in the layout library. Execute resolves
 * the layer expression to layer/datatype pairs, turns the distances into whole database units,
 * forms groups of pairs with one output each, and sends the loader one request per group, in
 * order. Properties changes the settings that the next Execute reads.
 */
#include "FlowItem_Size.h"

#include "BasicLogger.h"
#include "Dlg_Size.h"
#include "LayerExpression.h"
#include "LayerMapping.h"
#include "Layout.h"
#include "LayoutLoader.h"
#include "LayoutReduction.h"
#include "LayoutViewerDisplay.h"
#include "LogText.h"

#include <QElapsedTimer>

#include <cmath>

FlowItem_Size::FlowItem_Size(BasicLogger *logger) : FlowItem(SIZE_ITEM, QStringLiteral("SIZE"), logger, COPY) {}

bool FlowItem_Size::Drop()
{
    logger->LogMessage(QStringLiteral("'SIZE-DROP' was called"));
    return true;
}

bool FlowItem_Size::Execute()
{
    logger->LogMessage(QStringLiteral("'SIZE-EXECUTE' was called"));
    // Having nothing to size is a success, so the flow goes on. The test on the libraries also
    // guards the front() calls below.
    if (settings.layers.isEmpty() || !layout || layout->libraries.empty())
        return true;
    const QVector<int16_t> pairs = SelectedLayerDatatypePairs(*layout, LayerExpression::Parse(settings.layers, nullptr));
    if (pairs.isEmpty()) {
        logger->LogWarning(QStringLiteral("'%1': the layers '%2' are none of the input's: nothing to size")
                               .arg(name, QuotedText(settings.layers)));
        return true;
    }
    // User units are the file's: a database unit is that many of them.
    const double unit = layout->libraries.front()->dbUnitInUserUnits;
    // Written as !(unit > 0) so that a NaN is refused along with zero and negative values, before
    // toDbu divides by it. Distances given in database units do not need the unit.
    if (settings.userUnits && !(unit > 0)) {
        logger->LogError(QStringLiteral("'%1': the layout has no user unit to size by").arg(name));
        return false;
    }
    // With a database unit of 0.001 user units, a distance of 0.25 becomes 250. llround rounds
    // halves away from zero, so 2.5 database units become 3 and -2.5 become -3.
    const auto toDbu = [&](double distance) {
        const double value = settings.userUnits ? distance / unit : distance;
        return std::llround(value);
    };
    const long long dx = toDbu(settings.dx), dy = toDbu(settings.dy);
    // The limit is 536870912 database units either way, so the casts to int32_t in the request
    // below lose nothing.
    if (std::llabs(dx) > (1LL << 29) || std::llabs(dy) > (1LL << 29)) {
        logger->LogError(QStringLiteral("'%1': the distance is too large").arg(name));
        return false;
    }
    // Each pair into itself, or all into the output pair.
    QVector<QVector<int16_t>> groups;
    // Runs parallel to `groups`: outputs[g] is the target of groups[g].
    QVector<QPair<int, int>> outputs;
    int outLayer = 0, outDatatype = -1;
    // With an output layer all pairs go into a single request. An output parsed without a datatype
    // leaves outDatatype at -1, which is stored as 0.
    if (!settings.output.isEmpty() && LayerMapping::ParseLayer(settings.output, &outLayer, &outDatatype, nullptr)) {
        groups.append(pairs);
        outputs.append({outLayer, outDatatype < 0 ? 0 : outDatatype});
    } else {
        // `pairs` is a flat list of layer, datatype, layer, datatype: {5, 0, 7, 2} gives the
        // groups {5, 0} and {7, 2}, each with itself as output.
        for (int k = 0; k + 1 < pairs.size(); k += 2) {
            groups.append({pairs[k], pairs[k + 1]});
            outputs.append({pairs[k], pairs[k + 1]});
        }
    }
    QElapsedTimer clock;
    clock.start();
    for (int g = 0; g < groups.size(); ++g) {
        SizeRequest request;
        // The request only points into the group's data, so `groups` must stay unchanged until the
        // call returns.
        request.pairs = groups[g].constData();
        // Two numbers make one pair: a group of four values counts as 2.
        request.pairCount = size_t(groups[g].size() / 2);
        request.dx = int32_t(dx);
        request.dy = int32_t(dy);
        request.mode = settings.mode;
        request.outLayer = int16_t(outputs[g].first);
        request.outDatatype = int16_t(outputs[g].second);
        request.flat = settings.flat ? 1 : 0;
        HealPairReport report;
        QString problem;
        if (!layoutLoader || !layoutLoader->SizeInBackground(name, layout, request, &report, &problem)) {
            // An empty problem text is logged as a cancellation, a warning only. Either way the
            // step fails and the remaining groups are not sized.
            if (problem.isEmpty())
                logger->LogWarning(QStringLiteral("Sizing the layers of '%1' was cancelled").arg(name));
            else
                logger->LogError(QStringLiteral("'%1' could not size the layers: %2").arg(name, problem));
            return false;
        }
        logger->LogMessage(QStringLiteral("'%1' -> %2/%3: %4 shapes in, %5 polygons out.")
                               .arg(name)
                               .arg(outputs[g].first)
                               .arg(outputs[g].second)
                               .arg(report.shapesIn)
                               .arg(report.polygonsOut));
    }
    // Reports the distances after rounding, as they were applied, and the time for all groups
    // together.
    logger->LogMessage(QStringLiteral("'%1' sized by %2 x %3 database units (mode %4) %5 in %6 ms.")
                           .arg(name)
                           .arg(dx)
                           .arg(dy)
                           .arg(settings.mode)
                           .arg(settings.flat ? QStringLiteral("flat") : QStringLiteral("per cell"))
                           .arg(clock.elapsed()));
    return true;
}

bool FlowItem_Size::OpenResults()
{
    logger->LogMessage(QStringLiteral("'SIZE-OPENRESULTS' was called"));
    if (layout)
        ShowLayoutInViewer(layout);
    return true;
}

bool FlowItem_Size::Reset()
{
    logger->LogMessage(QStringLiteral("'SIZE-RESET' was called"));
    return true;
}

bool FlowItem_Size::Properties()
{
    logger->LogMessage(QStringLiteral("'SIZE-PROPERTIES' was called"));
    Dlg_Size dialog(settings);
    if (dialog.exec() == QDialog::Accepted)
        settings = dialog.settings;
    return true;
}

QString FlowItem_Size::GetInfoString()
{
    return QStringLiteral("Size info string");
}

QString FlowItem_Size::GetTypeName()
{
    return QStringLiteral("Size");
}
