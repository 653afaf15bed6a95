#pragma once

#include <QPixmap>
#include <QWidget>

class QDrag;
class QMimeData;

// The data of one palette tile, set as the item widget of its list entry so
// that a drag can find it. It draws nothing and lets every mouse event
// through to the list underneath, which does the selecting and dragging.
class CustomListItem : public QWidget {
public:
    CustomListItem(const QPixmap &pixmap, qint32 itemType, qint32 itemId, QWidget *parent = nullptr);
    ~CustomListItem() override;

    QPixmap pixmap;  // the tile's 100 x 25 image, also the drag image
    qint32 itemType; // the flow item type the tile creates (1 user-defined, 2..7 standard)
    qint32 itemId;   // 0 for a standard tile; 4131 + module position for a user tile

    // The drag record of this tile under the flow item MIME type; the caller
    // owns the result.
    QMimeData *CreateMimeData() const;

    // A drag carrying CreateMimeData(), with the tile image held at its
    // centre. Its parent is `source`; it is not started.
    QDrag *CreateDrag(QObject *source) const;
};
