/*
 * Edits a depth and a layer expression, and hands both back through its members after OK. The spin
 * box cannot hold the stored -1 for all levels, so 0 stands for it on screen.
 */
#include "Dlg_Flatten.h"

#include "DialogParts.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

Dlg_Flatten::Dlg_Flatten(int depth, const QString &layers)
    : QDialog(nullptr),
      depth(depth),
      layers(layers)
{
    setWindowTitle(tr("Flatten"));
    auto *box = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    depthBox = new QSpinBox(this);
    depthBox->setRange(0, 1000);
    depthBox->setSpecialValueText(tr("all"));
    // The special text appears at the range's minimum, so a stored -1 shows as "all".
    depthBox->setValue(depth < 0 ? 0 : depth);
    form->addRow(tr("Levels of references:"), depthBox);
    layersEdit = new QLineEdit(layers, this);
    layersEdit->setPlaceholderText(tr("all (or for example 1, 5/0, 1-10; then all levels)"));
    form->addRow(tr("Layers:"), layersEdit);
    box->addLayout(form);
    problemLabel = AddProblemLabel(this, box);
    AddOkCancel(this, box);
}

void Dlg_Flatten::accept()
{
    QString accepted;
    // Checked before either member is written, so a refusal leaves both unchanged.
    if (!TakeLayerExpression(layersEdit, problemLabel, &accepted))
        return;
    layers = accepted;
    // The reverse mapping: 0 becomes -1, and 3 stays 3.
    depth = depthBox->value() == 0 ? -1 : depthBox->value();
    QDialog::accept();
}
