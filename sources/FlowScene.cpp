#include "FlowScene.h"

#include "ConsoleWidget.h"
#include "FlowItem.h"
#include "FlowItemDragRecord.h"
#include "Logger.h"

#include <QGraphicsSceneDragDropEvent>
#include <QMimeData>
#include <QTextEdit>

FlowScene::FlowScene(Logger *logger) : logger(logger) {}

void FlowScene::OnSelectionChanged()
{
    QString text;
    for (QGraphicsItem *selected : selectedItems())
        if (selected->type() == FlowItemGraphicsType)
            text = static_cast<FlowItem *>(selected)->GetInfoString();
    if (logger->console)
        logger->console->itemInfoView->setText(text);
}

void FlowScene::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    if (event->mimeData()->hasFormat(FlowItemMimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}
