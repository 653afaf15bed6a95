#include "FlowWidget.h"

#include "FlowCommands.h"
#include "FlowItem.h"
#include "FlowItemDragRecord.h"
#include "FlowScene.h"
#include "FlowSceneEventFilter.h"
#include "Logger.h"
#include "StandardFlowItems.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollBar>
#include <QUndoStack>

FlowWidget::FlowWidget(QWidget *parent, Logger *logger, UserModuleList *modules)
    : QGraphicsView(parent), logger(logger), modules(modules)
{
    setAcceptDrops(true);
    scene = new FlowScene(logger);
    scene->modules = modules;
    connect(scene, &QGraphicsScene::selectionChanged, scene, &FlowScene::OnSelectionChanged);
    setScene(scene);
    scene->setSceneRect(0, 0, 200, 200);
    connect(scene, &QGraphicsScene::changed, this, &FlowWidget::GrowSceneRect);
    sceneFilter = new FlowSceneEventFilter(logger, this);
    sceneFilter->scene = scene;
    scene->installEventFilter(sceneFilter);
    setDragMode(QGraphicsView::RubberBandDrag);
}

FlowWidget::~FlowWidget()
{
    scene->clearSelection();
    scene->removeEventFilter(sceneFilter);
    scene->clear();
    delete scene;
    delete sceneFilter;
}

void FlowWidget::AcceptDrag(QDropEvent *event)
{
    if (event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void FlowWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(FlowItemMimeType))
        AcceptDrag(event);
    else
        event->ignore();
}

FlowItem *FlowWidget::CreateUserItem(int userItemId)
{
    const int index = userItemId - FirstUserItemId;
    if (index < 0 || index >= UserItemIdCount || !modules || index >= modules->size()) {
        logger->LogError(QStringLiteral("User-defined flow item has incorrect ID."));
        return nullptr;
    }
    UserModule *module = modules->at(index);
    if (!module->library.isLoaded() || !module->func_GetItem)
        return nullptr;
    FlowItem *item = module->func_GetItem(module->logger);
    // The item does not know its module; a flow file names it.
    if (item)
        item->setData(FlowItemModuleKey, QFileInfo(module->filePath).fileName());
    return item;
}

void FlowWidget::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(FlowItemMimeType)) {
        event->ignore();
        return;
    }
    int itemType = 0;
    int userItemId = 0;
    DecodeFlowItemDragRecord(event->mimeData()->data(FlowItemMimeType), &itemType, &userItemId);

    FlowItem *item = nullptr;
    if (itemType == USER_DEFINED_ITEM) {
        item = CreateUserItem(userItemId);
    } else {
        item = CreateStandardFlowItem(itemType, logger);
        if (!item)
            logger->LogError(QStringLiteral("Unsupported item type was dropped"));
    }
    if (!item) {
        event->ignore();
        return;
    }

    scene->addItem(item);
    item->setPos(mapToScene(event->pos()));
    if (item->Drop()) {
        // The scene was painted while Drop's dialog was open, before the
        // item had its texts.
        item->update();
        AcceptDrag(event);
        scene->undoStack->push(new DropItemCommand(scene, item));
        return;
    }
    // The item has reported why.
    scene->removeItem(item);
    delete item;
    event->ignore();
}

void FlowWidget::GrowSceneRect()
{
    const qreal margin = 50;
    const QRectF items = scene->itemsBoundingRect().adjusted(-margin, -margin, margin, margin);
    const QRectF current = scene->sceneRect();
    if (scene->items().isEmpty() || current.contains(items))
        return;
    // Growing takes in what is on show as well, and what was at the view's
    // corner stays there: the items must not move under the user's eyes
    // (a scene smaller than the view is centred in it, and scroll bars
    // that appear narrow the view).
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    const QPointF corner = mapToScene(QPoint(0, 0));
    scene->setSceneRect(current.united(items).united(visible));
    const QPoint shift = mapFromScene(corner);
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + shift.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() + shift.y());
    // The parts the scene reported changed were in the old coordinates;
    // after the scroll they may lie elsewhere, so all is drawn anew.
    viewport()->update();
}
