#pragma once

// What the Boolean and Size items do, kept in the flow file.

#include <QString>

struct BooleanSettings {
    QString rules;        // BooleanRules text; empty: an unchanged copy
    bool flat = true;     // each top cell through its hierarchy, or each cell on its own
    bool replace = true;  // the output layer's shapes replaced, or added to

    bool operator==(const BooleanSettings &other) const
    {
        return rules == other.rules && flat == other.flat && replace == other.replace;
    }
};

struct SizeSettings {
    QString layers;          // a layer expression; empty: an unchanged copy
    double dx = 0;           // grow (> 0) or shrink (< 0) across vertical edges
    double dy = 0;           // and across horizontal ones
    bool userUnits = false;  // dx and dy in user units (else database units)
    int mode = 2;            // corner mode 0-5, KLayout's
    QString output;          // "L/D": all the layers sized into one; empty: each into itself
    bool flat = true;

    bool operator==(const SizeSettings &other) const
    {
        return layers == other.layers && dx == other.dx && dy == other.dy && userUnits == other.userUnits
            && mode == other.mode && output == other.output && flat == other.flat;
    }
};
