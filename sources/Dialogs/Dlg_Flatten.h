#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QSpinBox;

// Flatten's settings: how many levels of references to replace (0 with
// the special text "all") and which layers (a layer expression; empty:
// all, and only then does the depth count). OK refuses an expression that
// does not parse, with the reason shown.
class Dlg_Flatten : public QDialog {
    Q_OBJECT
public:
    Dlg_Flatten(int depth, const QString &layers);

    QSpinBox *depthBox;
    QLineEdit *layersEdit;
    int depth;      // -1: all levels
    QString layers; // as accepted, normal form

    void accept() override;

private:
    QLabel *problemLabel;
};
