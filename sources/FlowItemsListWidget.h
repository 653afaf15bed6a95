#pragma once

#include <QTreeWidget>

// The standard item palette: the built-in flow items as coloured tiles in
// three collapsible categories. It holds no state beyond its widgets.
class FlowItemsListWidget : public QTreeWidget {
public:
    explicit FlowItemsListWidget(QWidget *parent);
};
