#pragma once

// The item of the loader's test modules: a linking item with one input that
// logs its drop and does nothing else.

#include "FlowItem_User.h"

class TestModuleItem : public FlowItem_User {
public:
    TestModuleItem(const QString &name, BasicLogger *logger);

    bool Drop() override;
    bool Execute() override;
    bool OpenResults() override;
    bool Reset() override;
    bool Properties() override;
    QString GetInfoString() override;
};
