#include "CategoryButton.h"

#include <QTreeWidgetItem>

CategoryButton::CategoryButton(const QString &title, QWidget *parent, QTreeWidgetItem *treeItem)
    : QPushButton(title, parent)
    , treeItem(treeItem)
{
    // On press, not on click: the category reacts before the button is released.
    connect(this, &QPushButton::pressed, this, &CategoryButton::ButtonPressed);
}

void CategoryButton::ButtonPressed()
{
    if (treeItem)
        treeItem->setExpanded(!treeItem->isExpanded());
}
