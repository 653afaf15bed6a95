#include "CustomListItem.h"

#include "FlowItemDragRecord.h"

#include <QDrag>
#include <QMimeData>

CustomListItem::CustomListItem(const QPixmap &pixmap, qint32 itemType, qint32 itemId, QWidget *parent)
    : QWidget(parent)
    , pixmap(pixmap)
    , itemType(itemType)
    , itemId(itemId)
{
    // The holder lies over its tile; presses must reach the list so that the
    // tile is selected and can be dragged.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

CustomListItem::~CustomListItem() = default;

QMimeData *CustomListItem::CreateMimeData() const
{
    auto *mimeData = new QMimeData;
    mimeData->setData(FlowItemMimeType, EncodeFlowItemDragRecord(itemType, itemId));
    return mimeData;
}

QDrag *CustomListItem::CreateDrag(QObject *source) const
{
    auto *drag = new QDrag(source);
    const QPixmap image = pixmap;
    drag->setPixmap(image);
    drag->setMimeData(CreateMimeData());
    drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    return drag;
}
