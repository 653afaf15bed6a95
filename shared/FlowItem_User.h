#pragma once

// The base of every item that an item module contributes: a linking item
// with a dark header. Compiled into modules, never into the program, which
// sees module items only through FlowItem.

#include "FlowItem.h"

class FlowItem_User : public FlowItem {
public:
    FlowItem_User(const QString &name, BasicLogger *logger);
    ~FlowItem_User() override;

    QString GetTypeName() override;
};
