#pragma once

// Answers to the dialogs of the Import and Extract items, given from a
// timer while the item under test runs them modally.

#include "AppTestSupport.h"

#include "Dlg_Extract.h"
#include "Dlg_Import.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <functional>

inline void Press(QDialog *dialog, bool ok)
{
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QTest::mouseClick(buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
}

// Answers the next Import dialog with the given files and OK; a dialog that
// OK leaves open is cancelled.
inline void AnswerImport(const QString &layoutPath, const QString &techPath = QString())
{
    OnModal([=](QWidget *modal) {
        auto *dialog = qobject_cast<Dlg_Import *>(modal);
        if (!dialog) {
            qWarning("not the Import dialog");
            return;
        }
        dialog->layoutEdit->setText(layoutPath);
        dialog->mappingEdit->setText(techPath);
        Press(dialog, true);
        if (dialog->isVisible())
            Press(dialog, false);
    });
}

// What an Extract dialog offered: each label, with "+" when it came ticked.
struct ExtractAnswer {
    QStringList offered;
};

// Ticks the labels in `ticked` in the Extract dialog `modal`, then presses
// OK (Cancel when `ok` is false). `then` is installed before the dialog
// closes, to answer a dialog that comes later in the same run.
inline void AnswerExtractDialog(QWidget *modal, const QStringList &ticked, bool ok, ExtractAnswer *answer,
                                const std::function<void()> &then = {})
{
    auto *dialog = qobject_cast<Dlg_Extract *>(modal);
    if (!dialog || !dialog->layersList) {
        qWarning("not the Extract dialog in its list form");
        return;
    }
    for (int row = 0; row < dialog->layersList->count(); ++row) {
        QListWidgetItem *item = dialog->layersList->item(row);
        if (answer)
            answer->offered << item->text() + (item->checkState() == Qt::Checked ? "+" : "");
        if (ticked.contains(item->text()))
            item->setCheckState(Qt::Checked);
    }
    if (then)
        then();
    Press(dialog, ok);
    if (dialog->isVisible())
        Press(dialog, false);
}

// The same for the next Extract dialog shown.
inline void AnswerExtract(const QStringList &ticked, bool ok, ExtractAnswer *answer,
                          const std::function<void()> &then = {})
{
    OnModal([=](QWidget *modal) { AnswerExtractDialog(modal, ticked, ok, answer, then); });
}
