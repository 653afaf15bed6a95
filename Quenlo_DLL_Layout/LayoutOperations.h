#pragma once

#include <string>

// Whole-layout operations of the layout library: the steps that follow a
// read (reference resolution, layer index, boxes), release and deep copy.

#include <cstddef>

struct Element;
struct Layout;
struct Library;

// The box of the element's own geometries: seeded by the first point of its
// first geometry (a reference's too), then widened by every point of every
// geometry that is not a structure or array reference. When the first
// geometry has no point (or there is none), the origin starts the box
// instead, so an element without points has 0,0,0,0.
void ComputeElementBox(Element &element);

// Points every structure and array reference of the layout at the first element of
// its name (libraries in order, then elements in order) and marks that
// element referenced. Stops at the first reference that names no element,
// puts its name in `unresolved` and answers false; earlier references stay
// pointed, but no element is marked then.
bool ResolveReferences(Layout &layout, std::string *unresolved = nullptr);

// Appends every non-reference geometry of the library to the entry of its
// layer number, creating entries in order of first appearance. Entries
// already present are kept and extended.
void BuildLayerIndex(Library &library);

// The union of the boxes of the library's top-level elements (0,0,0,0 when
// there is none).
void ComputeLibraryBox(Library &library);

// After a read: resolve and mark references, then (only if all resolved)
// index layers and compute library boxes for every library of the layout.
// A reader that knows the layout holds no reference at all (it made none
// into a layout that was empty) passes false, sparing a walk over every
// geometry. `unresolved` as for ResolveReferences.
bool FinalizeLayout(Layout &layout, bool mayHoldReferences = true, std::string *unresolved = nullptr);

// Releases every library with all it owns; fileName and fileType stay.
void ClearLayoutContent(Layout &layout);

// Releases the libraries from position `first` on with all they own; the
// ones before stay.
void ReleaseLibrariesFrom(Layout &layout, size_t first);

// Makes `destination` a deep copy of `source`, sharing nothing with it.
// False (and `destination` without libraries) when a reference of the copy
// names no element of it.
bool CopyLayoutContent(const Layout &source, Layout &destination);
