/*
 * Packs an item type and a user item id into a drag payload and unpacks it; both functions must
 * keep the same field order.
 */
#include "FlowItemDragRecord.h"

#include <QDataStream>
#include <QIODevice>

const QString FlowItemMimeType = QStringLiteral("application/x-dndflowitemdata");

QByteArray EncodeFlowItemDragRecord(int itemType, int userItemId)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    // The casts fix each field at four bytes: id 4131 becomes 00 00 10 23.
    stream << qint32(itemType) << qint32(userItemId);
    return payload;
}

void DecodeFlowItemDragRecord(const QByteArray &payload, int *itemType, int *userItemId)
{
    // QDataStream leaves a value it cannot read in full at 0.
    QDataStream stream(payload);
    qint32 type = 0;
    qint32 id = 0;
    stream >> type >> id;
    *itemType = type;
    *userItemId = id;
}
