#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

// Asks for the layout file of an Import item and, optionally, a Cadence
// technology file that names its layers. The caller reads the line edits
// after exec() returns. OK closes the dialog only when the layout file is an
// existing regular file and the technology file is either left empty or an
// existing regular file ending in ".tf"; otherwise it stays open, silently.
// The layers mask (a layer expression, "*" for all) must parse; a mask that
// does not is refused with its reason shown below it.
class Dlg_Import : public QDialog {
    Q_OBJECT
public:
    Dlg_Import();

    QLineEdit *layoutEdit;
    QLineEdit *mappingEdit;
    QLineEdit *layersMaskEdit;
    QCheckBox *boxesCheckBox;

public slots:
    void OnOpenLayoutClick();
    void OnOpenMappingClick();

public:
    void accept() override;

private:
    void ShowMaskProblem(const QString &problem);
    QLabel *maskProblemLabel = nullptr;
};
