#include "FlowItem.h"

#include "BasicLogger.h"
#include "FlowItemConnection.h"
#include "FlowItemPort.h"
#include "Layout.h"

#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <QElapsedTimer>
#include <QFontMetricsF>

// Items made by a module (which compiles this file with QUENLO_MODULE_BUILD)
// differ from the program's in a few places: no context menu, and a run
// button that can hand no layout copy, because modules get no layout
// library binding.
#ifndef QUENLO_MODULE_BUILD
#include "LayoutLoader.h"
#endif

void (*FlowItem::layoutReleaseObserver)(Layout *) = nullptr;

FlowItem::FlowItem(int itemType, const QString &name, BasicLogger *logger, int layoutOwnershipMode)
    : itemType(itemType),
      layoutOwnershipMode(layoutOwnershipMode),
      state(READY),
      logger(logger),
      name(name),
      layout(nullptr)
{
    bodyPath.addRoundedRect(-70, -25, 140, 50, 5, 5);
    headerPath.addRoundedRect(-70, -25, 140, 16, 5, 5);
    setPath(bodyPath);
    setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable | ItemSendsScenePositionChanges);
}

FlowItem::~FlowItem()
{
    // Deleting a port deletes its connections, which resets executed items
    // downstream.
    qDeleteAll(inputPorts);
    inputPorts.clear();
    qDeleteAll(outputPorts);
    outputPorts.clear();
    ReleaseOwnLayout();
}

void FlowItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // The scene repaints only inside the bounding rectangle, so anything
    // painted beyond it would stay behind when the item moves: long texts
    // are elided in the middle, and the clip catches what a large font
    // would still push out.
    painter->save();
    painter->setClipRect(boundingRect());
    painter->setPen(isSelected() ? QColor(255, 255, 255) : QColor(50, 54, 68));
    painter->setBrush(QColor(152, 152, 152));
    painter->drawPath(path());

    painter->setBrush(headerColor);
    painter->drawPath(headerPath);

    const QFontMetricsF metrics(painter->font());
    const QRectF header = headerPath.boundingRect();
    painter->setPen(Qt::white);
    painter->drawText(header, Qt::AlignCenter, metrics.elidedText(name, Qt::ElideMiddle, header.width() - 4));

    painter->setPen(Qt::black);
    const int x = static_cast<int>(10 - boundingRect().width() / 2);
    // Both lines end before the buttons: the first runs beside them, and
    // the tops of the second's letters reach into their row.
    const qreal textWidth = 34 - 2 - x;
    painter->drawText(x, 5, metrics.elidedText(textLine1, Qt::ElideMiddle, textWidth));
    painter->drawText(x, 20, metrics.elidedText(textLine2, Qt::ElideMiddle, textWidth));

    painter->drawPixmap(34, -5,
                        QPixmap(state == EXECUTED ? QStringLiteral(":/flowitembuttons/view.png")
                                                  : QStringLiteral(":/flowitembuttons/run.png")));
    painter->drawPixmap(52, -5, QPixmap(QStringLiteral(":/flowitembuttons/settings.png")));
    painter->restore();
}

void FlowItem::AddInputPort()
{
    auto *port = new FlowItemPort(this, INPUT);
    inputPorts.append(port);
    // Each port stands 15 units right of the previous one's truncated x, so
    // two ports stand at -7 and 8, not at -7 and 7.
    int x = static_cast<int>(-(inputPorts.size() - 1) * 7.5);
    for (FlowItemPort *input : inputPorts) {
        input->setPos(x, -30);
        x += 15;
    }
}

void FlowItem::AddOutputPort()
{
    if (!outputPorts.isEmpty()) {
        logger->LogWarning(QStringLiteral("You can have only one output for an item. Operation ignored."));
        return;
    }
    auto *port = new FlowItemPort(this, OUTPUT);
    outputPorts.append(port);
    port->setPos(0, 30);
}

bool FlowItem::OnSettingsButton(const QPointF &scenePos) const
{
    const QPointF p = scenePos - pos();
    return p.y() >= -5 && p.y() <= 11 && p.x() >= 52 && p.x() <= 68;
}

void FlowItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsPathItem::mousePressEvent(event);
        return;
    }
    const QPointF p = event->scenePos() - pos();
    const bool onButtonRow = p.y() >= -5 && p.y() <= 11;
    if (onButtonRow && p.x() >= 34 && p.x() <= 50) {
        ExecuteOrOpenResults();
        event->ignore();
    } else if (OnSettingsButton(event->scenePos())) {
        Properties();
        event->ignore();
    } else {
        QGraphicsPathItem::mousePressEvent(event);
    }
}

void FlowItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
#ifdef QUENLO_MODULE_BUILD
    setSelected(true);
    event->accept();
#else
    QMenu menu;
    QAction *executeAction = menu.addAction(QStringLiteral("Execute Item"));
    QAction *deleteAction = menu.addAction(QStringLiteral("Delete Item"));
    QAction *chosen = menu.exec(event->screenPos());
    if (chosen == executeAction)
        ExecuteOrOpenResults();
    else if (chosen == deleteAction)
        DeleteLater();
#endif
}

// The item's own event handler is still on the stack here, so the deletion
// waits for the event loop; it is skipped if the item is gone by then.
void FlowItem::DeleteLater()
{
    QGraphicsScene *owner = scene();
    if (!owner)
        return;
    logger->LogMessage(QStringLiteral("Deleting items"));
    QTimer::singleShot(0, owner, [owner, item = this] {
        if (!owner->items().contains(item))
            return;
        // A canvas that keeps its edits undoable deletes the item itself.
        bool deleted = false;
        if (owner->metaObject()->indexOfMethod("DeleteFlowItem(QGraphicsItem*)") >= 0)
            QMetaObject::invokeMethod(owner, "DeleteFlowItem", Qt::DirectConnection, Q_RETURN_ARG(bool, deleted),
                                      Q_ARG(QGraphicsItem *, item));
        if (!deleted)
            delete item;
    });
}

QVariant FlowItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    return QGraphicsPathItem::itemChange(change, value);
}

bool FlowItem::ExecuteOrOpenResults()
{
    if (state == EXECUTED)
        return OpenResults();
    if (state != READY)
        return false;
    if (!PrepareLayout())
        return false;

    const bool executed = Execute();
    if (!executed)
        return false;
    state = EXECUTED;
    update();
    const bool handsOn =
        layoutOwnershipMode == NEW || layoutOwnershipMode == COPY || layoutOwnershipMode == LINK;
    if (handsOn && !outputPorts.isEmpty()) {
        FlowItemPort *output = outputPorts.first();
        output->layout = layout;
        for (FlowItemConnection *connection : output->connections)
            if (connection->destPort)
                connection->destPort->layout = layout;
    }
    return true;
}

// Checks that a COPY or LINK item can take the layout at its first input.
bool FlowItem::CheckInputs(const char *modeName)
{
    if (inputPorts.isEmpty()) {
        logger->LogWarning(
            QStringLiteral("Flow item '%1' has no input port but LayoutOwnershipMode was set to '%2'")
                .arg(name, QLatin1String(modeName)));
        return false;
    }
    for (FlowItemPort *port : inputPorts) {
        if (port->connections.isEmpty()) {
            logger->LogError(QStringLiteral("Flow item '%1' has one of the inputs which is not connected").arg(name));
            return false;
        }
    }
    Layout *input = inputPorts.first()->layout;
    if (!input) {
        logger->LogError(QStringLiteral("Flow item '%1' has nullptr layout at the input").arg(name));
        return false;
    }
    if (input->libraries.empty()) {
        logger->LogError(QStringLiteral("Flow item '%1' has empty layout at the input").arg(name));
        return false;
    }
    return true;
}

#ifndef QUENLO_MODULE_BUILD

bool FlowItem::PrepareLayout()
{
    switch (layoutOwnershipMode) {
    case NEW:
        ReleaseOwnLayout();
        layout = new Layout;
        return true;
    case COPY: {
        if (!CheckInputs("COPY"))
            return false;
        ReleaseOwnLayout();
        layout = new Layout;
        // Wall time, as the user waits for it: the copy runs on several
        // threads, whose processor times would add up.
        QElapsedTimer clock;
        clock.start();
        // The window waits (and after a while shows progress) while a worker
        // copies; the copy cannot stop early, so a cancel takes effect at
        // its end, and the finished copy is released again.
        bool cancelled = false;
        if (layoutLoader)
            cancelled = !layoutLoader->CopyLayoutInBackground(name, inputPorts.first()->layout, layout);
        const qint64 ms = clock.elapsed();
        if (cancelled) {
            ReleaseOwnLayout();
            logger->LogWarning(QStringLiteral("Copying layout for '%1' was cancelled").arg(name));
            return false;
        }
        if (layout->libraries.empty()) {
            logger->LogError(QStringLiteral("Copying layout for '%1' failed").arg(name));
            return false;
        }
        logger->LogMessage(QStringLiteral("Copying layout for '%1' took %2 ms").arg(name, QString::number(ms)));
        return true;
    }
    case LINK:
        if (!CheckInputs("LINK"))
            return false;
        layout = inputPorts.first()->layout;
        return true;
    default:
        return true;
    }
}

#else

// A module item's run button checks nothing for LINK and cannot copy.
bool FlowItem::PrepareLayout()
{
    switch (layoutOwnershipMode) {
    case NEW:
        ReleaseOwnLayout();
        layout = new Layout;
        return true;
    case COPY:
        if (inputPorts.isEmpty()) {
            logger->LogWarning(
                QStringLiteral("Flow item '%1' has no input port but LayoutOwnershipMode was set to 'COPY'").arg(name));
            return true;
        }
        logger->LogError(
            QStringLiteral("Copying layout for '%1' is impossible: item modules have no layout library").arg(name));
        return false;
    case LINK:
        if (inputPorts.isEmpty()) {
            logger->LogWarning(
                QStringLiteral("Flow item '%1' has no input port but LayoutOwnershipMode was set to 'LINK'").arg(name));
            return true;
        }
        layout = inputPorts.first()->layout;
        return true;
    default:
        return true;
    }
}

#endif

void FlowItem::ReleaseOwnLayout()
{
    if (!layout || (layoutOwnershipMode != NEW && layoutOwnershipMode != COPY))
        return;
    Layout *released = layout;
    layout = nullptr;
    // The layout may have travelled further than the next item: linking
    // items hand it on unchanged. Clear it wherever it is on the canvas.
    if (QGraphicsScene *canvas = scene()) {
        for (QGraphicsItem *graphicsItem : canvas->items()) {
            if (graphicsItem->type() == FlowItemPortGraphicsType) {
                auto *port = static_cast<FlowItemPort *>(graphicsItem);
                if (port->layout == released)
                    port->layout = nullptr;
            } else if (graphicsItem->type() == FlowItemGraphicsType) {
                auto *item = static_cast<FlowItem *>(graphicsItem);
                if (item->layoutOwnershipMode == LINK && item->layout == released)
                    item->layout = nullptr;
            }
        }
    }
    for (FlowItemPort *port : outputPorts) {
        port->layout = port->layout == released ? nullptr : port->layout;
        for (FlowItemConnection *connection : port->connections)
            if (connection->destPort && connection->destPort->layout == released)
                connection->destPort->layout = nullptr;
    }
    if (layoutReleaseObserver)
        layoutReleaseObserver(released);
    DeleteLayout(released);
}

bool FlowItem::ResetItem()
{
    if (!Reset())
        return false;
    state = READY;
    update();
    if (!outputPorts.isEmpty()) {
        const auto connections = outputPorts.first()->connections;
        for (FlowItemConnection *connection : connections) {
            FlowItemPort *dest = connection->destPort;
            if (dest && dest->ownerItem && dest->ownerItem->state == EXECUTED)
                dest->ownerItem->ResetItem();
        }
    }
    return true;
}
