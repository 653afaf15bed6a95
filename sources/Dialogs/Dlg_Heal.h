#pragma once

#include "HealSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// Heal's settings: the layers (a layer expression; empty: heal nothing),
// merge, repair, snap grid, maximum points per polygon, and the scope (per
// cell or flat). OK refuses an expression that does not parse, with the
// reason shown.
class Dlg_Heal : public QDialog {
    Q_OBJECT
public:
    explicit Dlg_Heal(const HealSettings &settings);

    QLineEdit *layersEdit;
    QCheckBox *mergeBox;
    QCheckBox *repairBox;
    QSpinBox *snapGridBox;
    QSpinBox *maxPointsBox;
    QComboBox *scopeBox; // "Per cell", "Flat"
    HealSettings settings; // as accepted

    void accept() override;

private:
    QLabel *problemLabel;
};
