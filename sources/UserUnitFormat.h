#pragma once

// How the viewer writes lengths and positions of a layout: in its user
// units, with at least three decimals and as many as a database unit needs
// (a grid of 1 pm in micrometres shows six), and the unit's name when the
// file gives its size in metres. Without units in the file, database units.

#include <QString>

struct Library;

struct UserUnitFormat {
    double factor = 1.0;  // user units per database unit
    int decimals = 3;
    QString unit;         // " µm", ...; empty when unknown

    static UserUnitFormat Of(const Library &library);
    // `databaseUnits` in user units, as text.
    QString Number(double databaseUnits) const;
};
