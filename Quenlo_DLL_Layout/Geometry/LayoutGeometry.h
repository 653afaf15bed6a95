#pragma once

// The geometric operations on the layout model behind the library's
// HealLayout and FlattenLayout exports (LayoutLibraryApi.h says what each
// does), and the upkeep they share: the layer index, the referenced flags
// and the boxes, made right again after shapes moved between cells.

#include "LayoutLibraryApi.h"

struct Layout;
struct Library;

namespace geometry {

bool Heal(Layout &layout, const HealRequest &request, HealPairReport *reports);
bool Flatten(Layout &layout, const FlattenRequest &request);
// Cuts boundaries and paths of more than `maxPoints` points (at least 8);
// the number of shapes cut.
uint64_t Cut(Layout &layout, size_t maxPoints);

// Lists every shape of the library under its layer, keeping the entries
// (their order and names) that still have shapes or had none before, and
// adding new layers at the end.
void RebuildLayerIndex(Library &library);
// isReferenced of every element of the layout, from the references.
void RecomputeIsReferenced(Layout &layout);
// Every element's box from its shapes and texts, the library's from its
// top-level elements.
void RecomputeBoxes(Library &library);

} // namespace geometry
