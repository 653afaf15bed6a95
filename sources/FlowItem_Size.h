#pragma once

// Grows or shrinks the shapes of a layer expression by a distance (database
// or user units; x and y apart), with KLayout's corner modes, on its own
// deep copy of the input (mode COPY), flat or per cell, into the same
// layers or one output layer, through the layout library. Without layers it
// hands on the copy unchanged.

#include "FlowItem.h"
#include "LayerOperationSettings.h"

class FlowItem_Size : public FlowItem {
public:
    explicit FlowItem_Size(BasicLogger *logger);

    bool Drop() override;
    bool Execute() override;
    bool OpenResults() override;
    bool Reset() override;
    bool Properties() override;
    QString GetInfoString() override;
    QString GetTypeName() override;

    SizeSettings settings;
};
