#pragma once

#include <QPushButton>

class QTreeWidgetItem;

// The header of one palette category: pressing it folds or unfolds the
// category's tree item.
class CategoryButton : public QPushButton {
    Q_OBJECT
public:
    // `treeItem` belongs to the tree; the button only toggles it.
    CategoryButton(const QString &title, QWidget *parent, QTreeWidgetItem *treeItem);

    QTreeWidgetItem *treeItem;

public slots:
    void ButtonPressed();
};
