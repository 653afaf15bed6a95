#include "FlowCommands.h"

#include "FlowDocument.h"
#include "FlowItem.h"
#include "FlowItemConnection.h"
#include "FlowItemPort.h"
#include "FlowScene.h"
#include "Logger.h"

FlowCommand::FlowCommand(FlowScene *scene, const QString &text) : QUndoCommand(text), scene(scene) {}

bool FlowCommand::FirstRedo()
{
    if (pushed)
        return false;
    pushed = true;
    return true;
}

void FlowCommand::Restore(const QVector<FlowItemRecord> &records)
{
    const Logger::Batch lines(scene->logger);
    for (const FlowItemRecord &record : records) {
        QString problem;
        FlowItem *item = FlowDocument::BuildItem(record, scene->logger, scene->modules, &problem);
        if (!item) {
            scene->logger->LogError(QStringLiteral("Can't bring back the %1 item: %2").arg(record.name, problem));
            continue;
        }
        // Placed before it joins the canvas: a move on the canvas is told to
        // every item that follows its scene position.
        item->setPos(record.position);
        item->setZValue(record.z);
        scene->addItem(item);
        scene->SetId(item, record.id);
    }
}

void FlowCommand::Reconnect(const QVector<FlowConnectionRecord> &records)
{
    const QHash<int, FlowItem *> byId = scene->ItemsById();
    for (const FlowConnectionRecord &record : records) {
        FlowItemPort *source = FlowDocument::OutputPort(byId.value(record.sourceItem), record.sourcePort);
        FlowItemPort *dest = FlowDocument::InputPort(byId.value(record.destItem), record.destPort);
        if (source && dest && dest->connections.isEmpty())
            FlowDocument::Connect(source, dest);
    }
}

void FlowCommand::DeleteItems(const QVector<FlowItemRecord> &records)
{
    const QHash<int, FlowItem *> byId = scene->ItemsById();
    // The item info follows the selection once, not once per deleted item.
    const FlowScene::SelectionHold hold(scene);
    const Logger::Batch lines(scene->logger);
    // Deleting an item deletes its ports and connections, never another item.
    for (const FlowItemRecord &record : records)
        delete byId.value(record.id);
}

DropItemCommand::DropItemCommand(FlowScene *scene, FlowItem *item)
    : FlowCommand(scene, QStringLiteral("Drop %1").arg(item->name)),
      record(FlowDocument::CaptureItem(scene, item))
{
}

void DropItemCommand::redo()
{
    if (!FirstRedo())
        Restore({record});
}

void DropItemCommand::undo()
{
    // Taken again, so that a redo brings back what the item was given since
    // its drop (Export's output file from its gear), not just the drop.
    if (FlowItem *item = scene->ItemById(record.id))
        record = FlowDocument::CaptureItem(scene, item);
    DeleteItems({record});
}

SettingsCommand::SettingsCommand(FlowScene *scene, const FlowItemRecord &before, const FlowItemRecord &after)
    : FlowCommand(scene, QStringLiteral("Settings of %1").arg(after.name)),
      id(after.id),
      before(before.settings),
      after(after.settings)
{
}

void SettingsCommand::redo()
{
    if (FirstRedo())
        return;
    if (FlowItem *item = scene->ItemById(id))
        FlowDocument::ApplySettings(item, after);
}

void SettingsCommand::undo()
{
    if (FlowItem *item = scene->ItemById(id))
        FlowDocument::ApplySettings(item, before);
}

// The connections must be recorded now, while the items still exist. Those leading to items
// outside the list are included, as they go too.
DeleteItemsCommand::DeleteItemsCommand(FlowScene *scene, const QList<FlowItem *> &items)
    : FlowCommand(scene, QStringLiteral("Delete")), connections(FlowDocument::ConnectionsOf(scene, items))
{
    for (FlowItem *item : items)
        records.append(FlowDocument::CaptureItem(scene, item));
}

void DeleteItemsCommand::redo()
{
    // Called only to set the flag; unlike the other commands, this one has work to do on the first
    // call as well.
    FirstRedo();
    DeleteItems(records);
}

void DeleteItemsCommand::undo()
{
    // The items come first, because Reconnect() looks them up by the ids that Restore() gives
    // them.
    Restore(records);
    Reconnect(connections);
}

MoveItemsCommand::MoveItemsCommand(FlowScene *scene, const QVector<Move> &moves)
    : FlowCommand(scene, QStringLiteral("Move")), moves(moves)
{
}

void MoveItemsCommand::redo()
{
    if (FirstRedo())
        return;
    const QHash<int, FlowItem *> byId = scene->ItemsById();
    for (const Move &move : moves)
        if (FlowItem *item = byId.value(move.id))
            item->setPos(move.to);
}

void MoveItemsCommand::undo()
{
    const QHash<int, FlowItem *> byId = scene->ItemsById();
    for (const Move &move : moves)
        if (FlowItem *item = byId.value(move.id))
            item->setPos(move.from);
}

ConnectCommand::ConnectCommand(FlowScene *scene, const FlowConnectionRecord &connection)
    : FlowCommand(scene, QStringLiteral("Connect")), connection(connection)
{
}

void ConnectCommand::redo()
{
    if (!FirstRedo())
        Reconnect({connection});
}

void ConnectCommand::undo()
{
    FlowItemPort *source = FlowDocument::OutputPort(scene->ItemById(connection.sourceItem), connection.sourcePort);
    FlowItemPort *dest = FlowDocument::InputPort(scene->ItemById(connection.destItem), connection.destPort);
    if (!source || !dest)
        return;
    for (FlowItemConnection *joined : source->connections) {
        if (joined->destPort == dest) {
            // Its destructor takes it off both ports, clears the layout at
            // the input and resets an executed item there, as any removal.
            delete joined;
            // The loop must end here: the destructor has just changed source->connections, the
            // list being walked.
            return;
        }
    }
}
