#pragma once

#include <QDialog>

struct ExtractSettings;
class QCheckBox;
class QLineEdit;
class QListWidget;

// Lets the user choose the layers an Extract item keeps. It edits the
// settings it is given (not owned; they must outlive the dialog) and has
// two forms: with a non-empty `layersMask` a line edit for the mask,
// otherwise a list of `layerList` with a check box per layer. Exactly one of
// `layersMaskEdit` and `layersList` is set, the other is null.
//
// OK in the list form writes every entry's tick back and the ticked numbers,
// in list order, to `selectedLayers`; with nothing ticked, or nothing to
// tick, the dialog stays open (Cancel still leaves it). Below the list,
// "Use this choice for the next runs" (unticked) sets `keepChoice`.
class Dlg_Extract : public QDialog {
    Q_OBJECT
public:
    explicit Dlg_Extract(ExtractSettings *settings);

    QLineEdit *layersMaskEdit = nullptr;
    QListWidget *layersList = nullptr;
    QCheckBox *keepChoiceBox = nullptr; // in the list form only
    ExtractSettings *settings;

    void accept() override;
};
