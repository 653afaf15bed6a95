#pragma once

// A curve on the scene from an output port to an input port. Created by the
// scene's editing; removes itself from both ports when destroyed, clearing
// the layout at its input port and resetting an executed item there.

#include "FlowItemTypes.h"

#include <QGraphicsPathItem>
#include <QPointF>

class FlowItemPort;

class FlowItemConnection : public QGraphicsPathItem {
public:
    FlowItemConnection();
    ~FlowItemConnection() override;

    int type() const override { return FlowItemConnectionGraphicsType; }

    // Rebuilds the curve from startPoint to endPoint.
    void UpdatePath();

    FlowItemPort *sourcePort; // the output port once complete; the start port while drawn
    FlowItemPort *destPort;   // the input port once complete; null while drawn
    QPointF startPoint;       // scene coordinates
    QPointF endPoint;
};
