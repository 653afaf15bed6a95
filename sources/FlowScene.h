#pragma once

// The scene of the flow canvas: it holds the items, ports and connections,
// accepts flow item drags anywhere (the view creates the item on drop), and
// keeps the console's item-info view in step with the selection. The flow
// view owns it; it has no parent object.
//
// Every edit of the canvas goes through `undoStack` as a command
// (FlowCommands.h). Commands name items by an id the scene gives them, never
// by pointer: an item that an undo brings back is a new object.

#include "UserModule.h"

#include <QGraphicsScene>
#include <QHash>

class FlowItem;
class Logger;
class QUndoStack;

class FlowScene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit FlowScene(Logger *logger);

    Logger *logger; // not owned; its console shows the item info
    // The main window's module list, for rebuilding user items; not owned,
    // may be null.
    UserModuleList *modules = nullptr;
    QUndoStack *undoStack; // owned (child object)

    // The item's id on this canvas; an item that has none yet gets the next.
    int IdOf(FlowItem *item);
    // Gives `item` the id `id` (an item rebuilt by an undo keeps its id).
    void SetId(FlowItem *item, int id);
    // The flow item with that id on the canvas, or null. A walk over the
    // canvas: for many lookups at once take ItemsById.
    FlowItem *ItemById(int id) const;
    // Every flow item on the canvas by its id, in one walk. Items may be
    // deleted by anyone, so the table is made afresh for each edit and not
    // kept.
    QHash<int, FlowItem *> ItemsById() const;
    // Empties the canvas and the undo history; ids start again.
    void ClearFlow();

    // Logs "Deleting items" and deletes the selected items as one undoable
    // edit (nothing is recorded when nothing is selected).
    void DeleteSelectedItems();
    // The deletion chosen in an item's context menu, as one undoable edit;
    // true when the item was on this canvas and is gone.
    Q_INVOKABLE bool DeleteFlowItem(QGraphicsItem *item);

    // Holds the item info while it lives and brings it up to date at its
    // end: for edits that change the selection item by item.
    class SelectionHold {
    public:
        explicit SelectionHold(FlowScene *scene);
        ~SelectionHold();
        SelectionHold(const SelectionHold &) = delete;
        SelectionHold &operator=(const SelectionHold &) = delete;

    private:
        FlowScene *scene;
    };

public slots:
    // Shows the info text of the last selected flow item, or nothing.
    void OnSelectionChanged();

protected:
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

private:
    bool IsOnFlowItem(const QPointF &position) const;
    int nextId = 1;
    int selectionHolds = 0;
};
