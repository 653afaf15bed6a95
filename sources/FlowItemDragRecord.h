#pragma once

// The drag record between the item palettes and the flow view: two signed
// 32-bit integers in QDataStream's default (big-endian) byte order, the item
// type and the user item id, under one MIME type.

#include <QByteArray>
#include <QString>

extern const QString FlowItemMimeType; // "application/x-dndflowitemdata"

// User item ids: FirstUserItemId + the module's position in the module list;
// the flow view recognises UserItemIdCount of them.
constexpr int FirstUserItemId = 4131;
constexpr int UserItemIdCount = 11;

// The 8-byte payload. `userItemId` is 0 for the standard items.
QByteArray EncodeFlowItemDragRecord(int itemType, int userItemId);

// Reads the payload back. A field the payload is too short for reads as 0.
void DecodeFlowItemDragRecord(const QByteArray &payload, int *itemType, int *userItemId);
