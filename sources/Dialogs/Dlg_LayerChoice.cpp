/*
 * Keeps a typed layer expression and an optional tick list side by side. The expression sets the
 * ticks once, when the list is built; after that ticks rewrite the text, but typing does not
 * change the ticks. OK reads the text field alone.
 */
#include "Dlg_LayerChoice.h"

#include "DialogParts.h"
#include "LayerExpression.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

Dlg_LayerChoice::Dlg_LayerChoice(const QString &expression, const QStringList &inputPairs)
    : QDialog(nullptr),
      pairsList(nullptr),
      expression(expression)
{
    setWindowTitle(tr("Layers to Keep"));
    resize(320, inputPairs.isEmpty() ? 140 : 420);
    auto *box = new QVBoxLayout(this);
    box->addWidget(new QLabel(tr("Layers to keep (for example 5, 5/0, 1-10, *; empty: ask at each run):"), this));
    expressionEdit = new QLineEdit(expression, this);
    box->addWidget(expressionEdit);

    const LayerExpression current = LayerExpression::Parse(expression, nullptr);
    if (!inputPairs.isEmpty()) {
        box->addWidget(new QLabel(tr("Layers at the input:"), this));
        pairsList = new QListWidget(this);
        for (const QString &pair : inputPairs) {
            auto *entry = new QListWidgetItem(pair, pairsList);
            entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
            // For "5/0" the slash is at 1, so layer 5 and datatype 0 are tested against the
            // expression.
            const int slash = pair.indexOf(QLatin1Char('/'));
            const bool kept = current.Selects(pair.left(slash).toInt(), pair.mid(slash + 1).toInt());
            entry->setCheckState(kept ? Qt::Checked : Qt::Unchecked);
        }
        box->addWidget(pairsList);
        // Connected after the list is filled; otherwise setting the first check states would call
        // TakeTicks and overwrite the given expression.
        connect(pairsList, &QListWidget::itemChanged, this, &Dlg_LayerChoice::TakeTicks);
    }

    problemLabel = AddProblemLabel(this, box);
    AddOkCancel(this, box);
}

void Dlg_LayerChoice::TakeTicks()
{
    QStringList ticked;
    for (int i = 0; i < pairsList->count(); ++i)
        if (pairsList->item(i)->checkState() == Qt::Checked)
            ticked << pairsList->item(i)->text();
    // Replaces the whole text, ranges included: with "1-10" and the pairs 1/0 and 5/0, unticking
    // 5/0 leaves "1/0". With no tick left the text becomes empty.
    expressionEdit->setText(ticked.join(QLatin1Char(',')));
}

void Dlg_LayerChoice::accept()
{
    QString accepted;
    if (!TakeLayerExpression(expressionEdit, problemLabel, &accepted))
        return;
    expression = accepted;
    QDialog::accept();
}
