#pragma once

#include "FlowItem.h"

// Names the layers of the layout at its input in a table. It works on the
// layout of the item above itself (mode LINK), not on a copy, so the names
// it writes are seen by that item and by every item below.
class FlowItem_Map : public FlowItem {
public:
    explicit FlowItem_Map(BasicLogger *logger);

    bool Drop() override;
    // Runs the table on `layout`; true on OK (names written), false on
    // Cancel (nothing written).
    bool Execute() override;
    bool OpenResults() override;
    bool Reset() override;
    bool Properties() override;
    QString GetInfoString() override;
    QString GetTypeName() override;
};
