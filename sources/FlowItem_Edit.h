#pragma once

// The second input item: on drop it copies the empty template layout
// "templates/Empty.bin.gds" (relative to the working directory) into a new
// temporary file, whose name it shows; the file is deleted with the item.
// Its other operations only log; the layout it hands on is the empty one
// the executor gives it (mode NEW).

#include "FlowItem.h"

extern const QString EditItemName;         // "EDIT", also %1 of its messages
extern const QString EditTemplateFilePath; // "templates/Empty.bin.gds"

class FlowItem_Edit : public FlowItem {
public:
    explicit FlowItem_Edit(BasicLogger *logger);
    // Deletes the temporary file, if it is still there.
    ~FlowItem_Edit() override;

    bool Drop() override;
    bool Execute() override;
    bool OpenResults() override;
    bool Reset() override;
    bool Properties() override;
    QString GetInfoString() override;
    QString GetTypeName() override;

    QString tempFilePath; // full path of the temporary layout file; empty before Drop
};
