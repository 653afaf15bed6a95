#pragma once

// Compares the layouts at its two inputs (mode NEW): per layer/datatype
// pair, the XOR of the flattened shapes of each top cell against the top
// cell of the same name, through the layout library. Hands on a layout of
// the differences on their own layers, logs a line per pair that differs
// and a total (or that nothing differs), and names the top cells found on
// one side only.

#include "FlowItem.h"

class FlowItem_Compare : public FlowItem {
public:
    explicit FlowItem_Compare(BasicLogger *logger);

    bool Drop() override;
    bool Execute() override;
    bool OpenResults() override;
    bool Reset() override;
    bool Properties() override;
    QString GetInfoString() override;
    QString GetTypeName() override;

    // After a run: whether the layouts differ (shapes, or top cells on one
    // side only); quenlo-run exits with its own status then.
    bool foundDifferences = false;
};
