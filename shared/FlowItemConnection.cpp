/*
 * Draws the curve between two ports and, on destruction, detaches from both, so that neither list
 * keeps a dangling pointer.
 */
#include "FlowItemConnection.h"

#include "FlowItem.h"
#include "FlowItemPort.h"

#include <QPainterPath>
#include <QPen>

FlowItemConnection::FlowItemConnection() : sourcePort(nullptr), destPort(nullptr)
{
    setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    setBrush(Qt::NoBrush);
    setZValue(-1); // beneath the items
}

FlowItemConnection::~FlowItemConnection()
{
    if (sourcePort)
        sourcePort->connections.removeOne(this);
    if (destPort) {
        // An input port never keeps a layout once its connection is gone.
        destPort->layout = nullptr;
        // A port under destruction has a null owner, which skips the reset; otherwise ResetItem
        // also carries on to executed items downstream.
        if (destPort->ownerItem && destPort->ownerItem->state == EXECUTED)
            destPort->ownerItem->ResetItem();
        destPort->connections.removeOne(this);
    }
}

void FlowItemConnection::UpdatePath()
{
    const QPointF s = startPoint;
    const double dx = endPoint.x() - s.x();
    const double dy = endPoint.y() - s.y();
    QPainterPath curve(s);
    // From (0, 0) to (100, 200) the control points are (25, 20) and (75, 180).
    curve.cubicTo(s.x() + 0.25 * dx, s.y() + 0.1 * dy, s.x() + 0.75 * dx, s.y() + 0.9 * dy, endPoint.x(), endPoint.y());
    setPath(curve);
}
