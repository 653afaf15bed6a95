#pragma once

// Parts the settings dialogs share: the red line that says why OK was
// refused, the OK/Cancel buttons, and the check of a layer expression field.

class QDialog;
class QLabel;
class QLineEdit;
class QString;
class QVBoxLayout;

// A hidden label for the reason of a refusal, named "problemLabel".
QLabel *AddProblemLabel(QDialog *dialog, QVBoxLayout *box);
// Shows `reason` in the refusal line; false, for OK's check to return.
bool Refuse(QLabel *problem, const QString &reason);
// OK calls the dialog's accept(), Cancel its reject().
void AddOkCancel(QDialog *dialog, QVBoxLayout *box);
// The field's layer expression in normal form into `normal` (empty stays
// empty); false, with the reason shown in `problem`, when it does not parse.
bool TakeLayerExpression(const QLineEdit *field, QLabel *problem, QString *normal);
