#include "Dlg_Flatten.h"

#include "LayerExpression.h"

#include <QDialogButtonBox>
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
    depthBox->setValue(depth < 0 ? 0 : depth);
    form->addRow(tr("Levels of references:"), depthBox);
    layersEdit = new QLineEdit(layers, this);
    layersEdit->setPlaceholderText(tr("all (or for example 1, 5/0, 1-10; then all levels)"));
    form->addRow(tr("Layers:"), layersEdit);
    box->addLayout(form);
    problemLabel = new QLabel(this);
    problemLabel->setObjectName(QStringLiteral("problemLabel"));
    problemLabel->setStyleSheet(QStringLiteral("color: #b00000;"));
    problemLabel->hide();
    box->addWidget(problemLabel);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &Dlg_Flatten::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &Dlg_Flatten::reject);
    box->addWidget(buttons);
}

void Dlg_Flatten::accept()
{
    const QString text = layersEdit->text().trimmed();
    QString accepted;
    if (!text.isEmpty()) {
        QString problem;
        const LayerExpression parsed = LayerExpression::Parse(text, &problem);
        if (parsed.IsEmpty()) {
            problemLabel->setText(problem);
            problemLabel->show();
            return;
        }
        accepted = parsed.Text();
    }
    layers = accepted;
    depth = depthBox->value() == 0 ? -1 : depthBox->value();
    QDialog::accept();
}
