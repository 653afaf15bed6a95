/*
 * Keeps the identity, deletion and selection info of the items on the flow canvas. Ids are stored
 * in the items' own data, and the undo commands find items through them. Deletions are pushed on
 * the undo stack as commands, and the handlers for presses, double clicks and context menus hold
 * back layout rendering while an item may be reacting.
 */
#include "FlowScene.h"

#include "ConsoleWidget.h"
#include "FlowCommands.h"
#include "FlowDocument.h"
#include "FlowItem.h"
#include "FlowItemDragRecord.h"
#include "FlowRecord.h"
#include "LayoutRenderHold.h"
#include "Logger.h"

#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMimeData>
#include <QTextEdit>
#include <QUndoStack>

#include <memory>

FlowScene::FlowScene(Logger *logger) : logger(logger), undoStack(new QUndoStack(this)) {}

// toInt reports failure for an item without a stored id, which is how a new item is told from one
// with an id.
int FlowScene::IdOf(FlowItem *item)
{
    bool known = false;
    const int id = item->data(FlowItemIdKey).toInt(&known);
    if (known)
        return id;
    SetId(item, nextId);
    return item->data(FlowItemIdKey).toInt();
}

void FlowScene::SetId(FlowItem *item, int id)
{
    item->setData(FlowItemIdKey, id);
    // Keeps nextId above every id given so far: with nextId at 4, restoring id 9 moves it to 10,
    // while restoring id 2 leaves it at 4.
    nextId = qMax(nextId, id + 1);
}

FlowItem *FlowScene::ItemById(int id) const
{
    // An item without an id would read as 0, so isValid keeps it from matching a search for id 0.
    for (QGraphicsItem *item : items())
        if (item->type() == FlowItemGraphicsType && item->data(FlowItemIdKey).toInt() == id
            && item->data(FlowItemIdKey).isValid())
            return static_cast<FlowItem *>(item);
    return nullptr;
}

QHash<int, FlowItem *> FlowScene::ItemsById() const
{
    QHash<int, FlowItem *> byId;
    // Unsorted: the stacking order does not matter here.
    for (QGraphicsItem *item : items(Qt::AscendingOrder))
        if (item->type() == FlowItemGraphicsType && item->data(FlowItemIdKey).isValid())
            byId.insert(item->data(FlowItemIdKey).toInt(), static_cast<FlowItem *>(item));
    return byId;
}

void FlowScene::ClearFlow()
{
    const LayoutRenderHold hold;
    // The history has to go together with the items: ids start again at 1, and an old command
    // would otherwise find a new item under its id.
    undoStack->clear();
    clearSelection();
    clear();
    nextId = 1;
}

void FlowScene::DeleteSelectedItems()
{
    logger->LogMessage(QStringLiteral("Deleting items"));
    const LayoutRenderHold hold;
    // Only flow items are selectable; deleting one deletes its ports and
    // connections, none of which is in this list.
    QList<FlowItem *> selected;
    // Collected into a list of its own first, because push executes the command at once and the
    // selection changes with it.
    for (QGraphicsItem *item : selectedItems())
        if (item->type() == FlowItemGraphicsType)
            selected.append(static_cast<FlowItem *>(item));
    if (!selected.isEmpty())
        undoStack->push(new DeleteItemsCommand(this, selected));
}

bool FlowScene::DeleteFlowItem(QGraphicsItem *item)
{
    if (!item || item->type() != FlowItemGraphicsType || !items().contains(item))
        return false;
    const LayoutRenderHold hold;
    undoStack->push(new DeleteItemsCommand(this, {static_cast<FlowItem *>(item)}));
    return true;
}

// Holds are counted, so they can be nested: with two alive, the end of the inner one brings the
// count to 1 and updates nothing, and the end of the outer one updates the view once.
FlowScene::SelectionHold::SelectionHold(FlowScene *scene) : scene(scene)
{
    ++scene->selectionHolds;
}

FlowScene::SelectionHold::~SelectionHold()
{
    if (--scene->selectionHolds == 0)
        scene->OnSelectionChanged();
}

void FlowScene::OnSelectionChanged()
{
    if (selectionHolds > 0)
        return;
    // Each selected flow item overwrites the text, so the last one wins. With none selected the
    // text stays empty and the view is cleared.
    QString text;
    for (QGraphicsItem *selected : selectedItems())
        if (selected->type() == FlowItemGraphicsType)
        {
            auto *item = static_cast<FlowItem *>(selected);
            text = item->GetInfoString();
            // What the flow file keeps of the item, below its own text.
            const QString settings = FlowDocument::SettingsText(item);
            if (!settings.isEmpty())
                text += QStringLiteral("\n\nSettings:\n") + settings;
        }
    if (logger->console)
        logger->console->itemInfoView->setText(text);
}

// Does not call the base class, which would accept a drag only over an item that takes drops; here
// the empty canvas has to accept it too.
void FlowScene::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    if (event->mimeData()->hasFormat(FlowItemMimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

// An item's buttons and context menu run, reset and delete it, with dialogs
// that spin their own event loops; the viewer renders nothing meanwhile. A
// press beside every item reaches none of them and holds nothing back.
bool FlowScene::IsOnFlowItem(const QPointF &position) const
{
    // itemAt gives the topmost item at the point, which may be a child of a flow item, so the
    // parents are searched as well.
    for (QGraphicsItem *item = itemAt(position, QTransform()); item; item = item->parentItem())
        if (item->type() == FlowItemGraphicsType)
            return true;
    return false;
}

void FlowScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // The hold lives until the base class has delivered the event and the item's handler has
    // returned, including any dialog it ran. Beside the items the pointer is null.
    std::unique_ptr<LayoutRenderHold> hold(IsOnFlowItem(event->scenePos()) ? new LayoutRenderHold : nullptr);
    QGraphicsScene::mousePressEvent(event);
}

void FlowScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    std::unique_ptr<LayoutRenderHold> hold(IsOnFlowItem(event->scenePos()) ? new LayoutRenderHold : nullptr);
    QGraphicsScene::mouseDoubleClickEvent(event);
}

void FlowScene::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    std::unique_ptr<LayoutRenderHold> hold(IsOnFlowItem(event->scenePos()) ? new LayoutRenderHold : nullptr);
    QGraphicsScene::contextMenuEvent(event);
}
