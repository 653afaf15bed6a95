#pragma once

#include "ExtractSettings.h"
#include "FlowItem.h"

// Keeps chosen layers of the layout at its input. It works on its own deep
// copy (mode COPY), so the item above never sees the reduction. Without a
// stored choice each execution lists the copy's layers, asks which to keep
// and removes everything else from the copy; with one (`keptLayers`, a
// layer expression kept in the flow file) it keeps those layer/datatype
// pairs without asking.
class FlowItem_Extract : public FlowItem {
public:
    explicit FlowItem_Extract(BasicLogger *logger);

    bool Drop() override;
    // True when the layers were chosen and the copy reduced; false when the
    // input is missing, the dialog was cancelled (the copy stays whole), or
    // the stored choice keeps nothing of the input.
    bool Execute() override;
    // Shows the reduced layout in the main window's layout viewer.
    bool OpenResults() override;
    bool Reset() override;
    bool Properties() override;
    QString GetInfoString() override;
    QString GetTypeName() override;

    ExtractSettings settings;
    // The stored choice, a layer expression ("3/0,5"); empty: ask at each run.
    QString keptLayers;

private:
    // Execute with a stored choice: no dialog.
    bool KeepStoredChoice();
};
