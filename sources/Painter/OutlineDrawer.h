#pragma once

// The drawer of a paint: walks the hierarchy from the top cell and decides
// what to draw at which level of detail (culling, the work budget, placed
// cells drawn as pixels), and hands cells to a second thread. Its members
// live in units by what they do: OutlineDrawerWalk.cpp (the walk, arrays,
// culling), OutlineDrawerLeaves.cpp (placed cells as pixels),
// OutlineDrawerChains.cpp (long chains of points in small boxes),
// OutlineDrawerShapes.cpp (shapes as outlines) and
// OutlineDrawerHandover.cpp (the second thread).

#include "DrawnExtent.h"
#include "ExtentTable.h"
#include "LayoutPainter.h"
#include "LitPixels.h"
#include "OutlineBatch.h"
#include "PaintArithmetic.h"
#include "PaintMemory.h"
#include "PixelCodes.h"
#include "PlacedTransform.h"

#include <QPainter>
#include <QRect>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace painter {

class OutlineDrawer {
public:
    // A `side` drawer takes part of another's work on a second thread (see
    // Split); it leaves the shared sets of placements drawn alone.
    OutlineDrawer(const LayoutViewFit &fit, const LayoutView &view, int width, size_t fullWork, PaintMemory &memory,
                  OutlineBatch &batch, bool side = false);
    ~OutlineDrawer();

    // Makes room in its scratch here, so that a second drawer takes no
    // fresh memory on its thread for the usual cells.
    void Reserve()
    {
        codes.reserve(16384);
        changes.reserve(256);
        slantedLines.reserve(256);
    }

    // Lets the drawer share its work with a second thread where that
    // cannot change the picture.
    void AllowSecondThread() { secondThread = true; }


    // About how many placements the paint meets, for the set of those drawn.
    void ExpectPlacements(size_t count) { expectedPlacements = count; }

    // The device the painter draws on, in widget pixels, when its
    // transform is the identity; off it nothing shows.
    void DrawsOn(const QRect &rect)
    {
        device = rect;
        deviceKnown = true;
    }

    void Flush() { batch.Flush(); }

    QPoint Map(const Point &point, int32_t ox, int32_t oy) const
    {
        const int32_t x = Add32(Subtract32(point.x, minX), ox);
        const int32_t y = Add32(Subtract32(point.y, minY), oy);
        return QPoint(FloorToInt(ViewX(x * fit.scale + fit.offsetX + 5)),
                      FloorToInt(ViewY(fit.viewHeight - y * fit.scale - 5)));
    }

    // Where the user's zoom and pan put a pixel of the fitted picture; with
    // neither, exactly where the fit put it.
    double ViewX(double fitted) const { return fitted * view.zoom + view.shiftX; }
    double ViewY(double fitted) const { return fitted * view.zoom + view.shiftY; }
    double Scale() const { return fit.scale * view.zoom; }

    // A point of an element placed by `t`: for translations the integer
    // mapping above, otherwise the same mapping of the transformed point.
    QPoint Map(double x, double y, const Transform &t) const
    {
        if (t.translation)
            return Map(Point{static_cast<int32_t>(x), static_cast<int32_t>(y)}, t.ox, t.oy);
        double tx = 0, ty = 0;
        t.Apply(x, y, tx, ty);
        return QPoint(FloorToInt(PixelX(tx)), FloorToInt(PixelY(ty)));
    }

    // Map before the truncation to whole pixels.
    QPointF MapUnrounded(double x, double y, const Transform &t) const;

    double PixelX(double x) const { return ViewX((x - minX) * fit.scale + fit.offsetX + 5); }
    double PixelY(double y) const { return ViewY(fit.viewHeight - (y - minY) * fit.scale - 5); }

    void DrawLibraryBox(const Library &library) { DrawBox(library.minX, library.minY, library.maxX, library.maxY); }
    // A cell drawn alone as the top cell frames its own box likewise.
    void DrawCellBox(const Element &cell) { DrawBox(cell.minX, cell.minY, cell.maxX, cell.maxY); }
    void DrawBox(int32_t left, int32_t bottom, int32_t right, int32_t top)
    {
        const QPoint topLeft = Map(Point{left, top}, 0, 0);
        const double width = (static_cast<int64_t>(right) - left) * fit.scale * view.zoom;
        const double height = (static_cast<int64_t>(top) - bottom) * fit.scale * view.zoom;
        batch.AddRect(QRect(topLeft.x(), topLeft.y(), FloorToInt(width), FloorToInt(height)));
    }

    // Draws a top-level element and everything it places. The walk keeps its
    // own stack, so deep hierarchies cannot exhaust the thread's stack, and
    // skips a reference to an element already on the way down: that
    // reference would place the element inside itself without end.
    void DrawTree(const Element *top);

    // The shapes [from, to) of an element that places nothing.
    void DrawShapes(const Element *element, size_t from, size_t to);

    // Runs `part` on a second drawer on another thread while this one runs
    // `own`, then takes in what the second drew: its pixels, its outlines
    // for the painter, and what a speculative paint worked out. Both only
    // draw; only this one decides.
    void Split(const std::function<void(OutlineDrawer &)> &part, const std::function<void()> &own);
    // The second drawer, made at first use, set to draw as this one.
    OutlineDrawer &PrepareSecond();

    // Puts off the drawing of a placed cell whose work is not counted: it
    // decides nothing, and one colour's pixels come out the same in any
    // order. Full chunks of such cells are drawn on the second thread while
    // the walk goes on; at its end both threads draw what is left (see
    // RunDeferred), each into its own pixels.
    void Defer(const DeferredLeaf &leaf);

    std::vector<DeferredLeaf> SpareChunk();

    // The chunk being filled goes to the threads; `next` is filled next.
    void HandOver(std::vector<DeferredLeaf> &&next);

    // The second thread draws chunks as they come, until the last.
    void StartSecond()
    {
        OutlineDrawer &other = PrepareSecond();
        handover.task = [this, &other] { DrawChunks(other, true); };
        handover.started = LayoutPaintThread::Instance().Begin(handover.task);
    }

    // Draws the parts of chunks handed over with `drawer`; with `waits`,
    // waits for more until the last has come. A chunk is first put in
    // order by cell and cut into slices, which either thread takes, so
    // that both end at about the same time.
    void DrawChunks(OutlineDrawer &drawer, bool waits);

    // The cells of a chunk in order of their compact copies: placements of
    // the same cell one after the other, so that its points are read from
    // memory once rather than at every placement, and the others in the
    // order of their addresses. Each entry is the copy's address above
    // the cell's place in the chunk (user space addresses have at most 48
    // bits).
    static void OrderOf(const std::vector<DeferredLeaf> &chunk, std::vector<uint64_t> &order)
    {
        static_assert(kDeferredChunk <= 0x10000, "a cell's place takes 16 bits");
        order.resize(chunk.size());
        for (size_t i = 0; i < chunk.size(); ++i)
            order[i] = uint64_t(reinterpret_cast<uintptr_t>(chunk[i].shapes)) << 16 | i;
        std::sort(order.begin(), order.end());
    }

    // Cells [from, to) of a chunk put in order. The points of the cell
    // after next are asked for from memory meanwhile: each cell's points
    // lie elsewhere, and waiting for them took as long as drawing them.
    void DrawCells(const std::vector<DeferredLeaf> &chunk, size_t from, size_t to);

    static void PrefetchPoints(const LeafShapes &shapes);

    // Draws the cells put off: the last chunk goes in two halves, so that
    // both threads share it, and this thread draws chunks until none is
    // left; then the second thread's pixels join this one's.
    void RunDeferred();

    // The chunks of a walk, drawn, go to the pool of spare ones.
    void ReturnChunks();

    void EndHandover()
    {
        {
            std::lock_guard<std::mutex> lock(handover.mutex);
            handover.ended = true;
        }
        handover.ready.notify_all();
    }

    size_t Followed() const { return followed; }

    // Draws on the fit of the library's box before the extents of the
    // top-level elements are known, working them out on the way; see
    // PaintLayout. Only for a paint with the shortcuts.
    void Speculate() { speculative = true; }

    // Whether the speculative paint drew what a paint on the real fit
    // draws: it met no placement, and everything drawn lies in `box`. If
    // so, the extents worked out go to the extent table.
    bool SpeculationHeld(const Library &library);

    // Allows the shortcuts that leave out work the picture cannot show. It
    // takes drawing in one colour where a pixel drawn twice is drawn once
    // (so that outlines may go in any order), and a layout in which the
    // work done decides nothing once the full work is reached: every
    // placement's extent known (no cycles, no wrapping coordinates, the
    // drawing well inside the 32-bit range).
    void AllowShortcuts() { shortcuts = true; }


    // Tells the drawer that the paint meets no placement, so the work it
    // counts decides nothing.
    void MeetsNoPlacement() { placementsAhead = false; }

private:
    // The walk through an array's placements, row by row. Within the full
    // work every placement is visited. Beyond it, only placements that can
    // show inside the widget, and of those only every so many, so that
    // neighbouring visited ones lie at most half a pixel apart per step:
    // each left out lies within a pixel of one drawn, and an array of any
    // size costs about as many placements as the widget has pixels.
    struct ArrayWalk {
        bool active = false;
        Placement placement;
        int columnStride = 1;
        int rowStride = 1;
        bool clip = false;
        bool dots = false; // each placement lies within a pixel: drawn as one
        // Pixel position of placement (0, 0), the pixel steps per column and
        // per row, and the pixel box of one placement around its position.
        double x0 = 0, y0 = 0, columnDx = 0, columnDy = 0, rowDx = 0, rowDy = 0;
        double left = 0, right = 0, top = 0, bottom = 0;
        int row = 0;
        bool rowReady = false;
        int column = 0;
        int lastColumn = 0;
    };

    // Where placements of a frame's element certainly show nothing: a
    // placed extent wholly below `low` or above `high` on either axis, in
    // the element's coordinates, maps more than a few pixels off the
    // widget and the device.
    struct Cull {
        bool active = false;
        int64_t lowX = 0, lowY = 0, highX = 0, highY = 0;
    };

    struct Frame {
        const Element *element;
        Transform t;
        size_t next;
        ArrayWalk array;
        const std::vector<Step> *steps; // when the shortcuts keep them
        Cull cull;
    };

    void Follow(const Element *placed, const Transform &t) { Follow(placed, extents.Of(placed), t); }

    void Follow(const Element *placed, const Extent &extent, const Transform &t);

    // Whether nothing drawn in the pixel box can show on the painter's
    // device, with a margin for a pen that reaches into neighbouring
    // pixels.
    bool OffDevice(const int box[4]) const
    {
        return deviceKnown
            && (box[2] < device.left() - 2 || box[0] > device.right() + 2 || box[3] < device.top() - 2
                || box[1] > device.bottom() + 2);
    }

    // The outlines of an element that places nothing: from a compact copy of
    // its shapes made at its first placement, so that each further
    // placement reads a few kilobytes in a row instead of every shape's
    // record. The same outlines as DrawShape draws, counted as it counts
    // them, in another order, which one colour makes the same picture.
    // `exact` and `box` as PixelBox gives them.
    void DrawLeaf(const Element *element, const Extent &extent, const Transform &t, bool exact, const int box[4]);

    // DrawSmallLeaf for a packed leaf whose pixel box is at most 8 x 8: the
    // pixels of all its points at once (see PixelCodes); then a rectangle
    // whose corners share a pixel draws nothing, and a line whose ends
    // share one draws that pixel, which is nearly every shape of a cell
    // drawn this small. Every point of a chain draws its pixel, as each
    // ends a line and every line draws both its ends. Once the work no
    // longer counts, the rectangles are left out when the box is white
    // after the chains.
    void DrawPackedLeaf(const LeafShapes &shapes, const Extent &extent, const Transform &t, const int box[4], bool watched, bool counting);

    // A packed cell within 8 x 8 pixels across the edge of the widget or
    // the device, where the raster engine clips: its outlines go to the
    // batch as LeafShapes::Visit hands them on, in the same order, but with
    // the pixels of their points from the codes rather than from Map.
    void DrawClippedLeaf(const LeafShapes &shapes, const Extent &extent, const Transform &t, const int box[4]);

    // The border of the inclusive box of pixels into `drawn`, rows of
    // pixel bits.
    static void DrawBorder(uint32_t drawn[32], int left, int top, int right, int bottom);

    static constexpr size_t kCoveredCheck = 16;
    static constexpr size_t kSmallOutlines = 16;
    static constexpr size_t kPackedBlock = 128; // points, a multiple of 64

    // A placement of an element that places nothing, mapped exactly (see
    // PixelBox), whose pixel box is at most 32 pixels wide and high: the
    // pixels its outlines draw are worked out in the box and handed to the
    // painter as points. Each pixel coordinate depends on one coordinate of
    // the element, rising or falling with it, so each pixel column (row) of
    // the box begins at one value, found by bisection; a shape's column is
    // then how many of those it has reached, with no arithmetic in floating
    // point per shape. The pixels are those the raster engine draws for the
    // outline: a rectangle's border (none for one of no extent) and every
    // pixel of a horizontal or vertical line; slanted lines go to the
    // painter as lines. The work is counted as DrawShape counts it.
    struct BoxAxis {
        bool fromY = false; // follows the element's y, else its x
        bool rising = true; // the pixel grows with that coordinate
        int count = 0;      // pixels along the axis
        int32_t starts[31] = {};

        int Of(int32_t x, int32_t y) const
        {
            const int32_t value = fromY ? y : x;
            int reached = 0;
            for (int i = 0; i < count - 1; ++i)
                reached += value >= starts[i];
            return rising ? reached : count - 1 - reached;
        }
    };

    // Where the pixel columns and rows of a placement of a packed leaf
    // begin, as offsets from its lowest point (see PixelCodes16).
    struct PackedStarts {
        BoxAxis across, down;
        int32_t acrossStarts[7], downStarts[7];

        int Column(int code) const { return across.rising ? code & 7 : across.count - 1 - (code & 7); }
        int Row(int code) const { return down.rising ? code >> 3 : down.count - 1 - (code >> 3); }
    };

    // The codes of all the chain points of a packed cell, at the start of
    // `codes`, and after them those of all its rectangle corners.
    uint8_t *CodesOfAll(const LeafShapes &shapes, const PackedStarts &starts);

    PackedStarts PackedStartsOf(const LeafShapes &shapes, const Extent &extent, const Transform &t, const int box[4]);

    // The axis of pixel x (`vertical` false) or y of the box, for a
    // placement whose transform maps each widget axis from one element axis.
    BoxAxis AxisOf(bool vertical, const Extent &extent, const Transform &t, int first, int last);

    // Under a translation, where each pixel column (row) of the widget
    // begins is a property of the view alone: the least offset from the
    // drawing's corner that Map takes into it, found once per paint for the
    // columns and rows of the widget and a few around it. AxisOf then only
    // moves those by the placement's offset, and turns them for a placement
    // turned or mirrored by right angles.
    struct StartTable {
        bool made = false;
        int lowest = 0;             // the pixel of starts[0]
        std::vector<int64_t> starts; // least offset mapped to each pixel, or below it for rows
    };

    int ColumnAt(int32_t offset) const { return FloorToInt(ViewX(offset * fit.scale + fit.offsetX + 5)); }
    int RowAt(int32_t offset) const { return FloorToInt(ViewY(fit.viewHeight - offset * fit.scale - 5)); }

    const StartTable &StartsOf(bool vertical);

    // The starts of `axis` from the tables, when they hold its pixels and
    // each start lies within the extent, as the search would find it.
    bool StartsFromTable(bool vertical, const Extent &extent, const Transform &t, int first, int last, BoxAxis &axis);

    // A placement whose pixel box PixelBox works out exactly: turned or
    // mirrored by right angles, unmagnified, to a whole offset.
    static bool RightAngled(const Transform &t)
    {
        for (double entry : {t.a, t.b, t.c, t.d})
            if (entry != 0 && entry != 1 && entry != -1)
                return false;
        return t.dx == std::floor(t.dx) && t.dy == std::floor(t.dy) && std::fabs(t.dx) < 2147483648.0
            && std::fabs(t.dy) < 2147483648.0;
    }

    static bool MapsAxisToAxis(const Transform &t)
    {
        return ((t.a != 0) != (t.b != 0)) && ((t.c != 0) != (t.d != 0));
    }

    void DrawSmallLeaf(const LeafShapes &shapes, const Extent &extent, const Transform &t, const int box[4]);

    // Pixel boxes drawn as points lie wholly inside the widget, or off the
    // painter's device, where nothing shows.
    bool WhollyOrNotShown(const int box[4]) const
    {
        const LitPixels &lit = *batch.Lit();
        return lit.Inside(box[0], box[1], box[2], box[3]) || !lit.OnDevice(box[0], box[1], box[2], box[3]);
    }

    // The pixels set in `drawn`, rows of the pixel box `box`, as points.
    void DrawPixels(const uint32_t drawn[32], const int box[4]);

    // A boundary or path of many points whose pixel box is at most 32
    // pixels wide and high, drawn as DrawSmallLeaf draws a leaf: pixels
    // from bisected column and row starts, slanted lines between pixel
    // positions worked out the same way, handed on after the straight ones
    // so that more of them find their pixels white already. `box` is the
    // box of the shape's points, from the extents. False when the shortcut
    // does not apply.
    bool DrawSmallChain(const Geometry &geometry, const ChainBox &chain, const Transform &t);


    // Whether a chain of box `chain` lies off the device, where its lines
    // draw nothing; only asked where no placement is ahead, so that the
    // work left uncounted decides nothing.
    bool ChainOffDevice(const ChainBox &chain, const Transform &t) const
    {
        int box[4] = {0, 0, -1, -1};
        return PixelBox(ExtentOf(chain), t, box) && OffDevice(box);
    }

    static Extent ExtentOf(const ChainBox &chain)
    {
        Extent extent;
        extent.Add(chain.minX, chain.minY);
        extent.Add(chain.maxX, chain.maxY);
        return extent;
    }

    // The line of a small chain from pixel (c0, r0) to (c1, r1) of its box:
    // drawn into `drawn` when straight, kept for later when slanted.
    void ChainStep(int c0, int r0, int c1, int r1, bool counting, uint32_t drawn[32]);

    // The points of a chain whose box is at most 8 x 8 pixels, in blocks:
    // the pixel of every point first (each point ends a line, and every
    // line draws both its ends), then the lines between points in
    // different pixels, which are few.
    void ChainInSmallBox(const std::vector<Point> &points, const ChainBox &chain, const BoxAxis &across, const BoxAxis &down, bool counting, bool watched, const int box[4], uint32_t drawn[32]);

    // Whether `drawn`, with the pixels white already, covers the pixel box,
    // which lies inside.
    bool BoxFull(const uint32_t drawn[32], const int box[4]) const;

    // Whether the work done still decides something: until the full work
    // is reached, and without the shortcuts, every outline is counted. With
    // them, once the full work is passed, or when the paint meets no
    // placement, the count decides nothing (see AllowShortcuts).
    bool Counting() const { return !uncounted && (!shortcuts || (placementsAhead && work <= fullWork)); }

    // The pixels within which every point of an element of `extent`
    // placed by `t` is mapped, when that box is exactly known: for
    // translations and for turns by right angles without magnification,
    // whose mapping is exact.
    bool PixelBox(const Extent &extent, const Transform &t, int box[4]) const;

    static constexpr int64_t kWatchedBox = 1024;

    // How many columns (or rows) to step at once so that consecutive
    // visited placements lie at most half a pixel apart.
    int Stride(const Transform &t, double stepX, double stepY, int count) const;

    void StartArray(Frame &frame, const Placement &placement);

    // A placement smaller than a pixel, as ShowsSomethingNew shows one.
    void DrawDot(const ArrayWalk &walk, int column, int row);

    // Narrows [first, last] to the columns c for which start + c * step
    // plus [low, high] reaches into [0, extent] (with a pen's margin).
    static void ClipColumns(double start, double step, double low, double high, int extent, double &first, double &last);

    bool NextInArray(ArrayWalk &walk, int &column, int &row);

    static void NextRow(ArrayWalk &walk)
    {
        const int last = walk.placement.rows - 1;
        walk.row = walk.row == last ? last + 1 : std::min(last, walk.row + walk.rowStride);
        walk.rowReady = false;
    }

    // Whether to follow the element placed by `t` once the paint has done
    // its full work: only when it draws something inside the widget and
    // the same element was not drawn yet from the same pixel in the same
    // orientation and size (from there its outline would be that one's,
    // moved by less than a pixel). An element smaller than a pixel is shown
    // as one point instead.
    bool ShowsSomethingNew(const Element *element, const Extent &extent, const Transform &t);

    // Pixels between two coordinates, at most the widget's extent.
    static size_t VisibleSpan(int a, int b, int extent)
    {
        return static_cast<size_t>(std::min<int64_t>(std::abs(int64_t(b) - a), std::max(extent, 0)));
    }

    void Enter(const Element *element, const Transform &t);

    // See Cull. Points whose pixel lies more than 8 pixels beyond the widget
    // and the device on some side, worked out backwards from the mapping
    // (see Map) with a unit to spare, for an element placed by translation.
    Cull CullOf(const Transform &t) const;

    // Whether the placement of `step` in `frame` shows nothing by its
    // frame's Cull, with sums that do not wrap around, as Follow (through
    // ShowsSomethingNew and OffDevice) would find it, at the cost of a few
    // comparisons.
    bool ShowsNothing(const Frame &frame, const Step &step) const;

    const std::vector<Step> &StepsOf(const Element *element);


    // The rectangle spanned by its mapped first and third points.
    void AddRect(OutlineBatch &into, const QPoint &first, const QPoint &third)
    {
        into.AddRect(QRect(first.x(), first.y(), third.x() - first.x(), third.y() - first.y()));
        work += 1 + 2 * (VisibleSpan(first.x(), third.x(), width) + VisibleSpan(first.y(), third.y(), fit.viewHeight));
    }

    void AddLine(OutlineBatch &into, const QPoint &from, const QPoint &to)
    {
        into.AddLine(from, to);
        work += 1 + std::max(VisibleSpan(from.x(), to.x(), width), VisibleSpan(from.y(), to.y(), fit.viewHeight));
    }

    void DrawShape(const Geometry &geometry, const Transform &t, const Element *element, size_t index);

    // The lines of a chain from each point to the next.
    void DrawLines(OutlineBatch &into, const std::vector<Point> &points, const Transform &t);

    // A shape of a top-level element in a speculative paint: its points go
    // into the element's extent, its box (for a long chain) into the
    // element's chain boxes, before it is drawn.
    void DrawGuessedShape(const Geometry &geometry, const Transform &t, size_t index);

    // What a speculative paint works out about a top-level element.
    struct Guess {
        const Element *element;
        Extent extent;
        std::vector<ChainBox> chains;
    };

    const int32_t minX;
    const int32_t minY;
    const int width;
    const size_t fullWork;
    const LayoutViewFit &fit;
    const LayoutView &view;
    OutlineBatch &batch; // every outline, all white
    std::vector<Frame> path;
    std::unordered_set<const Element *> onPath;
    size_t work = 0;     // placements met, shapes and pixels drawn
    size_t followed = 0; // references drawn
    PaintMemory &memory;
    ExtentTable &extents;
    std::unordered_map<const Element *, LeafShapes> &leaves;
    std::unordered_map<const Element *, std::vector<Step>> &steps;
    bool shortcuts = false;
    bool uncounted = false; // drawing a placement whose work is counted already (see Follow)
    size_t expectedPlacements = 0;
    bool reserved = false;
    QRect device;
    bool deviceKnown = false;
    StartTable columnStarts, rowStarts;
    bool placementsAhead = true;
    bool speculative = false;
    bool placementMet = false;
    std::vector<Guess> guesses;
    // A line between pixels of a small chain's box, both pixel coordinates
    // changing.
    struct SlantedLine {
        int8_t c0, r0, c1, r1;
    };
    std::vector<SlantedLine> slantedLines;
    // Scratch of DrawPackedLeaf.
    uint32_t leafPixels[32] = {};
    std::vector<uint8_t> codes;
    std::vector<uint64_t> changes;
    DrawnSet &drawnFrom;
    DrawnSet &drawnExactly;
    const bool side;
    bool secondThread = false;
    // Cells put off (see Defer): the chunk being filled, and those full
    // that no thread has taken yet.
    std::vector<DeferredLeaf> deferred;
    // A part of a chunk handed over: cells [from, to) of a chunk put in
    // order (see OrderOf), or a whole chunk still to be put in order.
    struct ChunkPart {
        std::vector<DeferredLeaf> *chunk;
        bool sorted;
        size_t from, to;
    };
    struct Handover {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::vector<DeferredLeaf>> chunks; // handed over or put in order, kept until drawn
        std::deque<ChunkPart> parts;                  // not taken yet
        bool ended = false;                           // no more chunks come
        bool started = false;                         // the second thread takes parts
        size_t handed = 0;                            // chunks handed over, for the walk only
        std::function<void()> task;
    } handover;
    static constexpr size_t kDeferredBatch = 32768;
    static constexpr size_t kDeferredChunk = 16384;
    static constexpr size_t kDeferredSlice = 1024;
    static constexpr size_t kKeptChunks = 8;
    static constexpr size_t kSplitShapes = 4096;
    // The second drawer, its pixels and its outlines, made at the first
    // Split and kept for the paint.
    std::unique_ptr<struct SideDrawer> second;
};

} // namespace painter
