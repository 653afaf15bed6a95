#pragma once

// Sits inside a flow (one input, one output). A placeholder: each operation
// logs that it was called and succeeds; with mode COPY the executor hands it
// a deep copy of its input, which it passes on unchanged.

#include "FlowItem.h"

class FlowItem_Heal : public FlowItem {
public:
    explicit FlowItem_Heal(BasicLogger *logger);

    bool Drop() override;
    bool Execute() override;
    bool OpenResults() override;
    bool Reset() override;
    bool Properties() override;
    QString GetInfoString() override;
    QString GetTypeName() override;
};
