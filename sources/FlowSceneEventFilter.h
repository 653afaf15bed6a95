#pragma once

// The editing on top of the framework's selection and moving:
// drawing connections from port to port under the five rules, bringing a
// clicked item to the front, and the Delete and F5 keys. Installed as the
// scene's event filter by the flow view, which is its object parent.

#include <QHash>
#include <QObject>
#include <QPointF>

class FlowItem;
class FlowItemConnection;
class FlowScene;
class FlowWidget;
class Logger;
class QGraphicsItem;
class QGraphicsSceneMouseEvent;
class QKeyEvent;

class FlowSceneEventFilter : public QObject {
    Q_OBJECT
public:
    FlowSceneEventFilter(Logger *logger, FlowWidget *view);

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The topmost of the flow's own items (flow item, port or connection)
    // whose shape touches the 3 x 3 square around `position`, or null.
    QGraphicsItem *ItemAt(const QPointF &position) const;

    Logger *logger;                        // not owned
    FlowWidget *view;                      // the object parent
    FlowScene *scene = nullptr;            // the scene filtered
    FlowItemConnection *pendingConnection = nullptr; // the one being drawn
    double zCounter = 0.0;                 // stacking value of the last clicked item
    // Item positions by id at the last left press outside a port, so that a
    // drag of items becomes one undoable move at the release.
    QHash<int, QPointF> pressPositions;

private:
    bool HandleKeyPress(QKeyEvent *event);
    bool HandleMousePress(QGraphicsSceneMouseEvent *event);
    bool HandleMouseRelease(QGraphicsSceneMouseEvent *event);
    bool HandleDoubleClick(QGraphicsSceneMouseEvent *event);
    // Runs the item's settings dialog (Properties) as an undoable edit.
    void EditSettings(FlowItem *item);
    // The message of the first connection rule that joining the pending
    // connection to `hit` breaks, empty when all pass; `isError` tells how
    // to report it.
    QString BrokenConnectionRule(QGraphicsItem *hit, bool *isError) const;
    // Pushes one move for the items that stand elsewhere than at the press.
    void RecordMoves();
};
