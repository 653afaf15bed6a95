/*
 * Displays figures handed in through SetProgress() and turns an attempt to close into one cancel
 * request. The `cancelled` flag is never reset, so one dialog serves one operation.
 */
#include "Dlg_Progress.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

Dlg_Progress::Dlg_Progress(const QString &title)
{
    setWindowTitle(title);
    auto *box = new QVBoxLayout(this);
    textLabel = new QLabel(this);
    // Wide enough for long file names without the dialog changing its width
    // as the figures grow.
    textLabel->setMinimumWidth(360);
    box->addWidget(textLabel);
    progressBar = new QProgressBar(this);
    progressBar->setTextVisible(false);
    progressBar->setRange(0, 0);
    box->addWidget(progressBar);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &Dlg_Progress::reject);
    box->addWidget(buttonBox);
}

void Dlg_Progress::SetProgress(const QString &text, qint64 done, qint64 total)
{
    if (cancelled)
        textLabel->setText(text + QLatin1Char('\n') + tr("Cancelling…"));
    else
        textLabel->setText(text);
    if (total <= 0) {
        progressBar->setRange(0, 0);
        return;
    }
    // The bar counts in thousandths, so byte counts beyond int fit.
    progressBar->setRange(0, 1000);
    // Multiplying before dividing keeps the fraction: 3 of 8 gives 375. A `done` above `total` is
    // held at 1000.
    progressBar->setValue(static_cast<int>(qBound<qint64>(0, done * 1000 / total, 1000)));
}

void Dlg_Progress::reject()
{
    // A second Escape would otherwise add the cancelling line again and repeat the signal.
    // QDialog::reject() is not called, since it would hide the dialog.
    if (cancelled)
        return;
    cancelled = true;
    buttonBox->button(QDialogButtonBox::Cancel)->setEnabled(false);
    textLabel->setText(textLabel->text() + QLatin1Char('\n') + tr("Cancelling…"));
    emit cancelRequested();
}
