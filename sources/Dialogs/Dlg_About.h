#pragma once

#include <QDialog>

// The About box: logo, name, version, build date and time and a short
// read-only text. Created for one showing; it keeps no state.
class Dlg_About : public QDialog {
    Q_OBJECT
public:
    explicit Dlg_About(QWidget *parent);

    // The build date as "Mmm dd yyyy" (day padded with a space) and the
    // build time as "hh:mm:ss", taken when this unit was compiled.
    static QString BuildDate();
    static QString BuildTime();
};
