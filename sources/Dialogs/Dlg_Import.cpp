#include "Dlg_Import.h"

#include "LayerExpression.h"
#include "RecentFolders.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A browse button no wider than its text needs.
QPushButton *BrowseButton(QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("..."), parent);
    // The width follows the button's own font: a text 12 pixels wide gives a button of 28.
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 16);
    return button;
}

// Only regular files: a directory, a device or a pipe would make the later
// read fail or block.
bool IsRegularFile(const QString &path)
{
    const QFileInfo info(path);
    // QFileInfo looks through symbolic links, so a link to a regular file passes and a link to a
    // directory does not.
    return !path.isEmpty() && info.exists() && info.isFile();
}

} // namespace

Dlg_Import::Dlg_Import()
    : QDialog(nullptr)
{
    setWindowTitle(tr("Import Layout"));
    auto *box = new QVBoxLayout(this);

    box->addWidget(new QLabel(tr("Layout:"), this));
    auto *layoutRow = new QHBoxLayout;
    layoutEdit = new QLineEdit(this);
    layoutEdit->setMinimumWidth(400);
    // Stretch 1 here against 0 for the button gives all extra width of the row to the path.
    layoutRow->addWidget(layoutEdit, 1);
    QPushButton *layoutButton = BrowseButton(this);
    layoutRow->addWidget(layoutButton, 0, Qt::AlignRight);
    box->addLayout(layoutRow);
    connect(layoutButton, &QPushButton::clicked, this, &Dlg_Import::OnOpenLayoutClick);

    box->addWidget(new QLabel(tr("Mapping File:"), this));
    auto *mappingRow = new QHBoxLayout;
    mappingEdit = new QLineEdit(this);
    mappingEdit->setMinimumWidth(300);
    mappingRow->addWidget(mappingEdit, 1);
    QPushButton *mappingButton = BrowseButton(this);
    mappingRow->addWidget(mappingButton, 0, Qt::AlignRight);
    box->addLayout(mappingRow);
    connect(mappingButton, &QPushButton::clicked, this, &Dlg_Import::OnOpenMappingClick);

    auto *separator = new QWidget(this);
    separator->setFixedHeight(2);
    separator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    separator->setStyleSheet(QStringLiteral("background-color: #c0c0c0;"));
    box->addWidget(separator);

    auto *maskRow = new QHBoxLayout;
    maskRow->setContentsMargins(10, 10, 10, 0);
    maskRow->addWidget(new QLabel(tr("Layers mask"), this));
    layersMaskEdit = new QLineEdit(QStringLiteral("*"), this);
    maskRow->addWidget(layersMaskEdit, 1);
    box->addLayout(maskRow);

    auto *boxesRow = new QHBoxLayout;
    boxesRow->setContentsMargins(10, 0, 10, 10);
    boxesCheckBox = new QCheckBox(tr("Convert boundaries to boxes if possible"), this);
    boxesCheckBox->setChecked(false);
    boxesRow->addWidget(boxesCheckBox);
    box->addLayout(boxesRow);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK runs the override below with its tests; Cancel goes straight to QDialog's reject() and
    // closes whatever the edits hold.
    connect(buttons, &QDialogButtonBox::accepted, this, &Dlg_Import::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &Dlg_Import::reject);
    box->addWidget(buttons);
}

void Dlg_Import::OnOpenLayoutClick()
{
    const QString path =
        QFileDialog::getOpenFileName(nullptr, tr("Open Layout File"), RecentFolders::StartFolder(RecentFolders::Layout),
                                     tr("GDSII Files (*.gds *.gdsii);;MSK Files(*.msk)"));
    RecentFolders::Remember(RecentFolders::Layout, path);
    if (!path.isEmpty())
        layoutEdit->setText(path);
}

void Dlg_Import::OnOpenMappingClick()
{
    const QString path =
        QFileDialog::getOpenFileName(nullptr, tr("Open Tech File"), RecentFolders::StartFolder(RecentFolders::TechFile),
                                     tr("Cadence Tech Files (*.tf)"));
    RecentFolders::Remember(RecentFolders::TechFile, path);
    if (!path.isEmpty())
        mappingEdit->setText(path);
}

void Dlg_Import::accept()
{
    if (!IsRegularFile(layoutEdit->text()))
        return;
    // The suffix test is case-sensitive on purpose: only ".tf" is a
    // technology file here.
    const QString mapping = mappingEdit->text();
    if (!mapping.isEmpty() && !(IsRegularFile(mapping) && QFileInfo(mapping).suffix() == QLatin1String("tf")))
        return;
    // The mask is the one field refused with a reason: what is wrong with
    // an expression is not plain to see.
    QString problem;
    if (LayerExpression::Parse(layersMaskEdit->text(), &problem).IsEmpty()) {
        ShowMaskProblem(QStringLiteral("Layers mask %1").arg(problem));
        return;
    }
    QDialog::accept();
}

void Dlg_Import::ShowMaskProblem(const QString &problem)
{
    // Made at the first refusal, so that the dialog is as it always was
    // until then.
    if (!maskProblemLabel) {
        maskProblemLabel = new QLabel(this);
        maskProblemLabel->setObjectName(QStringLiteral("maskProblemLabel"));
        maskProblemLabel->setStyleSheet(QStringLiteral("color: #b00000;"));
        maskProblemLabel->setWordWrap(true);
        auto *box = static_cast<QVBoxLayout *>(layout());
        // Right below the mask row (the sixth entry of the box).
        box->insertWidget(6, maskProblemLabel);
    }
    maskProblemLabel->setText(problem);
    maskProblemLabel->show();
}
