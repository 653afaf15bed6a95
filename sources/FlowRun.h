#pragma once

// The executor's canvas-wide commands: Run, Run To and Reset over
// the flow items of a scene. One item's step and the reset cascade are
// FlowItem::ExecuteOrOpenResults and FlowItem::ResetItem.

#include <QList>

#include <functional>

class BasicLogger;
class FlowItem;
class QGraphicsScene;

// Runs the flow from its input items (Import and Edit), topmost first, breadth
// first along the connections. Items already executed are not executed
// again, but the items below them are visited. The first failing step logs
// "Flow run aborted." and ends the run.
void RunFlow(QGraphicsScene *scene, BasicLogger *logger);

// What a caller without a window (the runner) follows of a run: each item
// executed, and whether to stop before the next one.
struct FlowRunObserver {
    std::function<bool()> stopRequested;              // asked before each item
    std::function<void(FlowItem *item)> beforeItem;   // before its execution
    std::function<void(FlowItem *item, bool executed)> afterItem;
};

// How a run ended.
struct FlowRunOutcome {
    bool completed = false;      // the run reached its end
    FlowItem *failed = nullptr;  // the item whose step failed, if any
    bool stopped = false;        // stopped at the observer's request
};

// RunFlow, followed by `observer`.
FlowRunOutcome RunFlowObserved(QGraphicsScene *scene, BasicLogger *logger, const FlowRunObserver &observer);

// Set by the runner: there is nobody to answer a dialog, so an item that
// would ask (Extract or Map without stored settings) fails instead, naming
// the setting to store.
extern bool flowRunsUnattended;

// Like RunFlow, but executes only the `targets` and the items upstream of
// them. Warns and does nothing when `targets` is empty.
void RunFlowTo(QGraphicsScene *scene, BasicLogger *logger, const QList<FlowItem *> &targets);

// Resets every executed flow item of the scene (with its cascade), in the
// canvas's item order.
void ResetFlow(QGraphicsScene *scene);

// The flow items of the scene in the canvas's item order (topmost first).
QList<FlowItem *> FlowItemsOf(QGraphicsScene *scene);
