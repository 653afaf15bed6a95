/*
 * Runs and resets the flow items of a scene. The public run functions all end in Run, which works
 * through a queue: it starts with the Import and Edit items, executes what is not yet executed,
 * and queues the items connected below. RunFlowTo first collects the targets and everything
 * upstream of them, and confines Run to that set. Item states carry over between runs, so a later
 * run does only the work that is left.
 */
#include "FlowRun.h"

#include "BasicLogger.h"
#include "FlowItem.h"
#include "FlowItemConnection.h"
#include "FlowItemPort.h"
#include "FlowItem_Export.h"
#include "FlowItem_Import.h"
#include "LayoutRenderHold.h"

#include <QGraphicsScene>
#include <QQueue>
#include <QSet>

bool flowRunsUnattended = false;

namespace {

// With `only` set, items outside it are neither executed nor queued.
FlowRunOutcome Run(QGraphicsScene *scene, BasicLogger *logger, const QSet<FlowItem *> *only,
                   const FlowRunObserver *observer = nullptr)
{
    // A run sets one of the three fields at its end; a run that finds no input items leaves all of
    // them at their defaults.
    FlowRunOutcome outcome;
    // Items change and replace layouts all through the run.
    const LayoutRenderHold hold;
    QQueue<FlowItem *> queue;
    for (FlowItem *item : FlowItemsOf(scene))
        if ((item->itemType == IMPORT_ITEM || item->itemType == EDIT_ITEM) && (!only || only->contains(item)))
            queue.enqueue(item);
    if (queue.isEmpty()) {
        logger->LogWarning(QStringLiteral("No input flow items found. Can't run this flow."));
        return outcome;
    }
    // An Export without an output file only logs that it was called; the
    // end of the run says that nothing was written, so the user is not left
    // looking for a file.
    QList<FlowItem *> unwritten;
    // Called when the run completes and when it fails, but not when the observer stops it.
    const auto warnUnwritten = [&] {
        for (FlowItem *item : unwritten)
            logger->LogWarning(
                flowRunsUnattended
                    ? QStringLiteral("'%1' wrote nothing: it has no output file. Store one in the flow (setting "
                                     "'outputFile').")
                          .arg(item->name)
                    : QStringLiteral("'%1' wrote nothing: it has no output file. Choose one with its "
                                     "settings (gear) button.")
                          .arg(item->name));
    };
    // An item that can be reached along two paths is queued twice. If the first visit left it
    // executed, the second only queues the items below it again.
    while (!queue.isEmpty()) {
        FlowItem *item = queue.head();
        // A run uses what the files hold now: an Import whose file changed
        // since it read it reads it again, and what is below it runs again.
        auto *import = item->state == EXECUTED ? dynamic_cast<FlowItem_Import *>(item) : nullptr;
        // ResetItem takes the item out of the EXECUTED state, so `reached` below becomes true and
        // the file is read in this same run.
        if (import && import->FileChangedSinceRead()) {
            logger->LogMessage(QStringLiteral("'%1' changed since it was read: reading it again.")
                                   .arg(import->layoutFilePath));
            import->ResetItem();
        }
        // Taken after the possible reset and before the execution, since both change the state.
        // Observer calls and the export check apply only to items that this run steps.
        const bool reached = item->state != EXECUTED;
        if (reached && observer && observer->stopRequested && observer->stopRequested()) {
            outcome.stopped = true;
            return outcome;
        }
        if (reached && observer && observer->beforeItem)
            observer->beforeItem(item);
        // An item already executed counts as a success without being stepped, and the walk goes on
        // below it.
        const bool executed = !reached || item->ExecuteOrOpenResults();
        if (reached && observer && observer->afterItem)
            observer->afterItem(item, executed);
        // afterItem has been called by now, so an observer also hears of the step that failed.
        if (!executed) {
            warnUnwritten();
            logger->LogError(QStringLiteral("Flow run aborted."));
            outcome.failed = item;
            return outcome;
        }
        const auto *exportItem = reached ? dynamic_cast<FlowItem_Export *>(item) : nullptr;
        if (exportItem && exportItem->outputFileName().isEmpty() && !unwritten.contains(item))
            unwritten.append(item);
        // Only the first output port is followed; a connection without a destination port is
        // passed over.
        if (!item->outputPorts.isEmpty()) {
            for (FlowItemConnection *connection : item->outputPorts.first()->connections) {
                FlowItem *below = connection->destPort ? connection->destPort->ownerItem : nullptr;
                if (below && (!only || only->contains(below)))
                    queue.enqueue(below);
            }
        }
        item->update();
        queue.dequeue();
    }
    warnUnwritten();
    outcome.completed = true;
    return outcome;
}

// Walks up the input ports depth first. `found` is both the result and the record of visits: where
// A feeds B and C, and both feed D, starting from D enters A once, and a loop of connections would
// end as well.
void CollectUpstream(FlowItem *item, QSet<FlowItem *> *found)
{
    if (found->contains(item))
        return;
    found->insert(item);
    for (FlowItemPort *port : item->inputPorts)
        for (FlowItemConnection *connection : port->connections)
            if (connection->sourcePort && connection->sourcePort->ownerItem)
                CollectUpstream(connection->sourcePort->ownerItem, found);
}

} // namespace

QList<FlowItem *> FlowItemsOf(QGraphicsScene *scene)
{
    QList<FlowItem *> items;
    for (QGraphicsItem *graphicsItem : scene->items(Qt::DescendingOrder))
        if (graphicsItem->type() == FlowItemGraphicsType)
            items.append(static_cast<FlowItem *>(graphicsItem));
    return items;
}

void RunFlow(QGraphicsScene *scene, BasicLogger *logger)
{
    Run(scene, logger, nullptr);
}

FlowRunOutcome RunFlowObserved(QGraphicsScene *scene, BasicLogger *logger, const FlowRunObserver &observer)
{
    return Run(scene, logger, nullptr, &observer);
}

void RunFlowTo(QGraphicsScene *scene, BasicLogger *logger, const QList<FlowItem *> &targets)
{
    if (targets.isEmpty()) {
        logger->LogWarning(QStringLiteral("No flow item is selected. Select the item to run the flow to."));
        return;
    }
    // The targets share one set, so common upstream items are collected once. If the set holds no
    // Import or Edit item, Run warns and does nothing.
    QSet<FlowItem *> upstream;
    for (FlowItem *target : targets)
        CollectUpstream(target, &upstream);
    Run(scene, logger, &upstream);
}

void ResetFlow(QGraphicsScene *scene)
{
    // Resetting releases layouts, so the viewer is held back until the whole loop is done.
    const LayoutRenderHold hold;
    for (FlowItem *item : FlowItemsOf(scene)) {
        // An earlier item's cascade may have reset this one already.
        if (item->state == EXECUTED)
            item->ResetItem();
        item->update();
    }
}
