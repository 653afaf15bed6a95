#pragma once

// Numbers shared by the program and item modules: they travel in flow item
// fields and in the drag record, so their values are fixed.

#include <QGraphicsItem>

// How an item gets the layout it works on before it executes.
enum LayoutOwnershipMode {
    NEW = 1,  // a fresh empty layout, owned
    COPY = 2, // a deep copy of the layout at the first input, owned
    LINK = 3, // the layout at the first input itself, not owned
    NONE = 4, // no layout
};

enum FlowItemState {
    READY = 1,
    EXECUTED = 3,
};

enum FlowItemPortDirection {
    INPUT = 1,
    OUTPUT = 2,
};

// Item type numbers, the same in FlowItem::itemType and the drag record.
enum FlowItemType {
    USER_DEFINED_ITEM = 1,
    IMPORT_ITEM = 2,
    EDIT_ITEM = 3,
    EXPORT_ITEM = 4,
    MAP_ITEM = 5,
    EXTRACT_ITEM = 6,
    HEAL_ITEM = 7,
    // After the first six: items added since, numbered on.
    FLATTEN_ITEM = 8,
    BOOLEAN_ITEM = 9,
    SIZE_ITEM = 10,
    COMPARE_ITEM = 11,
};

// Graphics item types by which the scene tells its own items apart.
enum FlowGraphicsType {
    FlowItemGraphicsType = QGraphicsItem::UserType + 1,
    FlowItemPortGraphicsType = QGraphicsItem::UserType + 2,
    FlowItemConnectionGraphicsType = QGraphicsItem::UserType + 3,
};
