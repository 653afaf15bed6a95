#pragma once

#include "LayerListEntry.h"

#include <QString>
#include <QVector>

// What the Extract item asks for and what its dialog answers. The item
// fills `layerList` before each showing; the dialog writes back the ticks
// and, on OK, `selectedLayers`.
struct ExtractSettings {
    QVector<int> selectedLayers;        // numbers ticked in the last accepted dialog, in list order
    QVector<LayerListEntry> layerList;  // one entry per layer offered
    QString layersMask;                 // a non-empty mask selects the dialog's mask form
    // Whether the last accepted dialog asked to use its choice for the next
    // runs ("Use this choice for the next runs").
    bool keepChoice = false;
};
