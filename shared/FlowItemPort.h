#pragma once

// A port of a flow item: a small square on the item's edge (inputs above,
// the output below) that carries the layout available at it. Modules compile
// their own copy; field order and types are fixed for the same reason as
// FlowItem's.

#include "FlowItemTypes.h"

#include <QGraphicsPathItem>
#include <QVector>

class FlowItem;
class FlowItemConnection;
struct Layout;

class FlowItemPort : public QGraphicsPathItem {
public:
    FlowItemPort(FlowItem *owner, int direction);
    // Deletes the port's connections without resetting its own item.
    ~FlowItemPort() override;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return FlowItemPortGraphicsType; }

    Layout *layout;                            // not owned: the layout of the item upstream
    QVector<FlowItemConnection *> connections; // an input port has at most one
    FlowItem *ownerItem;                       // null while the port is being destroyed
    int direction;

protected:
    // Keeps the ends of the connections on the port while its item moves.
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
};
