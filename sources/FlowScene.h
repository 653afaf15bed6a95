#pragma once

// The scene of the flow canvas: it holds the items, ports and connections,
// accepts flow item drags anywhere (the view creates the item on drop), and
// keeps the console's item-info view in step with the selection. The flow
// view owns it; it has no parent object.

#include <QGraphicsScene>

class Logger;

class FlowScene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit FlowScene(Logger *logger);

    Logger *logger; // not owned; its console shows the item info

public slots:
    // Shows the info text of the last selected flow item, or nothing.
    void OnSelectionChanged();

protected:
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
};
