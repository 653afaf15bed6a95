#pragma once

// What the paints of one layout share, whatever the view: the extents, the
// walk's steps per element, the compact copies of placed cells, and memory
// kept from paint to paint; and the records of the walk (a step, a placed
// cell put off).

#include "DrawnSet.h"
#include "ExtentTable.h"
#include "PaintFilled.h"
#include "PlacedTransform.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace painter {

// A geometry of an element that places others, as the walk of a paint
// meets it: kept per element, so that the next walk reads one array
// instead of each reference's record and its extent's entry.
struct Step {
    enum Kind : uint8_t { Shape, Translation, Reference };
    const Geometry *geometry;
    const Element *placed;      // a reference's element; null for a shape
    const Extent *extent;       // the placed element's
    int32_t x, y;               // Translation: where it places the element
    // With `cullable`, the box the placement puts the element in, from
    // (x, y): its extent for a translation; for a placement of one turned
    // or mirrored by right angles, (x, y) is (0, 0) and the box is in this
    // element's coordinates. Kept here, so that the many placements a view
    // leaves out cost no read of their extents.
    int32_t minX, minY, maxX, maxY;
    Kind kind;
    bool cullable;
};

// A placed cell whose drawing is put off (see OutlineDrawer::Defer).
struct DeferredLeaf {
    const LeafShapes *shapes;
    const Extent *extent;
    Transform t;
    int box[4];
    bool watched;
};

// What paints of one layout share, whatever the view.
struct PaintMemory {
    ExtentTable extents;
    FillMemory fill; // of the filled drawing (layer colours)
    std::unordered_map<const Element *, std::vector<Step>> steps;
    std::unordered_map<const Element *, LeafShapes> leaves;
    // Memory for the sets of one paint at a time.
    DrawnSet drawnFrom;
    DrawnSet drawnExactly;
    // Chunks of cells put off, kept from paint to paint: fresh memory
    // costs a fault on every page.
    std::vector<std::vector<DeferredLeaf>> spareChunks;
    std::vector<std::vector<uint64_t>> spareOrders; // of chunks, by cell
    std::vector<std::vector<uint8_t>> spareMasks; // see LitPixels
};

} // namespace painter
