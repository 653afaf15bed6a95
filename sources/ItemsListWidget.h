#pragma once

#include <QListWidget>

// The tile list of a palette category, standard or user. Dragging a tile carries
// its flow item drag record.
class ItemsListWidget : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};
