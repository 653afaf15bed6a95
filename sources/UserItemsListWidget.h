#pragma once

#include <QListWidget>

// The tile list of the user palette. Dragging a tile carries
// its flow item drag record.
class UserItemsListWidget : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};
