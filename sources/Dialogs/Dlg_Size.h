#pragma once

#include "LayerOperationSettings.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

// Size's settings: the layers (a layer expression; empty: size nothing),
// the x and y distances (> 0 grows, < 0 shrinks) in database or user
// units, KLayout's corner mode, the output layer (empty: each layer into
// itself) and the scope. OK refuses an expression or output layer that does
// not parse, and distances of different signs, with the reason shown.
class Dlg_Size : public QDialog {
    Q_OBJECT
public:
    explicit Dlg_Size(const SizeSettings &settings);

    QLineEdit *layersEdit;
    QDoubleSpinBox *dxBox;
    QDoubleSpinBox *dyBox;
    QComboBox *unitBox;  // "database units", "user units"
    QComboBox *modeBox;  // modes 0-5
    QLineEdit *outputEdit;
    QComboBox *scopeBox; // "Flat", "Per cell"
    SizeSettings settings; // as accepted

    void accept() override;

private:
    QLabel *problemLabel;
};
