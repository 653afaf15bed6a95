#pragma once

#include <QStringList>
#include <QVector>

#include <cstdint>

class LayerExpression;
struct Layout;

// Reduces the first library of `layout` to the layers numbered in
// `selectedLayers`, in place:
// - a boundary, path, text or box stays when its layer is selected;
// - a structure or array reference stays when the element it places holds
//   a geometry on a selected layer at any depth: itself, or through the
//   elements it places, in any library of the layout (a reference's own
//   layer never counts); an unresolved reference goes. So every placed shape
//   on a selected layer stays where it was;
// - an element left without geometries goes, and so do the layer entries of
//   the layers not selected.
// Removed records are released; nothing in the layout is left pointing at
// them (a reference from a later library to a removed element becomes
// unresolved). The result does not depend on the order of the elements.
// Afterwards every element's isReferenced tells again whether a remaining
// reference places it, so an element whose parents all went is top-level.
// Boxes are not recomputed: the library keeps the box of the full layout.
// Libraries after the first otherwise stay as they are. Runs in time linear
// in the size of the layout.
void ReduceLayoutToLayers(Layout *layout, const QVector<int> &selectedLayers);

// The same, keeping what `kept` selects by layer and datatype (a text's text
// type, a box's box type): a layer entry then keeps the shapes that stay,
// and goes when none does.
void ReduceLayoutToSelection(Layout *layout, const LayerExpression &kept);

// The layer/datatype pairs ("3/0") of the shapes of the first library of
// `layout`, in order of layer number, then datatype; what an expression can
// select there.
QStringList LayerDatatypePairs(const Layout &layout);

// The pairs of LayerDatatypePairs that `selection` selects, as numbers:
// layer, datatype, layer, datatype, ...
QVector<int16_t> SelectedLayerDatatypePairs(const Layout &layout, const LayerExpression &selection);
