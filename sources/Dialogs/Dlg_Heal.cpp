/*
 * Shows a copy of the heal settings in widgets and, on OK, replaces that copy as a whole. The
 * layer field is the one input that can be refused; the spin boxes keep their numbers within range
 * by themselves.
 */
#include "Dlg_Heal.h"

#include "DialogParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

Dlg_Heal::Dlg_Heal(const HealSettings &settings)
    : QDialog(nullptr),
      settings(settings)
{
    setWindowTitle(tr("Heal Layers"));
    auto *box = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layersEdit = new QLineEdit(settings.layers, this);
    layersEdit->setPlaceholderText(tr("none (for example 1, 5/0, 1-10, *)"));
    form->addRow(tr("Layers to heal:"), layersEdit);
    mergeBox = new QCheckBox(tr("Merge overlapping and touching shapes"), this);
    mergeBox->setChecked(settings.merge);
    form->addRow(mergeBox);
    repairBox = new QCheckBox(tr("Repair self-intersecting and degenerate boundaries"), this);
    repairBox->setChecked(settings.repair);
    form->addRow(repairBox);
    snapGridBox = new QSpinBox(this);
    snapGridBox->setRange(0, 1000000);
    snapGridBox->setSpecialValueText(tr("off"));
    snapGridBox->setValue(settings.snapGrid);
    form->addRow(tr("Snap to grid (database units):"), snapGridBox);
    maxPointsBox = new QSpinBox(this);
    // Set before the value, which the spin box clamps to this range: a stored 5 would show as 8
    // and be accepted as 8.
    maxPointsBox->setRange(8, 8191);
    maxPointsBox->setValue(settings.maxPoints);
    form->addRow(tr("At most points per polygon:"), maxPointsBox);
    scopeBox = new QComboBox(this);
    scopeBox->addItems({tr("Per cell"), tr("Flat")});
    // Flat is index 1 here, unlike in Dlg_Boolean, where it is index 0; accept() relies on the
    // same order.
    scopeBox->setCurrentIndex(settings.flat ? 1 : 0);
    form->addRow(tr("Scope:"), scopeBox);
    box->addLayout(form);

    problemLabel = AddProblemLabel(this, box);
    AddOkCancel(this, box);
}

void Dlg_Heal::accept()
{
    // Collected in a fresh object so that a refused expression leaves `settings` alone. It starts
    // from the defaults, not from the old values, so a field added to HealSettings must be copied
    // here too or OK would reset it.
    HealSettings accepted;
    if (!TakeLayerExpression(layersEdit, problemLabel, &accepted.layers))
        return;
    accepted.merge = mergeBox->isChecked();
    accepted.repair = repairBox->isChecked();
    accepted.snapGrid = snapGridBox->value();
    accepted.maxPoints = maxPointsBox->value();
    accepted.flat = scopeBox->currentIndex() == 1;
    settings = accepted;
    QDialog::accept();
}
