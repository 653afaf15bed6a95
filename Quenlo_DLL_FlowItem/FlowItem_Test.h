#pragma once

// The DUMP item: a sink with one input that logs a summary of the layout
// at its input each time it executes. It never becomes executed, so a flow
// run stops after it.

#include "FlowItem_User.h"

class FlowItem_Test : public FlowItem_User {
public:
    explicit FlowItem_Test(BasicLogger *logger);

    bool Drop() override;
    bool Execute() override;
    bool OpenResults() override;
    bool Reset() override;
    bool Properties() override;
    QString GetInfoString() override;
};

// The module's caption, the name of every DUMP item and the %1 of its messages.
extern const QString DumpCaption;
