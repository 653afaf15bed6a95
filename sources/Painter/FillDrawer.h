#pragma once

// The walker of one thread of a filled drawing (see PaintFilled): it draws
// the parts of the drawing it takes into the masks all threads share, and
// keeps the texts and cell frames it met for the end.

#include "FillCells.h"
#include "FillPlacement.h"
#include "LayerMasks.h"
#include "LayoutPainter.h"
#include "PaintFilled.h"

#include <QPolygonF>

#include <atomic>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QPainter;

namespace painter {

// What all threads of one paint count together.
struct PaintCounts {
    std::atomic<size_t> readableTexts{0};
    std::atomic<size_t> frames{0};
};

// A text met by the walk that may be drawn as its string.
struct TextMark {
    size_t pair;
    PixelPoint at;
    double height;    // pixels
    double direction; // degrees, clockwise on the widget
    int presentation;
    const std::string *text;
    uint64_t order; // its item, then its place in the item: drawn in this order
};

// A placed cell below the depth drawn: its frame on the widget, and name.
struct CellFrame {
    QPolygonF corners;
    const std::string *name;
    uint64_t order; // as TextMark's
};

// Readable texts drawn as their strings at most; with more in sight, all
// are marks. Cell frames drawn at most; beyond, further ones are left out
// (which ones then depends on the threads: the picture is full of frames
// by then). So a paint of millions stays bounded.
inline constexpr size_t kMaxReadableTexts = 3000;
inline constexpr size_t kMaxFrames = 50000;
// Placed cells this small (pixels) are drawn from their grid (CellGrid),
// each of its parts a pixel or less.
inline constexpr double kGridCell = 8.0;
// Pixels high of a text without a size.
inline constexpr double kUnsizedText = 11.0;

class FillDrawer {
public:
    // `met` counts the readable texts and the frames all threads of the
    // paint meet.
    FillDrawer(FillMemory &memory, MaskStore &store, const LayoutView &view, int width, int height, double textUnit,
               PaintCounts &met)
        : cells(memory.cells), view(view), width(width), height(height), textUnit(textUnit), met(met),
          store(store),
          masks(store),
          visible(cells.Pairs().Pairs().size(), 1), cellShown(cells.Count(), -1)
    {
        const std::vector<uint32_t> &pairs = cells.Pairs().Pairs();
        for (size_t i = 0; i < pairs.size(); ++i)
            visible[i] = !std::binary_search(view.hiddenLayers.begin(), view.hiddenLayers.end(), pairs[i]);
        if (cells.HasSets()) {
            shownSet.assign(cells.WordsPerSet(), 0);
            for (size_t i = 0; i < pairs.size(); ++i)
                if (visible[i])
                    shownSet[i / 64] |= uint64_t(1) << (i % 64);
        }
    }

    // Draws item `index` of the paint's items.
    void Draw(const WorkItem &item, size_t index);
    // Takes in what `other` drew.
    void Merge(FillDrawer &other);
    // Draws the masks and what goes over them, composing on `threads`.
    void Finish(QPainter &painter, size_t threads);

private:
    struct Frame {
        const Element *element;
        const FillCell *cell;
        Transform m;
        int level;
        size_t next; // geometry
        size_t end;  // past the last geometry drawn
        // An array under way: its placements at row, column, up to the
        // rows' end; each row's columns from `column` to `columnEnd`.
        const Geometry *array = nullptr;
        const FillCell *placed = nullptr;
        Transform base;
        PixelPoint columnStep{0, 0}, rowStep{0, 0};
        int row = 0, rowEnd = 0, column = 0, columnEnd = 0;
        int columns = 0;
        PixelBox placedBox{0, 0, 0, 0}; // the placed cell's, from its origin
    };

    bool Shows(const FillCell &cell)
    {
        if (!cells.HasSets())
            return true;
        int8_t &known = cellShown[cells.IndexOf(&cell)];
        if (known < 0) {
            const uint64_t *set = cells.SetOf(cell);
            bool any = false;
            for (size_t w = 0; w < shownSet.size() && !any; ++w)
                any = (set[w] & shownSet[w]) != 0;
            known = any;
        }
        return known != 0;
    }
    bool Inside(const PixelBox &box) const { return box.x1 >= -1 && box.y1 >= -1 && box.x0 <= width + 1 && box.y0 <= height + 1; }
    // Each shown pair the cell draws, at one pixel.
    void Dot(const FillCell &cell, double x, double y);
    // Each shown pair the cell draws, over the box.
    void Band(const FillCell &cell, const PixelBox &box);
    // Enters the cell placed by `m`, or draws it as a dot, a band or a
    // frame, or leaves it out; true when a frame was pushed.
    bool Place(const Element *element, const FillCell &cell, const Transform &m, int level);
    // A small diagonal cross where a text is: its pixels touch only at
    // corners, so all of them show as rim.
    void Mark(size_t pair, PixelPoint at);
    // With `box`, the shape's box on the widget.
    void DrawShape(const Geometry &geometry, size_t pair, const Transform &m, const PixelBox *box = nullptr);
    // Lights the one pixel `points` (grown by `reach`) lie in; false when
    // they span more than one.
    bool WithinOnePixel(size_t pair, const std::vector<PixelPoint> &points, double reach = 0);
    // Draws the ring of a small shape in `ring` with less work than in
    // full, within a pixel of it: true when done.
    bool DrawnSmall(size_t pair);
    // The ring in `ring`, small or in full.
    void FillRing(size_t pair);
    void StartArray(Frame &frame, const Geometry &geometry, const FillCell &placed);
    // A shape of the frame's cell, and the shapes of a bin of it.
    void DrawOwnShape(const Frame &frame, size_t g);
    void DrawBin(const Frame &frame, const FillBin &bin);
    // A placement `size` pixels or smaller, from the cell's grid.
    void DrawGrid(const FillCell &cell, const Transform &m, double size);
    bool NextOfArray(Frame &frame);

    FillCells &cells;
    const LayoutView &view;
    int width, height;
    double textUnit; // database units of a text of magnification 1
    PaintCounts &met;
    MaskStore &store;
    LayerMasks masks;
    size_t work = 0;
    size_t maxWork = 0; // of the item being drawn (WorkItem::budget)
    // Of the item being drawn: its index, and the texts and frames it met.
    uint64_t itemIndex = 0;
    size_t itemTexts = 0, itemFrames = 0;
    std::vector<uint8_t> visible;
    std::vector<uint64_t> shownSet;
    std::vector<int8_t> cellShown;
    std::vector<Frame> stack;
    std::vector<PixelPoint> ring;
    std::vector<TextMark> texts;
    std::vector<CellFrame> frames;
};


} // namespace painter
