#pragma once

// Replaces each top cell's references by the shapes and texts they place,
// on its own deep copy of the input (mode COPY): to all depths or to a
// depth, for all layers or those of a layer expression (then to all
// depths), through the layout library. Cells no longer placed go.

#include "FlowItem.h"

#include <QString>

class FlowItem_Flatten : public FlowItem {
public:
    explicit FlowItem_Flatten(BasicLogger *logger);

    bool Drop() override;
    bool Execute() override;
    bool OpenResults() override;
    bool Reset() override;
    bool Properties() override;
    QString GetInfoString() override;
    QString GetTypeName() override;

    int depth = -1;  // levels of references replaced; -1: all
    QString layers;  // a layer expression; empty: all layers
};
