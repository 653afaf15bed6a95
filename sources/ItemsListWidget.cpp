/*
 * Replaces the list's own drag with the one built by the current tile's widget.
 */
#include "ItemsListWidget.h"

#include "CustomListItem.h"

#include <QDrag>

void ItemsListWidget::startDrag(Qt::DropActions supportedActions)
{
    if (!(supportedActions & Qt::CopyAction)) {
        QListWidget::startDrag(supportedActions);
        return;
    }
    QListWidgetItem *entry = currentItem();
    if (!entry)
        return;
    // The cast gives null for an entry without such a widget; no drag starts then.
    if (auto *holder = dynamic_cast<CustomListItem *>(itemWidget(entry)))
        holder->CreateDrag(this)->exec(Qt::CopyAction); // the drag deletes itself afterwards
}
