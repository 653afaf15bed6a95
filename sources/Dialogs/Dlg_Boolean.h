#pragma once

#include "LayerOperationSettings.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPlainTextEdit;

// Boolean's settings: the rules, one per line ("1 AND 2 -> 100/0"), the
// scope (flat or per cell) and whether the output layer's shapes are
// replaced or added to. OK refuses a rule that does not parse, with the
// reason shown.
class Dlg_Boolean : public QDialog {
    Q_OBJECT
public:
    explicit Dlg_Boolean(const BooleanSettings &settings);

    QPlainTextEdit *rulesEdit;
    QComboBox *scopeBox;  // "Flat", "Per cell"
    QComboBox *outputBox; // "Replace the output layer", "Add to the output layer"
    BooleanSettings settings; // as accepted, rules in normal form

    void accept() override;

private:
    QLabel *problemLabel;
};
