#pragma once

// Running the standard items' dialogs as a user would: modally, answered
// from a timer.

#include "AppTestSupport.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLayout>
#include <QPushButton>
#include <QtTest>

#include <functional>

struct DialogRun {
    int result = -1;         // what exec() returned
    bool stayedOpen = false; // OK left the dialog up (it was then cancelled)
};

// Runs `dialog` modally; once it is up, `edit` may change it, then OK is
// pressed (or Cancel when `pressOk` is false). A dialog that OK leaves open
// is closed with Cancel, so a refused input cannot hang the test.
inline DialogRun RunDialog(QDialog &dialog, bool pressOk = true,
                           const std::function<void(QDialog &)> &edit = {})
{
    DialogRun run;
    OnModal([&](QWidget *modal) {
        if (modal != &dialog) {
            qWarning("another modal widget is up");
            return;
        }
        if (edit)
            edit(dialog);
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        QTest::mouseClick(buttons->button(pressOk ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
        run.stayedOpen = dialog.isVisible() && QApplication::activeModalWidget() == &dialog;
        if (run.stayedOpen)
            QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    run.result = dialog.exec();
    return run;
}

// The layout of `layout` as text, one entry per item, nested rows in
// brackets: labels and buttons by their text, other widgets by class, so
// that the order and kind of a dialog's parts can be compared at once.
inline QString DescribeLayout(const QLayout *layout)
{
    QStringList parts;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->layout()) {
            parts << "[" + DescribeLayout(item->layout()) + "]";
        } else if (QWidget *widget = item->widget()) {
            const QVariant text = widget->property("text");
            parts << (text.isValid() ? QString("%1 \"%2\"").arg(widget->metaObject()->className(), text.toString())
                                     : QString(widget->metaObject()->className()));
        }
    }
    return parts.join(", ");
}
