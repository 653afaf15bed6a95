#pragma once

#include <QDialog>

struct Layout;
class QTableWidget;

// A table of the layers of the first library of `layout`: the number
// (read-only) and the name, which can be edited in place. Nothing is written
// until OK, which stores every changed name, as UTF-8, into the layout
// (given, not owned; it must outlive the dialog). Names are not validated:
// empty and duplicate names are allowed. A null layout or one without a
// library gives an empty table.
class Dlg_Map : public QDialog {
    Q_OBJECT
public:
    explicit Dlg_Map(Layout *layout);

    QTableWidget *layersTable;
    Layout *layout;

    void accept() override;
};
