#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QColor>
#include <QPointF>

class LayoutPaintCache;
class QPainter;
struct Layout;
struct Library;

// The fit of one paint: how layout units map to the widget.
struct Element;

struct LayoutViewFit {
    // The layout point that maps to the lower left corner of the drawing
    // area: the library's box grown to everything drawn.
    int32_t minX = 0;
    int32_t minY = 0;
    int viewHeight = 0; // widget height in pixels
    int offsetX = 0;    // horizontal offset that centres the drawing
    double scale = 0.0; // pixels per database unit, the smaller of the two below
    double scaleX = 0.0;
    double scaleY = 0.0;
    size_t placementsDrawn = 0; // references followed by the paint
    // With layer colours, the drawing is centred vertically too: it sits
    // this many pixels above the bottom edge's 5.
    int offsetY = 0;
    // The upper right corner of what the fit frames (with minX, minY).
    int32_t maxX = 0;
    int32_t maxY = 0;
};

// How the user has moved the fitted picture: the pixel p of the fitted
// picture shows at p * zoom + shift. The default is the fitted picture
// itself, pixel for pixel. With `layerColours`, each layer's shapes are
// drawn in LayerColour of the layer's place in the first library's layer
// index; the box, and elements drawn as points, stay white.
struct LayoutView {
    double zoom = 1.0;
    double shiftX = 0.0;
    double shiftY = 0.0;
    // Filled drawing: each layer/datatype pair filled with its stipple and
    // rimmed in its colour, paths with their width, boxes and texts drawn
    // (see painter::PaintFilled).
    bool layerColours = false;
    // With layer colours: the layer/datatype pairs not drawn, as sorted
    // keys (layer << 16 | datatype, both as unsigned 16 bits); the pair
    // drawn filled solid, or -1; how deep placements are drawn (0: the top
    // cell's own shapes, its placed cells as frames with their names; -1:
    // all the way).
    std::vector<uint32_t> hiddenLayers;
    int64_t highlightLayer = -1;
    int depth = -1;
    // A cell drawn alone, as the top cell, and fitted (of any library: its
    // library is drawn); null (and a cell of no library of the layout):
    // every top cell of the first library.
    const Element *topCell = nullptr;
    // Asked all through a paint: once it is set, the paint stops early and
    // leaves its picture unfinished. Lets a paint on another thread be
    // called off when its picture is no longer wanted or its layout is
    // about to go.
    const std::atomic<bool> *cancel = nullptr;

    bool Cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

    // Zooms by `factor` about the widget point (x, y): the layout point
    // under it stays there.
    void ZoomAbout(double factor, double x, double y)
    {
        zoom *= factor;
        shiftX = shiftX * factor + x * (1 - factor);
        shiftY = shiftY * factor + y * (1 - factor);
    }

    bool IsFitted() const { return zoom == 1.0 && shiftX == 0.0 && shiftY == 0.0; }
};

// Paints the outline of `layout` onto `painter`, for a widget of `width` by
// `height` pixels: black background, then in white the first library's box,
// and each top-level element with everything it places. The fit frames the
// library's box and everything drawn together, so placed elements that lie
// outside the box are not cut off; the outline is still the library's box.
// Rectangles stored as 5-point boundaries are drawn as rectangles (turned
// by other than right angles, as their four sides), other boundaries and
// paths as lines along their points; texts and boxes are not drawn. A
// reference places its element with its whole transform: magnified, then
// mirrored about the x axis when STRANS bit 0x8000 is set, then turned
// counter-clockwise by its angle, then moved to its point; an array does so
// at each of its columns x rows lattice points, and places nothing without a
// column, a row or its three points. A layout of translations alone is
// mapped with integer sums, exactly as before arrays and transforms.
//
// The layout is only read, and must stay alive for the call. A reference
// that would place an element inside itself is not followed, so a cyclic
// layout still draws once; the hierarchy is walked without recursion, so
// depth is bounded by memory only. A box of zero or negative extent is
// fitted as if it were one unit wide or high.
//
// A few kilobytes of references can describe billions of placements, far
// more than a widget has pixels. A paint counts its work (one unit per
// placement and per shape, one per pixel of outline; a placement wholly off
// the painter's device costs its one unit and draws nothing, and a
// placement of an element that places nothing within 8 x 8 pixels costs a
// unit for every 16 of its rectangles and lines begun, wherever they fall) and draws every
// placement until the work reaches `fullWork`, by default about a second of
// drawing. Beyond that, a placement is drawn only when it can add to the
// picture: when some of it lies inside the widget and the same element has
// not been drawn from the same pixel yet (that copy would lie within a pixel
// of the drawn one); an element smaller than a pixel is drawn as a point.
// An array that would pass the full work visits only placements that can
// show in the widget, and of those only enough to leave no gap of a pixel,
// so even 10,000 x 10,000 placements cost about the widget's pixels.
// Placements whose extent is unknown (cycles, coordinates that wrap around)
// are followed only up to twice `fullWork`. So a small file that multiplies
// into billions of placements still paints in bounded time; without cycles
// and wrapping coordinates, its picture matches the full one to within a
// pixel.
//
// Returns false when there was nothing but the background to draw (no
// layout, or no library); otherwise true, with the fit in `fit` if given.
//
// With `cache`, what the paint works out about the layout regardless of the
// view is kept there for the next paint of the same layout (see
// LayoutPaintCache); the picture is the same with and without.
constexpr size_t DefaultFullDrawingWork = 10000000;
bool PaintLayout(QPainter &painter, const Layout *layout, int width, int height, LayoutViewFit *fit = nullptr,
                 size_t fullWork = DefaultFullDrawingWork, const LayoutView &view = LayoutView(),
                 LayoutPaintCache *cache = nullptr);

// The colour of the layer at `index` of a library's layer index, from a
// fixed palette of clearly distinct colours; with layer colours, of the
// layer/datatype pair at `index` of LayerPairsOf.
QColor LayerColour(size_t index);

// The layer/datatype pairs the shapes of `library` use, sorted, as keys
// (see LayoutView::hiddenLayers); a pair's place here picks its colour and
// its stipple.
std::vector<uint32_t> LayerPairsOf(const Library &library);
// The stipple of the pair at `index`: 8 rows, bit x of row y lit.
const uint8_t *LayerStipple(size_t index);
// The library that holds `cell` (null: none of the layout's).
const Library *LibraryOf(const Layout &layout, const Element *cell);

// The layout point (database units) shown at the widget point `pixel` by a
// paint with `fit` and `view`.
QPointF LayoutPointAt(const LayoutViewFit &fit, const LayoutView &view, QPointF pixel);
// The other way: where the layout point `point` shows in the widget.
QPointF PixelAt(const LayoutViewFit &fit, const LayoutView &view, QPointF point);
