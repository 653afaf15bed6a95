#pragma once

#include <QString>

struct Layout;

// Names the layers of the first library of `layout` from the layer table of a
// Cadence technology file: every line "( name number abbreviation )" inside a
// "layerDefinitions(" ... "techLayers(" section gives the name, as UTF-8, to
// each existing layer entry with that number; a later line wins. Entries are
// never added, and lines of another shape are skipped silently.
//
// Returns false only when the file cannot be opened; the layout is then left
// as it was. A null layout, or one without libraries, names nothing.
bool ApplyTechFile(const QString &techFilePath, Layout *layout);
