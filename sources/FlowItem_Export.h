#pragma once

// Ends a flow (one input, no output). A placeholder: each operation logs
// that it was called and succeeds; with mode NONE it gets no layout.

#include "FlowItem.h"

class FlowItem_Export : public FlowItem {
public:
    explicit FlowItem_Export(BasicLogger *logger);

    bool Drop() override;
    bool Execute() override;
    bool OpenResults() override;
    bool Reset() override;
    bool Properties() override;
    QString GetInfoString() override;
    QString GetTypeName() override;
};
