/*
 * Flattens the item's own copy of the input through the layout library. Execute turns the two
 * settings, depth and layers, into one request, runs it in the background and logs what the layout
 * then holds. Properties changes the settings, which take effect at the next Execute.
 */
#include "FlowItem_Flatten.h"

#include "BasicLogger.h"
#include "Dlg_Flatten.h"
#include "LayerExpression.h"
#include "Layout.h"
#include "LayoutLoader.h"
#include "LayoutReduction.h"
#include "LayoutViewerDisplay.h"
#include "LogText.h"

#include <QElapsedTimer>

FlowItem_Flatten::FlowItem_Flatten(BasicLogger *logger)
    : FlowItem(FLATTEN_ITEM, QStringLiteral("FLATTEN"), logger, COPY)
{
}

bool FlowItem_Flatten::Drop()
{
    logger->LogMessage(QStringLiteral("'FLATTEN-DROP' was called"));
    return true;
}

bool FlowItem_Flatten::Execute()
{
    logger->LogMessage(QStringLiteral("'FLATTEN-EXECUTE' was called"));
    if (!layout)
        return false;
    FlattenRequest request;
    // A layer expression overrides the depth: with depth 2 and layers "3/0" the request still goes
    // to all levels.
    request.depth = layers.isEmpty() ? depth : -1;
    // Declared outside the block because the request only points into this vector, which must live
    // until the flattening has returned.
    QVector<int16_t> pairs;
    if (!layers.isEmpty()) {
        pairs = SelectedLayerDatatypePairs(*layout, LayerExpression::Parse(layers, nullptr));
        // Layers that match nothing are a warning, not a failure, and the copy goes on unchanged.
        // The return matters: a request without pairs is the one made for all layers.
        if (pairs.isEmpty()) {
            logger->LogWarning(QStringLiteral("'%1': the layers '%2' are none of the input's: nothing to flatten")
                                   .arg(name, QuotedText(layers)));
            return true;
        }
        request.pairs = pairs.constData();
        // The vector holds layer and datatype in turn: 3/0 and 5/1 are stored as 3, 0, 5, 1, so
        // four numbers make two pairs.
        request.pairCount = size_t(pairs.size() / 2);
    }
    QString problem;
    QElapsedTimer clock;
    clock.start();
    if (!layoutLoader || !layoutLoader->FlattenInBackground(name, layout, request, &problem)) {
        // A false result with no problem text is taken as a cancelled run, one with text as an
        // error; both fail the item.
        if (problem.isEmpty())
            logger->LogWarning(QStringLiteral("Flattening the layout of '%1' was cancelled").arg(name));
        else
            logger->LogError(QStringLiteral("'%1' could not flatten the layout: %2").arg(name, problem));
        return false;
    }
    // Counted after the flattening and in the first library only, for the log line; the result
    // does not depend on it.
    size_t elements = 0, geometries = 0;
    if (!layout->libraries.empty())
        for (const Element *element : layout->libraries.front()->elements) {
            ++elements;
            geometries += element->geometries.size();
        }
    logger->LogMessage(QStringLiteral("'%1' flattened %2 to %3 cells and %4 geometries in %5 ms.")
                           .arg(name, layers.isEmpty() ? (depth < 0 ? QStringLiteral("all levels")
                                                                    : QStringLiteral("%1 levels").arg(depth))
                                                       : QStringLiteral("the layers %1").arg(layers))
                           .arg(elements)
                           .arg(geometries)
                           .arg(clock.elapsed()));
    return true;
}

bool FlowItem_Flatten::OpenResults()
{
    logger->LogMessage(QStringLiteral("'FLATTEN-OPENRESULTS' was called"));
    if (layout)
        ShowLayoutInViewer(layout);
    return true;
}

bool FlowItem_Flatten::Reset()
{
    logger->LogMessage(QStringLiteral("'FLATTEN-RESET' was called"));
    return true;
}

bool FlowItem_Flatten::Properties()
{
    logger->LogMessage(QStringLiteral("'FLATTEN-PROPERTIES' was called"));
    Dlg_Flatten dialog(depth, layers);
    // The fields change only on acceptance, so cancelling keeps both settings.
    if (dialog.exec() == QDialog::Accepted) {
        depth = dialog.depth;
        layers = dialog.layers;
    }
    return true;
}

QString FlowItem_Flatten::GetInfoString()
{
    return QStringLiteral("Flatten info string");
}

QString FlowItem_Flatten::GetTypeName()
{
    return QStringLiteral("Flatten");
}
