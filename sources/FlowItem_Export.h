#pragma once

// Ends a flow (one input, no output). With mode NONE it owns no layout.
// Without an output file each operation only logs that it was called and
// succeeds. Once an output file is chosen (the gear button), Execute writes
// the layout at its input to that file as a GDSII stream.

#include "FlowItem.h"

#include <QString>

class FlowItem_Export : public FlowItem {
public:
    explicit FlowItem_Export(BasicLogger *logger);

    bool Drop() override;
    // With an output file: writes the input layout to it; false when there
    // is no input layout or the write fails (the file is then untouched).
    bool Execute() override;
    bool OpenResults() override;
    bool Reset() override;
    // Logs, then asks for the output file in a save dialog; cancelling
    // keeps the file chosen before.
    bool Properties() override;
    QString GetInfoString() override;
    QString GetTypeName() override;

    // The file Execute writes; empty when none was chosen.
    const QString &outputFileName() const { return outputFile; }
    // Sets the file and shows its type and name on the item (the path as
    // tool tip), as Import shows its input file.
    void setOutputFileName(const QString &fileName);

    // Boundaries of more points are cut into pieces, and paths of more
    // into consecutive paths, in the file written (the layout at the input
    // stays as it is); 0: written whole, over several XY records.
    int maxPoints = DefaultMaxPoints;
    // The copy to write when some shape has more points, cut; null when the
    // input can be written as it is.
    Layout *CutCopyOf(Layout *input);
    static constexpr int DefaultMaxPoints = 8000;

private:
    QString outputFile;
};
