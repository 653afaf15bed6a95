#pragma once

// The base of every block on the flow canvas, standard items and items made
// by modules alike. Modules derive from this class, compile their own copy of
// its code, and hand their items to the program, which reads and writes the
// fields below and calls the virtual operations directly. So the field order
// and types and the order of the virtual operations are a binary contract:
// never reorder, insert or retype them, and add no virtual function.

#include "FlowItemTypes.h"

#include <QColor>
#include <QGraphicsPathItem>
#include <QPainterPath>
#include <QString>
#include <QVector>

class BasicLogger;
class FlowItemPort;
struct Layout;

class FlowItem : public QGraphicsPathItem {
public:
    FlowItem(int itemType, const QString &name, BasicLogger *logger, int layoutOwnershipMode);
    ~FlowItem() override;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return FlowItemGraphicsType; }

    // The operations every concrete item implements, in this order.
    virtual bool Drop() = 0;
    virtual bool Execute() = 0;
    virtual bool OpenResults() = 0;
    virtual bool Reset() = 0;
    virtual bool Properties() = 0;
    // Whether `scenePos` is on the item's settings (gear) button.
    bool OnSettingsButton(const QPointF &scenePos) const;
    virtual QString GetInfoString() = 0;
    virtual QString GetTypeName() = 0;

    void AddInputPort();
    void AddOutputPort();

    // One execution step, also the run/view button's action: opens the
    // results of an executed item; otherwise prepares the layout by the
    // ownership mode, executes, and on success hands the layout on.
    bool ExecuteOrOpenResults();
    // Resets the item and, when that succeeds, the executed items below it.
    bool ResetItem();
    // Releases the item's own layout (modes NEW and COPY) after clearing
    // every pointer to it on the canvas; also for an item about to change
    // its ownership mode.
    void ReleaseOwnLayout();

    // Called before an item releases a layout it owns, so that a view that
    // shows it can let go first. The program sets it; a module's copy of
    // this class has its own, unset.
    static void (*layoutReleaseObserver)(Layout *layout);

    int itemType;
    QPainterPath bodyPath;
    QPainterPath headerPath;
    int layoutOwnershipMode;
    int state;
    BasicLogger *logger;
    QString name;
    QString textLine1;
    QString textLine2;
    QColor headerColor;
    Layout *layout;
    QVector<FlowItemPort *> inputPorts;
    QVector<FlowItemPort *> outputPorts;

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    bool PrepareLayout();
    bool CheckInputs(const char *modeName);
    void DeleteLater();
};
