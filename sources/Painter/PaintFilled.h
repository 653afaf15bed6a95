#pragma once

// The filled drawing of a layout, as the viewer shows it with layer
// colours: each layer/datatype pair filled with its stipple and rimmed in
// its colour, paths with their width and ends, boxes, texts as their
// string where they are readable and as a mark otherwise, placed cells to
// a chosen depth and below it as their frame and name. Hidden pairs cost
// nothing: a cell with none of the shown pairs below it is not entered.
//
// The work is bounded by the widget, not by the layout: a placed cell
// smaller than a pixel is a pixel of each pair it draws, one of up to 8
// pixels is drawn from a coarse grid of what it draws, an array whose
// placements lie closer than a pixel is filled as a band, only the
// placements of an array that reach into the widget are visited, and the
// shapes of a huge cell are culled a bin at a time. A large drawing is
// shared out between threads (FillDrawer), all drawing into one set of
// masks.

#include "FillCells.h"
#include "LayoutPainter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class QPainter;

namespace painter {

// What filled paints of one layout keep from paint to paint.
struct FillMemory {
    FillCells cells;
    // Masks of earlier paints, for the next one: fresh memory costs a
    // fault on every page.
    std::vector<std::vector<uint64_t>> spareMasks;
};

// The box a filled paint fits to: the library's box grown to all its top
// cells draw, or what `chosen` draws.
bool FilledDrawingBox(FillMemory &memory, const Library &library, const Element *chosen, double box[4]);

// Draws onto `painter` (already black) with `fit`.
void PaintFilled(QPainter &painter, FillMemory &memory, const Library &library, const Element *chosen, int width,
                 int height, const LayoutViewFit &fit, const LayoutView &view, size_t fullWork);

} // namespace painter
