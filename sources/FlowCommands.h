#pragma once

// The undoable edits of the flow canvas, one small command per kind of edit:
// drop, delete, move, connect. The editing code makes the edit as before and
// pushes the command; the command's first redo() then finds its work done.
//
// Commands hold records and ids (FlowRecord.h), never pointers to items,
// ports, connections or layouts: an undone deletion or drop builds a new
// item from its record, which comes back ready, without results, so no
// command can keep a layout alive or point at a released one. Items are
// deleted the ordinary way (their destructors clear every pointer to their
// layouts on the canvas and in the layout viewer).

#include "FlowRecord.h"

#include <QList>
#include <QUndoCommand>

class FlowItem;
class FlowScene;

// Base of the commands: the scene they edit, and a flag for the first
// redo() that push() calls right after the edit was made by hand.
class FlowCommand : public QUndoCommand {
public:
    FlowCommand(FlowScene *scene, const QString &text);

protected:
    // True once: on the redo() that push() makes.
    bool FirstRedo();
    // Builds the items of `records` and puts them on the canvas with their
    // ids and positions; logs and skips an item that cannot be built.
    void Restore(const QVector<FlowItemRecord> &records);
    // Joins the ports the records name where both items are on the canvas
    // and the input port is free.
    void Reconnect(const QVector<FlowConnectionRecord> &records);
    void DeleteItems(const QVector<FlowItemRecord> &records);

    FlowScene *scene;

private:
    bool pushed = false;
};

// An item dropped from a palette (after its Drop() succeeded).
class DropItemCommand : public FlowCommand {
public:
    DropItemCommand(FlowScene *scene, FlowItem *item);
    void redo() override;
    void undo() override;

private:
    FlowItemRecord record;
};

// The settings of an item changed through its settings (gear) button: the
// change is made by the item itself, so the first redo() finds it done.
class SettingsCommand : public FlowCommand {
public:
    SettingsCommand(FlowScene *scene, const FlowItemRecord &before, const FlowItemRecord &after);
    void redo() override;
    void undo() override;

private:
    int id;
    QMap<QString, QString> before;
    QMap<QString, QString> after;
};

// Items deleted with their connections. The deletion itself happens in the
// first redo(), so the caller only pushes.
class DeleteItemsCommand : public FlowCommand {
public:
    DeleteItemsCommand(FlowScene *scene, const QList<FlowItem *> &items);
    void redo() override;
    void undo() override;

private:
    QVector<FlowItemRecord> records;
    QVector<FlowConnectionRecord> connections;
};

// Items dragged to new positions.
class MoveItemsCommand : public FlowCommand {
public:
    struct Move {
        int id;
        QPointF from;
        QPointF to;
    };
    MoveItemsCommand(FlowScene *scene, const QVector<Move> &moves);
    void redo() override;
    void undo() override;

private:
    QVector<Move> moves;
};

// An output port joined to an input port (undo disconnects them).
class ConnectCommand : public FlowCommand {
public:
    ConnectCommand(FlowScene *scene, const FlowConnectionRecord &connection);
    void redo() override;
    void undo() override;

private:
    FlowConnectionRecord connection;
};
