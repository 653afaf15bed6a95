/*
 * Edits a copy of the Boolean settings: the constructor fills the widgets from it and accept()
 * writes them back once the rules parse. The caller's object is not touched, so the result is read
 * from `settings` after the dialog is accepted.
 */
#include "Dlg_Boolean.h"

#include "BooleanRules.h"
#include "DialogParts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

Dlg_Boolean::Dlg_Boolean(const BooleanSettings &settings)
    : QDialog(nullptr),
      settings(settings)
{
    setWindowTitle(tr("Boolean"));
    auto *box = new QVBoxLayout(this);
    box->addWidget(new QLabel(tr("Rules, one per line, applied in order (A op B -> output, op one of AND, OR, XOR, NOT):"), this));
    rulesEdit = new QPlainTextEdit(this);
    rulesEdit->setPlaceholderText(tr("1 AND 2 -> 100/0\n100/0 NOT 3 -> 101/0"));
    // The rules are kept as one string joined by "; ", while the editor shows one per line;
    // accept() makes the opposite change before parsing.
    rulesEdit->setPlainText(BooleanRules::Parse(settings.rules, nullptr).Text().replace(QLatin1String("; "), QLatin1String("\n")));
    box->addWidget(rulesEdit);
    auto *form = new QFormLayout;
    scopeBox = new QComboBox(this);
    scopeBox->addItems({tr("Flat"), tr("Per cell")});
    scopeBox->setCurrentIndex(settings.flat ? 0 : 1);
    form->addRow(tr("Scope:"), scopeBox);
    outputBox = new QComboBox(this);
    outputBox->addItems({tr("Replace the output layer"), tr("Add to the output layer")});
    outputBox->setCurrentIndex(settings.replace ? 0 : 1);
    form->addRow(tr("Output:"), outputBox);
    box->addLayout(form);
    problemLabel = AddProblemLabel(this, box);
    AddOkCancel(this, box);
}

void Dlg_Boolean::accept()
{
    QString problem;
    const QString text = rulesEdit->toPlainText().split(QLatin1Char('\n')).join(QLatin1String("; "));
    const BooleanRules rules = BooleanRules::Parse(text, &problem);
    // The problem text decides, not the number of rules. Returning here leaves `settings` as it
    // was and the dialog open.
    if (!problem.isEmpty()) {
        Refuse(problemLabel, problem);
        return;
    }
    settings.rules = rules.Text();
    settings.flat = scopeBox->currentIndex() == 0;
    // The indexes depend on the order of addItems in the constructor: 0 is replace, 1 is add.
    settings.replace = outputBox->currentIndex() == 0;
    QDialog::accept();
}
