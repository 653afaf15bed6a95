/*
 * Helpers that append the shared parts to a dialog's box and turn a failed check into a shown
 * reason. A dialog's accept() passes the label from AddProblemLabel to Refuse or
 * TakeLayerExpression and stays open on false.
 */
#include "DialogParts.h"

#include "LayerExpression.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

QLabel *AddProblemLabel(QDialog *dialog, QVBoxLayout *box)
{
    auto *label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("problemLabel"));
    label->setStyleSheet(QStringLiteral("color: #b00000;"));
    label->setWordWrap(true);
    label->hide();
    box->addWidget(label);
    return label;
}

void AddOkCancel(QDialog *dialog, QVBoxLayout *box)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    box->addWidget(buttons);
}

bool Refuse(QLabel *problem, const QString &reason)
{
    problem->setText(reason);
    problem->show();
    return false;
}

// `normal` is written only on success. Blank text must be handled before parsing, because an empty
// parse result is taken as the sign of failure; "  " therefore gives an empty expression and true.
bool TakeLayerExpression(const QLineEdit *field, QLabel *problem, QString *normal)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty()) {
        normal->clear();
        return true;
    }
    QString reason;
    const LayerExpression parsed = LayerExpression::Parse(text, &reason);
    if (parsed.IsEmpty())
        return Refuse(problem, reason);
    *normal = parsed.Text();
    return true;
}
