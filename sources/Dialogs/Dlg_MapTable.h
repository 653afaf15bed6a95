#pragma once

#include "LayerMapping.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QTableWidget;

// Map's settings: a table of rows "From", "To", "Name" (LayerMapping.h),
// which Map applies at each run without asking. Rows can be added and
// removed; a row with neither a target nor a name is left out. OK checks
// every row and, when one is wrong, stays open with the row and the reason
// shown. An empty table means: ask for the names at each run.
class Dlg_MapTable : public QDialog {
    Q_OBJECT
public:
    // `inputLayers`: the layer/datatype pairs at the item's input, offered
    // as rows of an empty table (may be empty).
    Dlg_MapTable(const LayerMapping &mapping, const QStringList &inputLayers);

    QTableWidget *rowsTable;
    // The table as accepted.
    LayerMapping mapping;

    void accept() override;

private:
    void AddRow(const QString &from, const QString &to, const QString &name);
    QLabel *problemLabel;
};
