#pragma once

// Combines layers by rules "A op B -> C" (BooleanRules.h), applied in
// order, on its own deep copy of the input (mode COPY), flat or per cell,
// the output layer's shapes replaced or added to, through the layout
// library. Without rules it hands on the copy unchanged.

#include "FlowItem.h"
#include "LayerOperationSettings.h"

class FlowItem_Boolean : public FlowItem {
public:
    explicit FlowItem_Boolean(BasicLogger *logger);

    bool Drop() override;
    bool Execute() override;
    bool OpenResults() override;
    bool Reset() override;
    bool Properties() override;
    QString GetInfoString() override;
    QString GetTypeName() override;

    BooleanSettings settings;
};
