#pragma once

#include <QString>

// One layer as the Extract dialog offers it: the layer number in decimal
// (with a minus sign when negative) and whether it is ticked.
struct LayerListEntry {
    QString label;
    bool checked = false;
};
