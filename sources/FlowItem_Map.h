#pragma once

#include "FlowItem.h"
#include "LayerMapping.h"

// Names the layers of the layout at its input in a table. Without a stored
// table it asks at each execution and works on the layout of the item above
// itself (mode LINK), not on a copy, so the names it writes are seen by that
// item and by every item below. With one (`table`, set with its settings
// button and kept in the flow file) it applies the table without asking;
// a table that renumbers works on its own copy (mode COPY), so that the
// item above keeps its numbers and a second execution maps from them again.
class FlowItem_Map : public FlowItem {
public:
    explicit FlowItem_Map(BasicLogger *logger);

    bool Drop() override;
    // Applies the stored table, or runs the dialog on `layout`; true on OK
    // (names written), false on Cancel (nothing written).
    bool Execute() override;
    bool OpenResults() override;
    bool Reset() override;
    bool Properties() override;
    QString GetInfoString() override;
    QString GetTypeName() override;

    // Takes a table (empty: ask at each run) and the ownership mode it needs.
    void SetTable(const LayerMapping &mapping);
    const LayerMapping &Table() const { return table; }

private:
    LayerMapping table;
};
