/*
 * Turns the scene's raw key and mouse events into edits of the flow. A left press on a port
 * creates pendingConnection, mouse moves drag its free end, and a left release either joins it to
 * a second port or deletes it. Item drags are left to the framework: the press notes positions in
 * pressPositions, and the release compares them and pushes one undo command. A handler returns
 * true to keep an event from the scene and false to let the scene act on it too. The scene pointer
 * has to be set before events arrive.
 */
#include "FlowSceneEventFilter.h"

#include "FlowCommands.h"
#include "FlowDocument.h"
#include "FlowItem.h"
#include "FlowItemConnection.h"
#include "FlowItemPort.h"
#include "FlowScene.h"
#include "FlowWidget.h"
#include "Logger.h"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QUndoStack>

namespace {
const QString OnlyPortsMessage = QStringLiteral("You can connect only ports.");
const QString InputTakenMessage = QStringLiteral("You can't join to the input port more than one connection.");
const QString SameItemMessage = QStringLiteral("You can't connect input and output of the same item.");
const QString SameDirectionMessage = QStringLiteral("You can't connect two ports of the same direction.");
const QString AlreadyConnectedMessage = QStringLiteral("These ports are already connected.");

// The type tag is compared before the static_cast, so null or an item of another kind gives null,
// and callers use the result as the test for a port.
FlowItemPort *AsPort(QGraphicsItem *item)
{
    return item && item->type() == FlowItemPortGraphicsType ? static_cast<FlowItemPort *>(item) : nullptr;
}

// An input holds at most one connection, an output any number. The rule is tested at both ends of
// a drawing: at the press and at the release.
bool IsTakenInput(const FlowItemPort *port)
{
    return port->direction == INPUT && !port->connections.isEmpty();
}
} // namespace

FlowSceneEventFilter::FlowSceneEventFilter(Logger *logger, FlowWidget *view)
    : QObject(view), logger(logger), view(view)
{
}

bool FlowSceneEventFilter::eventFilter(QObject *, QEvent *event)
{
    // A connection being drawn dies with its start port when that port's
    // item is deleted mid-drag (Delete key, context menu); forget it then.
    if (pendingConnection && !scene->items().contains(pendingConnection))
        pendingConnection = nullptr;
    switch (event->type()) {
    case QEvent::KeyPress:
        return HandleKeyPress(static_cast<QKeyEvent *>(event));
    case QEvent::GraphicsSceneMouseMove:
        // With nothing being drawn the move must reach the scene, which drags the selected items
        // with it.
        if (!pendingConnection)
            return false;
        pendingConnection->endPoint = static_cast<QGraphicsSceneMouseEvent *>(event)->scenePos();
        pendingConnection->UpdatePath();
        return true;
    case QEvent::GraphicsSceneMousePress:
        return HandleMousePress(static_cast<QGraphicsSceneMouseEvent *>(event));
    case QEvent::GraphicsSceneMouseRelease:
        return HandleMouseRelease(static_cast<QGraphicsSceneMouseEvent *>(event));
    case QEvent::GraphicsSceneMouseDoubleClick:
        return HandleDoubleClick(static_cast<QGraphicsSceneMouseEvent *>(event));
    default:
        return false;
    }
}

QGraphicsItem *FlowSceneEventFilter::ItemAt(const QPointF &position) const
{
    // The square reaches one unit left and up but two right and down: position (10, 20) covers x 9
    // to 12 and y 19 to 22.
    const QRectF square(position.x() - 1, position.y() - 1, 3, 3);
    // Descending order puts the topmost item first, so the first match is the answer. Items of the
    // framework's built-in types have tags below UserType and are passed over.
    for (QGraphicsItem *item : scene->items(square, Qt::IntersectsItemShape, Qt::DescendingOrder))
        if (item->type() > QGraphicsItem::UserType)
            return item;
    return nullptr;
}

bool FlowSceneEventFilter::HandleKeyPress(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete) {
        scene->DeleteSelectedItems();
    } else if (event->key() == Qt::Key_F5) {
        // A run is started only by the main window's Run command.
        logger->LogMessage(QStringLiteral("Running flow"));
    }
    // Key presses without an action here are consumed as well, so a focused item in the scene gets
    // none.
    return true;
}

bool FlowSceneEventFilter::HandleMousePress(QGraphicsSceneMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    QGraphicsItem *hit = ItemAt(event->scenePos());
    if (FlowItemPort *port = AsPort(hit)) {
        if (IsTakenInput(port)) {
            logger->LogError(InputTakenMessage);
            return true;
        }
        // A pending connection left by a release of another button is
        // replaced, never leaked.
        delete pendingConnection;
        // Keeps the view from starting a rubber band under the line being drawn;
        // HandleMouseRelease switches it back on.
        view->setDragMode(QGraphicsView::NoDrag);
        pendingConnection = new FlowItemConnection;
        scene->addItem(pendingConnection);
        // Provisional: sourcePort is wherever the drawing began, even an input. HandleMouseRelease
        // swaps the ends if needed.
        pendingConnection->sourcePort = port;
        port->connections.append(pendingConnection);
        pendingConnection->startPoint = port->scenePos();
        pendingConnection->endPoint = event->scenePos();
        pendingConnection->UpdatePath();
        port->update();
        return true;
    }
    if (hit && hit->type() == FlowItemGraphicsType) {
        auto *item = static_cast<FlowItem *>(hit);
        // The counter grows with each click on an item, so the latest one clicked lies above those
        // clicked before: from 0, the third click gives 0.03.
        zCounter += 0.01;
        hit->setZValue(zCounter);
        if (item->OnSettingsButton(event->scenePos())) {
            EditSettings(item);
            return true;
        }
    }
    // Where every item stands before the framework may move some of them.
    pressPositions.clear();
    // Keyed by id, not by pointer, so an item deleted before the release is simply not found by
    // RecordMoves.
    for (QGraphicsItem *item : scene->items())
        if (item->type() == FlowItemGraphicsType)
            pressPositions.insert(scene->IdOf(static_cast<FlowItem *>(item)), item->pos());
    return false;
}

// What the settings dialog changes is an edit of the flow, undone like the
// others, and leaves the flow unsaved; results made with the old settings
// are out of date.
void FlowSceneEventFilter::EditSettings(FlowItem *item)
{
    const FlowItemRecord before = FlowDocument::CaptureItem(scene, item);
    item->Properties();
    const FlowItemRecord after = FlowDocument::CaptureItem(scene, item);
    // A dialog that changed nothing leaves no undo step and keeps the item's results.
    if (after.settings == before.settings)
        return;
    if (item->state == EXECUTED)
        item->ResetItem();
    // Pushing runs the command's redo at once, on an item that already has the new settings.
    scene->undoStack->push(new SettingsCommand(scene, before, after));
    // The selection itself is unchanged, so no signal would trigger this call.
    scene->OnSelectionChanged();
}

// A double-click on an item's body opens its settings, as its gear does; on
// the run button it is a second click of it; on the gear it is swallowed
// (its first click opened the dialog already).
bool FlowSceneEventFilter::HandleDoubleClick(QGraphicsSceneMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    QGraphicsItem *hit = ItemAt(event->scenePos());
    if (!hit || hit->type() != FlowItemGraphicsType)
        return false;
    auto *item = static_cast<FlowItem *>(hit);
    if (item->OnSettingsButton(event->scenePos()))
        return true;
    const QPointF p = event->scenePos() - item->pos();
    // The run button is the square from (34, -5) to (50, 11) relative to the item. With the item
    // at (100, 100), a click at (140, 105) gives (40, 5), which is inside, so the event goes on to
    // the item.
    if (p.y() >= -5 && p.y() <= 11 && p.x() >= 34 && p.x() <= 50)
        return false;
    EditSettings(item);
    return true;
}

QString FlowSceneEventFilter::BrokenConnectionRule(QGraphicsItem *hit, bool *isError) const
{
    *isError = true;
    FlowItemPort *start = pendingConnection->sourcePort;
    FlowItemPort *end = AsPort(hit);
    if (!end) {
        *isError = false;
        return OnlyPortsMessage;
    }
    // The start port already lists the pending connection, so a release back on an input start
    // ends here, while one on an output start ends at the same-item rule.
    if (IsTakenInput(end))
        return InputTakenMessage;
    if (end->ownerItem == start->ownerItem)
        return SameItemMessage;
    if (end->direction == start->direction)
        return SameDirectionMessage;
    // The pending connection is in this list too, but its sourcePort is start, which can't equal
    // end once the same-item rule has passed.
    for (const FlowItemConnection *connection : start->connections)
        if (connection->sourcePort == end || connection->destPort == end)
            return AlreadyConnectedMessage;
    return QString();
}

bool FlowSceneEventFilter::HandleMouseRelease(QGraphicsSceneMouseEvent *event)
{
    view->setDragMode(QGraphicsView::RubberBandDrag);
    // Done before the early return below, because a plain item drag has no pending connection.
    if (event->button() == Qt::LeftButton)
        RecordMoves();
    if (!pendingConnection || event->button() != Qt::LeftButton)
        return false;

    QGraphicsItem *hit = ItemAt(event->scenePos());
    bool isError = true;
    const QString broken = BrokenConnectionRule(hit, &isError);
    if (!broken.isEmpty()) {
        if (isError)
            logger->LogError(broken);
        else
            logger->LogWarning(broken);
        // The connection takes itself off its start port.
        delete pendingConnection;
        pendingConnection = nullptr;
        return true;
    }

    FlowItemConnection *connection = pendingConnection;
    FlowItemPort *start = connection->sourcePort;
    FlowItemPort *end = AsPort(hit);
    connection->endPoint = end->scenePos();
    // Whichever way the line was drawn, sourcePort ends up as the output and destPort as the
    // input. Drawn from B's input to A's output, the two are swapped here.
    if (end->direction == INPUT) {
        connection->destPort = end;
    } else {
        connection->destPort = start;
        connection->sourcePort = end;
    }
    // Only the end port is added; the start port has listed the connection since the press.
    end->connections.append(connection);
    connection->UpdatePath();
    end->update();

    FlowItem *upstream = connection->sourcePort->ownerItem;
    FlowItem *downstream = connection->destPort->ownerItem;
    // An executed item's layout is available below it at once.
    if (upstream->state == EXECUTED)
        connection->destPort->layout = connection->sourcePort->layout;
    logger->LogMessage(
        QStringLiteral("Two blocks are connected: '%1' and '%2'").arg(upstream->GetTypeName(), downstream->GetTypeName()));
    pendingConnection = nullptr;
    // The command gets item ids and port indexes instead of pointers. The connection already
    // exists when the push runs the first redo.
    scene->undoStack->push(new ConnectCommand(
        scene, {scene->IdOf(upstream), int(upstream->outputPorts.indexOf(connection->sourcePort)),
                scene->IdOf(downstream), int(downstream->inputPorts.indexOf(connection->destPort))}));
    return true;
}

void FlowSceneEventFilter::RecordMoves()
{
    QVector<MoveItemsCommand::Move> moves;
    const QHash<int, FlowItem *> byId = pressPositions.isEmpty() ? QHash<int, FlowItem *>() : scene->ItemsById();
    for (auto it = pressPositions.begin(); it != pressPositions.end(); ++it) {
        FlowItem *item = byId.value(it.key());
        // Items deleted since the press give null, and those that stayed put are skipped, so a
        // mere click pushes no command.
        if (item && item->pos() != it.value())
            moves.append({it.key(), it.value(), item->pos()});
    }
    // Cleared so that another release without a new press can't record the same move twice.
    pressPositions.clear();
    if (!moves.isEmpty())
        scene->undoStack->push(new MoveItemsCommand(scene, moves));
}
