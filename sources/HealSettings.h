#pragma once

#include <QString>

// What the Heal item does, kept in the flow file. Without layers it hands
// on an unchanged copy, as it always did.
struct HealSettings {
    QString layers;        // a layer expression; empty: heal nothing
    bool merge = true;     // overlapping and touching shapes into one
    bool repair = true;    // self-crossing and degenerate boundaries
    int snapGrid = 0;      // database units; 0: no snapping
    int maxPoints = 8000;  // per boundary of the result
    bool flat = false;     // each top cell through its hierarchy, or each cell on its own

    bool operator==(const HealSettings &other) const
    {
        return layers == other.layers && merge == other.merge && repair == other.repair && snapGrid == other.snapGrid
            && maxPoints == other.maxPoints && flat == other.flat;
    }
};
