#pragma once

#include <QListWidget>

// The tile list of one standard palette category. Dragging a tile carries
// its flow item drag record.
class ItemsListWidget : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};
