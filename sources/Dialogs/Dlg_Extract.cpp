/*
 * Shows either a mask field or a tick list, chosen by the settings it is given, and writes the
 * user's answer straight into those settings. The constructor builds one form, and accept() tells
 * which by whether layersMaskEdit is set. The mask is stored as typed; the list form closes only
 * with at least one layer ticked.
 */
#include "Dlg_Extract.h"

#include "ExtractSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

Dlg_Extract::Dlg_Extract(ExtractSettings *settings)
    : QDialog(nullptr),
      settings(settings)
{
    setWindowTitle(tr("Import Layout"));
    resize(300, 400);
    auto *box = new QVBoxLayout(this);

    // The form is fixed here for the dialog's life; the pointers of the other form stay null, so
    // accept() must not use them before checking.
    if (!settings->layersMask.isEmpty()) {
        box->addWidget(new QLabel(tr("Layers mask:"), this));
        layersMaskEdit = new QLineEdit(settings->layersMask, this);
        box->addWidget(layersMaskEdit);
    } else {
        box->addWidget(new QLabel(tr("Layers info:"), this));
        layersList = new QListWidget(this);
        for (const LayerListEntry &entry : settings->layerList) {
            auto *item = new QListWidgetItem(entry.label, layersList);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(entry.checked ? Qt::Checked : Qt::Unchecked);
        }
        box->addWidget(layersList);
        keepChoiceBox = new QCheckBox(tr("Use this choice for the next runs"), this);
        box->addWidget(keepChoiceBox);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &Dlg_Extract::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &Dlg_Extract::reject);
    box->addWidget(buttons);
}

void Dlg_Extract::accept()
{
    if (layersMaskEdit) {
        settings->layersMask = layersMaskEdit->text();
        QDialog::accept();
        return;
    }

    // Cleared first so that a second OK, after one that was refused, does not append the same
    // layers again. The ticks and this list change even when OK is then refused, so the caller
    // should use them only after acceptance.
    settings->selectedLayers.clear();
    if (settings->layerList.isEmpty())
        return;
    // The list was built from layerList, one item per entry in order, and
    // cannot be reordered, so rows and entries correspond.
    const int rows = std::min(layersList->count(), settings->layerList.size());
    for (int row = 0; row < rows; ++row) {
        LayerListEntry &entry = settings->layerList[row];
        entry.checked = layersList->item(row)->checkState() == Qt::Checked;
        // The label has to be a plain number: "17" gives 17, while text that is not a number gives
        // 0.
        if (entry.checked)
            settings->selectedLayers.append(entry.label.toInt());
    }
    if (settings->selectedLayers.isEmpty())
        return;
    settings->keepChoice = keepChoiceBox->isChecked();
    QDialog::accept();
}
