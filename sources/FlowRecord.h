#pragma once

// A flow as plain data: what a flow file holds and what the undo commands
// keep of items they removed. No layouts, no results: an item rebuilt from
// its record is ready, as after a drop.

#include <QMap>
#include <QPointF>
#include <QString>
#include <QVector>

// Keys of the values the program attaches to flow items with
// QGraphicsItem::setData (the item classes themselves stay as they are: their
// layout is shared with modules).
enum FlowItemDataKey {
    FlowItemIdKey = 0x514e,     // int: the item's identity on its canvas
    FlowItemModuleKey = 0x514f, // QString: a user item's module file name
};

struct FlowItemRecord {
    int id = 0;       // identity on the canvas; in a file, the item's index
    int itemType = 0; // FlowItemType
    QString name;
    QPointF position; // scene coordinates of the item's centre
    // Stacking value (a click raises an item); kept by undo records, a flow
    // file keeps the stacking by the order of its items.
    double z = 0.0;
    // User-defined items: the module's library file name (no folder) and the
    // caption of its palette tile.
    QString moduleFile;
    QString moduleTile;
    // What the item holds from its drop, by setting name: file paths, always
    // absolute here (a flow file stores them relative to its folder where
    // they lie below it).
    QMap<QString, QString> settings;
};

// Ports by their index in the item's outputPorts and inputPorts.
struct FlowConnectionRecord {
    int sourceItem = 0;
    int sourcePort = 0;
    int destItem = 0;
    int destPort = 0;

    bool operator==(const FlowConnectionRecord &other) const
    {
        return sourceItem == other.sourceItem && sourcePort == other.sourcePort && destItem == other.destItem
            && destPort == other.destPort;
    }
};

struct FlowRecord {
    QVector<FlowItemRecord> items;
    QVector<FlowConnectionRecord> connections;
};
