#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QProgressBar;

// Shows that a long layout operation is going on: a line of text, a bar
// (filled by the share done when that is known, moving otherwise) and a
// Cancel button. It holds no work of its own: Cancel, Escape and the
// window's close button only emit cancelRequested() and disable the
// button; the dialog stays until its owner hides it when the work has ended.
class Dlg_Progress : public QDialog {
    Q_OBJECT
public:
    explicit Dlg_Progress(const QString &title);

    // `done` of `total` (any unit); a total of 0 shows a moving bar.
    void SetProgress(const QString &text, qint64 done, qint64 total);
    // Whether Cancel was pressed.
    bool CancelRequested() const { return cancelled; }

    void reject() override;

    QLabel *textLabel;
    QProgressBar *progressBar;
    QDialogButtonBox *buttonBox;

signals:
    void cancelRequested();

private:
    bool cancelled = false;
};
