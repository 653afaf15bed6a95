#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;

// Extract's settings: which layers to keep, as a layer expression
// (LayerExpression.h). When the item has an input, its layer/datatype pairs
// are listed to tick, and ticking writes the expression; the expression can
// also be typed. An empty expression means: ask at each run. OK refuses an
// expression that does not parse, with the reason shown.
class Dlg_LayerChoice : public QDialog {
    Q_OBJECT
public:
    Dlg_LayerChoice(const QString &expression, const QStringList &inputPairs);

    QLineEdit *expressionEdit;
    QListWidget *pairsList; // null without input pairs
    // The expression as accepted, in normal form; empty: ask at each run.
    QString expression;

    void accept() override;

private:
    void TakeTicks();
    QLabel *problemLabel;
};
