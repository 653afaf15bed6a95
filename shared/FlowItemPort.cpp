/*
 * Paints a flow item's ports and keeps the attached curves in place. When the owner moves, Qt
 * reports the port's new scene position to itemChange, which updates the end points and has each
 * connection rebuild its path. Destroying a port destroys its connections, and their destructors
 * take them off the list here.
 */
#include "FlowItemPort.h"

#include "FlowItem.h"
#include "FlowItemConnection.h"

#include <QPainter>

namespace {
#ifdef QUENLO_MODULE_BUILD
// Ports made by a module are told apart by their red tones.
const QColor kPortPen(128, 0, 0);
const QColor kConnectedFill(128, 0, 0);
const QColor kFreeFill(255, 0, 0);
#else
const QColor kPortPen(145, 23, 32);
const QColor kConnectedFill(145, 23, 32);
const QColor kFreeFill(245, 23, 32);
#endif
} // namespace

FlowItemPort::FlowItemPort(FlowItem *owner, int direction)
    : QGraphicsPathItem(owner), layout(nullptr), ownerItem(owner), direction(direction)
{
    // Centred on the port's origin, so scenePos(), where connections end, is the middle of the
    // square.
    QPainterPath square;
    square.addRoundedRect(-5, -5, 10, 10, 2, 2);
    setPath(square);
    // Without this flag Qt would not send the position changes itemChange relies on.
    setFlags(ItemSendsScenePositionChanges);
}

FlowItemPort::~FlowItemPort()
{
    // The owner is being destroyed: its connections must not reset it.
    ownerItem = nullptr;
    // Each connection removes itself from this list as it goes.
    while (!connections.isEmpty())
        delete connections.first();
}

void FlowItemPort::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(kPortPen);
    painter->setBrush(connections.isEmpty() ? kFreeFill : kConnectedFill);
    painter->drawPath(path());
    if (direction == OUTPUT) {
        painter->setPen(Qt::white);
        QFont font = painter->font();
        font.setPointSize(6);
        painter->setFont(font);
        painter->drawText(-2, 3, QString::number(connections.size()));
    }
}

QVariant FlowItemPort::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemScenePositionHasChanged) {
        // Both ends are refreshed whichever port moved; an end without a port keeps its stored
        // point.
        for (FlowItemConnection *connection : connections) {
            if (connection->sourcePort)
                connection->startPoint = connection->sourcePort->scenePos();
            if (connection->destPort)
                connection->endPoint = connection->destPort->scenePos();
            connection->UpdatePath();
        }
    }
    return value;
}
