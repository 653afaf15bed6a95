#pragma once

// The executor's canvas-wide commands: Run, Run To and Reset over
// the flow items of a scene. One item's step and the reset cascade are
// FlowItem::ExecuteOrOpenResults and FlowItem::ResetItem.

#include <QList>

class BasicLogger;
class FlowItem;
class QGraphicsScene;

// Runs the flow from its input items (Import and Edit), topmost first, breadth
// first along the connections. Items already executed are not executed
// again, but the items below them are visited. The first failing step logs
// "Flow run aborted." and ends the run.
void RunFlow(QGraphicsScene *scene, BasicLogger *logger);

// Like RunFlow, but executes only the `targets` and the items upstream of
// them. Warns and does nothing when `targets` is empty.
void RunFlowTo(QGraphicsScene *scene, BasicLogger *logger, const QList<FlowItem *> &targets);

// Resets every executed flow item of the scene (with its cascade), in the
// canvas's item order.
void ResetFlow(QGraphicsScene *scene);

// The flow items of the scene in the canvas's item order (topmost first).
QList<FlowItem *> FlowItemsOf(QGraphicsScene *scene);
