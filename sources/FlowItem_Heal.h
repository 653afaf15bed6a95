#pragma once

// Sits inside a flow (one input, one output) and repairs layers: with mode
// COPY the executor hands it a deep copy of its input, in which it merges
// and repairs the shapes of the layers its settings name, per cell or flat
// (HealSettings.h), through the layout library. Without layers it passes
// the copy on unchanged.

#include "FlowItem.h"
#include "HealSettings.h"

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

    HealSettings settings;
};
