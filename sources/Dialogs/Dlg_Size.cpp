/*
 * Shows the settings for sizing layers in a form and reads them back on OK. The constructor fills
 * the fields from the given settings; accept() checks them in turn, stops at the first problem
 * with its reason shown, and replaces `settings` only when all have passed. The combo boxes carry
 * their meaning in the index, so the order of their entries must match accept().
 */
#include "Dlg_Size.h"

#include "DialogParts.h"
#include "LayerMapping.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

Dlg_Size::Dlg_Size(const SizeSettings &settings)
    : QDialog(nullptr),
      settings(settings)
{
    setWindowTitle(tr("Size Layers"));
    auto *box = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layersEdit = new QLineEdit(settings.layers, this);
    layersEdit->setPlaceholderText(tr("none (for example 1, 5/0, 1-10)"));
    form->addRow(tr("Layers to size:"), layersEdit);
    const auto distanceBox = [this](double value) {
        auto *spin = new QDoubleSpinBox(this);
        // Range and decimals come before the value, since setValue() clamps and rounds to the
        // limits in force at that moment.
        spin->setRange(-1e9, 1e9);
        spin->setDecimals(6);
        spin->setValue(value);
        return spin;
    };
    dxBox = distanceBox(settings.dx);
    form->addRow(tr("Grow across vertical edges (x; < 0 shrinks):"), dxBox);
    dyBox = distanceBox(settings.dy);
    form->addRow(tr("Grow across horizontal edges (y):"), dyBox);
    unitBox = new QComboBox(this);
    unitBox->addItems({tr("database units"), tr("user units")});
    unitBox->setCurrentIndex(settings.userUnits ? 1 : 0);
    form->addRow(tr("Distances in:"), unitBox);
    modeBox = new QComboBox(this);
    modeBox->addItems({tr("0: cut every corner"), tr("1: cut corners over 45 degrees"),
                       tr("2: cut corners over 90 degrees (square corners kept)"), tr("3: cut corners over 135 degrees"),
                       tr("4: cut corners over about 168 degrees"), tr("5: cut corners over about 179 degrees")});
    // The index is the mode number itself. A stored mode outside 0-5 is pulled to the nearest end:
    // 9 shows as 5, -1 as 0.
    modeBox->setCurrentIndex(qBound(0, settings.mode, 5));
    form->addRow(tr("Corners:"), modeBox);
    outputEdit = new QLineEdit(settings.output, this);
    outputEdit->setPlaceholderText(tr("each layer into itself (or for example 101/0)"));
    form->addRow(tr("Output layer:"), outputEdit);
    scopeBox = new QComboBox(this);
    scopeBox->addItems({tr("Flat"), tr("Per cell")});
    scopeBox->setCurrentIndex(settings.flat ? 0 : 1);
    form->addRow(tr("Scope:"), scopeBox);
    box->addLayout(form);
    problemLabel = AddProblemLabel(this, box);
    AddOkCancel(this, box);
}

void Dlg_Size::accept()
{
    SizeSettings accepted;
    if (!TakeLayerExpression(layersEdit, problemLabel, &accepted.layers))
        return;
    const QString output = outputEdit->text().trimmed();
    int layer = 0, datatype = -1;
    QString problem;
    if (!output.isEmpty() && !LayerMapping::ParseLayer(output, &layer, &datatype, &problem)) {
        Refuse(problemLabel, tr("Output layer: %1").arg(problem));
        return;
    }
    accepted.dx = dxBox->value();
    accepted.dy = dyBox->value();
    // A zero goes with either sign: 2 and 0 pass, 2 and -1 are refused.
    if ((accepted.dx > 0 && accepted.dy < 0) || (accepted.dx < 0 && accepted.dy > 0)) {
        Refuse(problemLabel, tr("The x and y distances must not differ in sign."));
        return;
    }
    // An output without a datatype gets datatype 0: "101" is parsed as 101 and -1 and stored as
    // "101/0". An empty field stays empty.
    accepted.output = output.isEmpty() ? QString() : QStringLiteral("%1/%2").arg(layer).arg(datatype < 0 ? 0 : datatype);
    accepted.userUnits = unitBox->currentIndex() == 1;
    accepted.mode = modeBox->currentIndex();
    accepted.flat = scopeBox->currentIndex() == 0;
    settings = accepted;
    QDialog::accept();
}
