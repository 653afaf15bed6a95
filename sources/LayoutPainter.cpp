#include "LayoutPainter.h"

#include "DrawnSet.h"
#include "Layout.h"
#include "LayoutPaintCache.h"
#include "LayoutPaintThread.h"
#include "SlantedLinePixels.h"
#include "Painter/DrawnExtent.h"
#include "Painter/ExtentTable.h"
#include "Painter/LitPixels.h"
#include "Painter/OutlineBatch.h"
#include "Painter/PaintArithmetic.h"
#include "Painter/PixelCodes.h"
#include "Painter/PlacedTransform.h"

#include <QImage>
#include <QLine>
#include <QPainter>
#include <QRect>
#include <QVector>

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <functional>
#include <memory>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using namespace painter;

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
    std::unordered_map<const Element *, std::vector<Step>> steps;
    std::unordered_map<const Element *, LeafShapes> leaves;
    // With layer colours: compact copies of placed cells, by layer.
    std::unordered_map<const Element *, LeafShapes> colouredLeaves;
    // Memory for the sets of one paint at a time.
    DrawnSet drawnFrom;
    DrawnSet drawnExactly;
    // Chunks of cells put off, kept from paint to paint: fresh memory
    // costs a fault on every page.
    std::vector<std::vector<DeferredLeaf>> spareChunks;
    std::vector<std::vector<uint64_t>> spareOrders; // of chunks, by cell
    std::vector<std::vector<uint8_t>> spareMasks; // see LitPixels
};

class OutlineDrawer {
public:
    // A `side` drawer takes part of another's work on a second thread (see
    // Split); it leaves the shared sets of placements drawn alone.
    OutlineDrawer(const LayoutViewFit &fit, const LayoutView &view, int width, size_t fullWork, PaintMemory &memory,
                  OutlineBatch &batch, bool side = false)
        : minX(fit.minX), minY(fit.minY), width(width), fullWork(fullWork), fit(fit), view(view), batch(batch),
          memory(memory), extents(memory.extents), leaves(memory.leaves), steps(memory.steps),
          drawnFrom(memory.drawnFrom), drawnExactly(memory.drawnExactly), side(side)
    {
        if (!side) {
            drawnFrom.Clear();
            drawnExactly.Clear();
        }
    }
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

    // Lets the drawer share small cells in layer colours with a second
    // thread (see RunColouredDeferred).
    void AllowColouredSecondThread() { colouredSecondThread = colourMask != nullptr; }

    // About how many placements the paint meets, for the set of those drawn.
    void ExpectPlacements(size_t count) { expectedPlacements = count; }

    // The device the painter draws on, in widget pixels, when its
    // transform is the identity; off it nothing shows.
    void DrawsOn(const QRect &rect)
    {
        device = rect;
        deviceKnown = true;
    }

    // With layer colours, each layer of `library` draws into its own batch
    // in the colour of its place in the layer index. With `mask`, the
    // batches mark the pixels of their outlines there where they can (see
    // LitPixels), and small placed cells and chains draw there (see
    // DrawColouredLeaf), each pixel as its layer's place plus one; `colours`
    // then gets the colour of each value. Where layers cross, any of them
    // may show.
    void ColourLayers(QPainter &painter, const Library &library, LitPixels *mask, std::vector<QRgb> &colours)
    {
        colourMask = mask;
        colours.assign(1, 0);
        layerValues.assign(0x10000, 0);
        for (size_t i = 0; i < library.layers.size(); ++i) {
            if (layerBatches.count(library.layers[i].number))
                continue;
            uint8_t value = 0;
            if (mask && colours.size() < 256) {
                value = static_cast<uint8_t>(colours.size());
                layerValues[static_cast<uint16_t>(library.layers[i].number)] = value;
                colours.push_back(LayerColour(i).rgb());
            }
            layerBatches.emplace(library.layers[i].number,
                                 std::unique_ptr<OutlineBatch>(new OutlineBatch(
                                     &painter, LayerColour(i), value ? mask : nullptr, value ? value : 1)));
        }
    }

    void Flush()
    {
        batch.Flush();
        for (auto &entry : layerBatches)
            entry.second->Flush();
    }

    QPoint Map(const Point &point, int32_t ox, int32_t oy) const
    {
        const int32_t x = Add32(Subtract32(point.x, minX), ox);
        const int32_t y = Add32(Subtract32(point.y, minY), oy);
        return QPoint(TruncateToInt(ViewX(x * fit.scale + fit.offsetX + 5)),
                      TruncateToInt(ViewY(fit.viewHeight - y * fit.scale - 5)));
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
        return QPoint(TruncateToInt(PixelX(tx)), TruncateToInt(PixelY(ty)));
    }

    // Map before the truncation to whole pixels.
    QPointF MapUnrounded(double x, double y, const Transform &t) const
    {
        if (t.translation) {
            const int32_t px = Add32(Subtract32(static_cast<int32_t>(x), minX), t.ox);
            const int32_t py = Add32(Subtract32(static_cast<int32_t>(y), minY), t.oy);
            return QPointF(ViewX(px * fit.scale + fit.offsetX + 5), ViewY(fit.viewHeight - py * fit.scale - 5));
        }
        double tx = 0, ty = 0;
        t.Apply(x, y, tx, ty);
        return QPointF(PixelX(tx), PixelY(ty));
    }

    double PixelX(double x) const { return ViewX((x - minX) * fit.scale + fit.offsetX + 5); }
    double PixelY(double y) const { return ViewY(fit.viewHeight - (y - minY) * fit.scale - 5); }

    void DrawLibraryBox(const Library &library)
    {
        const QPoint topLeft = Map(Point{library.minX, library.maxY}, 0, 0);
        const double width = (static_cast<int64_t>(library.maxX) - library.minX) * fit.scale * view.zoom;
        const double height = (static_cast<int64_t>(library.maxY) - library.minY) * fit.scale * view.zoom;
        batch.AddRect(QRect(topLeft.x(), topLeft.y(), TruncateToInt(width), TruncateToInt(height)));
    }

    // Draws a top-level element and everything it places. The walk keeps its
    // own stack, so deep hierarchies cannot exhaust the thread's stack, and
    // skips a reference to an element already on the way down: that
    // reference would place the element inside itself without end.
    void DrawTree(const Element *top)
    {
        path.clear();
        onPath.clear();
        if (speculative)
            guesses.push_back(Guess{top, Extent(), {}});
        // The shapes of a large element that places nothing, once the work
        // no longer counts, may be drawn in any order: half of them on a
        // second thread.
        const size_t count = top->geometries.size();
        if (secondThread && !Counting() && count >= kSplitShapes
            && (speculative || extents.Of(top).placesNothing)) {
            Split([&](OutlineDrawer &other) { other.DrawShapes(top, count / 2, count); },
                  [&] { DrawShapes(top, 0, count / 2); });
            return;
        }
        Enter(top, Transform());
        while (!path.empty() && !view.Cancelled()) {
            Frame &frame = path.back();
            if (frame.array.active) {
                int column = 0;
                int row = 0;
                if (!NextInArray(frame.array, column, row)) {
                    frame.array.active = false;
                    continue;
                }
                if (frame.array.dots)
                    DrawDot(frame.array, column, row);
                else
                    Follow(frame.array.placement.element, frame.t.After(frame.array.placement.At(column, row)));
                continue;
            }
            if (frame.next == frame.element->geometries.size()) {
                onPath.erase(frame.element);
                path.pop_back();
                continue;
            }
            if (frame.steps) {
                // What the steps ahead read is asked for from memory now:
                // their records and extents, and further on, their cells'
                // compact copies.
                // Those the view leaves out ask for nothing.
                const std::vector<Step> &ahead = *frame.steps;
                if (frame.next + 16 < ahead.size()) {
                    const Step &far = ahead[frame.next + 16];
                    if (!frame.cull.active || !ShowsNothing(frame, far)) {
                        __builtin_prefetch(far.extent);
                        if (far.kind == Step::Reference)
                            __builtin_prefetch(far.geometry);
                    }
                    const Step &near = ahead[frame.next + 8];
                    if (near.extent && (!frame.cull.active || !ShowsNothing(frame, near)) && near.extent->leaf)
                        __builtin_prefetch(near.extent->leaf);
                }
                const Step &step = (*frame.steps)[frame.next++];
                if (step.kind == Step::Shape) {
                    DrawShape(*step.geometry, frame.t, frame.element, frame.next - 1);
                    continue;
                }
                // What Follow does with a placement off the widget and the
                // device, without working out its pixels.
                if (frame.cull.active && ShowsNothing(frame, step)) {
                    ++work;
                    continue;
                }
                if (step.kind == Step::Translation) {
                    if (!onPath.count(step.placed))
                        Follow(step.placed, *step.extent, frame.t.After(Transform::Translation(step.x, step.y)));
                    continue;
                }
            }
            const Geometry *geometry = frame.element->geometries[frame.next - (frame.steps ? 1 : 0)];
            if (!frame.steps)
                ++frame.next;
            if (geometry->kind != SREF && geometry->kind != AREF) {
                DrawShape(*geometry, frame.t, frame.element, frame.next - 1);
                continue;
            }
            const Placement placement = PlacementOf(*geometry);
            const Element *placed = placement.element;
            if (!placed || onPath.count(placed))
                continue;
            if (speculative) {
                placementMet = true;
                return;
            }
            if (placement.IsArray())
                StartArray(frame, placement);
            else if (frame.steps)
                Follow(placed, *(*frame.steps)[frame.next - 1].extent, frame.t.After(placement.At(0, 0)));
            else
                Follow(placed, frame.t.After(placement.At(0, 0)));
        }
        RunDeferred();
        RunColouredDeferred();
    }

    // The shapes [from, to) of an element that places nothing.
    void DrawShapes(const Element *element, size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i) {
            if (i % 1024 == 0 && view.Cancelled())
                return;
            const Geometry &geometry = *element->geometries[i];
            if (geometry.kind == SREF || geometry.kind == AREF) {
                // Only a speculative paint meets one that places something.
                if (PlacementOf(geometry).element) {
                    placementMet = true;
                    return;
                }
                continue;
            }
            DrawShape(geometry, Transform(), element, i);
        }
    }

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
    void Defer(const DeferredLeaf &leaf)
    {
        if (deferred.capacity() == 0)
            deferred = SpareChunk();
        deferred.push_back(leaf);
        // The first chunks are small, so that the second thread starts
        // soon.
        const size_t handed = handover.handed;
        if (deferred.size() < (handed < 4 ? std::min(kDeferredChunk, kDeferredSlice << handed) : kDeferredChunk))
            return;
        HandOver(SpareChunk());
        if (!handover.started)
            StartSecond();
    }

    std::vector<DeferredLeaf> SpareChunk()
    {
        std::vector<DeferredLeaf> chunk;
        {
            std::lock_guard<std::mutex> lock(handover.mutex);
            chunk = TakeSpare(memory.spareChunks);
        }
        chunk.reserve(kDeferredChunk);
        return chunk;
    }

    // The chunk being filled goes to the threads; `next` is filled next.
    void HandOver(std::vector<DeferredLeaf> &&next)
    {
        {
            std::lock_guard<std::mutex> lock(handover.mutex);
            handover.chunks.push_back(std::move(deferred));
            std::vector<DeferredLeaf> &chunk = handover.chunks.back();
            handover.parts.push_back(ChunkPart{&chunk, false, 0, chunk.size()});
        }
        ++handover.handed;
        handover.ready.notify_one();
        deferred = std::move(next);
    }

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
    void DrawChunks(OutlineDrawer &drawer, bool waits)
    {
        std::unique_lock<std::mutex> lock(handover.mutex);
        for (;;) {
            if (handover.parts.empty()) {
                if (!waits || handover.ended)
                    return;
                handover.ready.wait(lock, [this] { return !handover.parts.empty() || handover.ended; });
                continue;
            }
            ChunkPart part = handover.parts.front();
            handover.parts.pop_front();
            if (!part.sorted) {
                std::vector<uint64_t> order = TakeSpare(memory.spareOrders);
                std::vector<DeferredLeaf> sorted = TakeSpare(memory.spareChunks);
                lock.unlock();
                OrderOf(*part.chunk, order);
                // A copy in that order, read from start to end.
                sorted.resize(order.size());
                for (size_t i = 0; i < order.size(); ++i)
                    sorted[i] = (*part.chunk)[order[i] & 0xffff];
                lock.lock();
                memory.spareOrders.push_back(std::move(order));
                // The chunk as it came is done with.
                part.chunk->clear();
                memory.spareChunks.push_back(std::move(*part.chunk));
                handover.chunks.push_back(std::move(sorted));
                part = ChunkPart{&handover.chunks.back(), true, 0, handover.chunks.back().size()};
                // The slices after the first, in order, ahead of the chunks
                // not yet begun.
                const size_t slices = (part.to + kDeferredSlice - 1) / kDeferredSlice;
                for (size_t k = slices; k-- > 1;)
                    handover.parts.push_front(ChunkPart{part.chunk, true, k * kDeferredSlice,
                                                        std::min(part.to, (k + 1) * kDeferredSlice)});
                part.to = std::min(part.to, kDeferredSlice);
                if (slices > 1)
                    handover.ready.notify_one();
            }
            lock.unlock();
            drawer.DrawCells(*part.chunk, part.from, part.to);
            lock.lock();
        }
    }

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
    void DrawCells(const std::vector<DeferredLeaf> &chunk, size_t from, size_t to)
    {
        for (size_t i = from; i < to && !view.Cancelled(); ++i) {
            if (i + 4 < to)
                __builtin_prefetch(chunk[i + 4].shapes);
            if (i + 2 < to && chunk[i + 2].shapes != chunk[i + 1].shapes)
                PrefetchPoints(*chunk[i + 2].shapes);
            const DeferredLeaf &leaf = chunk[i];
            DrawPackedLeaf(*leaf.shapes, *leaf.extent, leaf.t, leaf.box, leaf.watched, false);
        }
    }

    static void PrefetchPoints(const LeafShapes &shapes)
    {
        auto fetch = [](const void *data, size_t bytes) {
            for (size_t at = 0; at < bytes; at += 64)
                __builtin_prefetch(static_cast<const char *>(data) + at);
        };
        fetch(shapes.chainPoints.data(), shapes.chainPoints.size() * sizeof(uint16_t));
        fetch(shapes.rectPoints.data(), shapes.rectPoints.size() * sizeof(uint16_t));
        __builtin_prefetch(shapes.chainStarts.data());
    }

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
    bool SpeculationHeld(const Library &library)
    {
        if (placementMet || view.Cancelled())
            return false;
        for (const Guess &guess : guesses) {
            const Extent &extent = guess.extent;
            if (!extent.empty
                && (extent.minX < library.minX || extent.maxX > library.maxX || extent.minY < library.minY
                    || extent.maxY > library.maxY))
                return false;
        }
        for (Guess &guess : guesses)
            extents.Adopt(guess.element, guess.extent, std::move(guess.chains));
        return true;
    }

    // Allows the shortcuts that leave out work the picture cannot show. It
    // takes drawing in one colour where a pixel drawn twice is drawn once
    // (so that outlines may go in any order), and a layout in which the
    // work done decides nothing once the full work is reached: every
    // placement's extent known (no cycles, no wrapping coordinates, the
    // drawing well inside the 32-bit range).
    void AllowShortcuts() { shortcuts = true; }

    // Keeps the steps of elements that place others (see StepsOf) without
    // the shortcuts, as a paint in layer colours does.
    void KeepSteps() { keepSteps = true; }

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

    void Follow(const Element *placed, const Extent &extent, const Transform &t)
    {
        if (++work > fullWork && !ShowsSomethingNew(placed, extent, t))
            return;
        int box[4] = {0, 0, -1, -1};
        const bool exact = PixelBox(extent, t, box);
        // Wholly off the device, a placement draws nothing, whatever it
        // places: it costs its one unit and is not entered.
        if (exact && OffDevice(box))
            return;
        ++followed;
        // A placement of an element that places nothing within 8 x 8 pixels
        // counts a unit for every kSmallOutlines of its outlines begun,
        // however they fall on the pixels: the count then needs no drawing,
        // so drawing may stop as soon as the box is white. Such outlines are
        // worked out many at a time, a few pixels each, so each costs far
        // less than a unit.
        if (exact && extent.placesNothing && extent.outlines != Extent::kUnknownOutlines && box[2] - box[0] < 8
            && box[3] - box[1] < 8) {
            const size_t counted = work + (extent.outlines + kSmallOutlines - 1) / kSmallOutlines;
            uncounted = true;
            if (shortcuts) {
                DrawLeaf(placed, extent, t, exact, box);
            } else if (!DrawColouredLeaf(placed, extent, t, box)) {
                for (size_t i = 0; i < placed->geometries.size(); ++i)
                    DrawShape(*placed->geometries[i], t, placed, i);
            }
            uncounted = false;
            work = counted;
            return;
        }
        if (shortcuts && extent.placesNothing)
            DrawLeaf(placed, extent, t, exact, box);
        else
            Enter(placed, t);
    }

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
    void DrawLeaf(const Element *element, const Extent &extent, const Transform &t, bool exact, const int box[4])
    {
        if (!extent.leaf) {
            auto found = leaves.find(element);
            if (found == leaves.end())
                found = leaves.emplace(element, LeafShapes(*element, extent)).first;
            extent.leaf = &found->second;
        }
        const LeafShapes &shapes = *extent.leaf;
        // Once every pixel the element can reach is white, the rest of its
        // outlines can add nothing.
        const bool watched = exact && batch.Lit()->Inside(box[0], box[1], box[2], box[3])
            && int64_t(box[2] - box[0] + 1) * (box[3] - box[1] + 1) <= kWatchedBox;
        // Until the full work is done, every outline is counted, but for a
        // placement counted whole beforehand (see Follow).
        auto covered = [&] {
            return watched && (uncounted || work > fullWork) && batch.Lit()->BoxLit(box[0], box[1], box[2], box[3]);
        };
        if (covered())
            return;
        if (exact && MapsAxisToAxis(t) && shapes.packed && box[2] - box[0] < 8 && box[3] - box[1] < 8
            && !WhollyOrNotShown(box)) {
            DrawClippedLeaf(shapes, extent, t, box);
            return;
        }
        if (exact && MapsAxisToAxis(t) && box[2] - box[0] < 32 && box[3] - box[1] < 32
            && WhollyOrNotShown(box)) {
            if (shapes.packed && box[2] - box[0] < 8 && box[3] - box[1] < 8) {
                // The drawing of a cell whose work is not counted (see
                // Follow) decides nothing, so it is put off, to be shared
                // out.
                const bool counting = Counting();
                if (secondThread && !counting) {
                    Defer(DeferredLeaf{&shapes, &extent, t, {box[0], box[1], box[2], box[3]}, watched});
                } else {
                    DrawPackedLeaf(shapes, extent, t, box, watched, counting);
                }
            } else
                DrawSmallLeaf(shapes, extent, t, box);
            return;
        }
        const bool keepsAxes = t.KeepsAxes();
        size_t drawn = 0;
        shapes.Visit(
            [&](const LeafShapes::Pair &rect) {
                if (++drawn % kCoveredCheck == 0 && covered())
                    return false;
                if (keepsAxes) {
                    AddRect(batch, Map(rect.x0, rect.y0, t), Map(rect.x1, rect.y1, t));
                    return true;
                }
                const QPoint corners[4] = {Map(rect.x0, rect.y0, t), Map(rect.x1, rect.y0, t),
                                           Map(rect.x1, rect.y1, t), Map(rect.x0, rect.y1, t)};
                for (int i = 0; i < 4; ++i)
                    AddLine(batch, corners[i], corners[(i + 1) % 4]);
                return true;
            },
            [&](const LeafShapes::Pair &line) {
                if (++drawn % kCoveredCheck == 0 && covered())
                    return false;
                AddLine(batch, Map(line.x0, line.y0, t), Map(line.x1, line.y1, t));
                return true;
            });
    }

    // With layer colours, a small placed cell (see Follow) wholly inside the
    // widget draws as DrawPackedLeaf draws one colour, a layer at a time,
    // into the mask of layer colours: the pixels of each layer are those
    // its outlines draw, at a small part of the raster engine's cost. Where
    // the cell's layers share a pixel, the one it places last shows; the
    // mask goes over what the batches draw. False when it does not apply.
    bool DrawColouredLeaf(const Element *element, const Extent &extent, const Transform &t, const int box[4])
    {
        if (!colourMask || !MapsAxisToAxis(t) || !colourMask->Inside(box[0], box[1], box[2], box[3]))
            return false;
        if (!extent.colouredLeaf) {
            auto found = memory.colouredLeaves.find(element);
            if (found == memory.colouredLeaves.end())
                found = memory.colouredLeaves.emplace(element, LeafShapes(*element, extent, true)).first;
            extent.colouredLeaf = &found->second;
        }
        const LeafShapes &shapes = *extent.colouredLeaf;
        if (!shapes.packed)
            return false;
        for (const LeafShapes::LayerStart &layer : shapes.layers)
            if (!layerValues[static_cast<uint16_t>(layer.layer)])
                return false;
        if (colouredSecondThread) {
            colouredDeferred.push_back(DeferredLeaf{&shapes, &extent, t, {box[0], box[1], box[2], box[3]}, false});
            if (colouredDeferred.size() >= kDeferredBatch)
                RunColouredDeferred();
        } else {
            DrawColouredPixels(shapes, extent, t, box);
        }
        return true;
    }

    // The pixels of a placement of a cell's compact copy by layer (see
    // DrawColouredLeaf) into the mask of layer colours.
    void DrawColouredPixels(const LeafShapes &shapes, const Extent &extent, const Transform &t, const int box[4])
    {
        const PackedStarts starts = PackedStartsOf(shapes, extent, t, box);
        // The row and the column's bit of each code.
        uint8_t rowOf[64];
        uint32_t bitOf[64];
        for (int code = 0; code < 64; ++code) {
            const bool inBox = (code & 7) < starts.across.count && (code >> 3) < starts.down.count;
            rowOf[code] = static_cast<uint8_t>(inBox ? starts.Row(code) : 0);
            bitOf[code] = inBox ? 1u << starts.Column(code) : 0;
        }
        const size_t chainPointCount = shapes.chainPoints.size() / 2;
        const size_t rectPointCount = shapes.rectPoints.size() / 2;
        uint8_t *const chainCodes = CodesOfAll(shapes, starts);
        uint8_t *const rectCodes = chainCodes + chainPointCount;
        for (size_t i = 0; i < shapes.layers.size(); ++i) {
            const LeafShapes::LayerStart &layer = shapes.layers[i];
            const bool last = i + 1 == shapes.layers.size();
            const size_t chainEnd = last ? chainPointCount : shapes.layers[i + 1].chainPoint;
            const size_t rectEnd = last ? rectPointCount : shapes.layers[i + 1].rectPoint;
            uint32_t pixels[32] = {};
            slantedLines.clear();
            // Every point of a chain draws its pixel, and the line into it
            // where the pixel is not that of the point before or a
            // neighbour of it (see CodeJumpsOf), but for a chain's first
            // point.
            for (size_t k = layer.chainPoint; k < chainEnd; ++k) {
                const int code = chainCodes[k];
                pixels[rowOf[code]] |= bitOf[code];
                if (!(shapes.chainStarts[k / 64] >> (k % 64) & 1) && Jumps(code, chainCodes[k - 1]))
                    ChainStep(starts.Column(chainCodes[k - 1]), starts.Row(chainCodes[k - 1]), starts.Column(code),
                              starts.Row(code), false, pixels);
            }
            // A rectangle whose corners share a pixel draws nothing.
            for (size_t k = layer.rectPoint; k + 1 < rectEnd; k += 2) {
                if (rectCodes[k] == rectCodes[k + 1])
                    continue;
                const int c0 = starts.Column(rectCodes[k]), c1 = starts.Column(rectCodes[k + 1]);
                const int r0 = starts.Row(rectCodes[k]), r1 = starts.Row(rectCodes[k + 1]);
                DrawBorder(pixels, std::min(c0, c1), std::min(r0, r1), std::max(c0, c1), std::max(r0, r1));
            }
            const uint8_t value = layerValues[static_cast<uint16_t>(layer.layer)];
            for (int r = 0; r <= box[3] - box[1]; ++r)
                colourMask->MarkBits(box[0], box[1] + r, pixels[r], value);
            OutlineBatch &into = BatchOfLayer(layer.layer);
            for (const SlantedLine &line : slantedLines)
                AddLine(into, QPoint(box[0] + line.c0, box[1] + line.r0), QPoint(box[0] + line.c1, box[1] + line.r1));
        }
    }

    // Draws the placed cells put off by DrawColouredLeaf, the first half
    // here and the second on a second thread into a mask of its own, which
    // then goes over this one's: where cells overlap, a later one shows, as
    // on one thread.
    void RunColouredDeferred();

    // DrawSmallLeaf for a packed leaf whose pixel box is at most 8 x 8: the
    // pixels of all its points at once (see PixelCodes); then a rectangle
    // whose corners share a pixel draws nothing, and a line whose ends
    // share one draws that pixel, which is nearly every shape of a cell
    // drawn this small. Every point of a chain draws its pixel, as each
    // ends a line and every line draws both its ends. Once the work no
    // longer counts, the rectangles are left out when the box is white
    // after the chains.
    void DrawPackedLeaf(const LeafShapes &shapes, const Extent &extent, const Transform &t, const int box[4],
                        bool watched, bool counting)
    {
        const PackedStarts starts = PackedStartsOf(shapes, extent, t, box);
        const BoxAxis &across = starts.across, &down = starts.down;
        const int32_t *acrossStarts = starts.acrossStarts, *downStarts = starts.downStarts;
        auto column = [&](int code) { return starts.Column(code); };
        auto row = [&](int code) { return starts.Row(code); };
        auto draw = [&](uint64_t bits) {
            for (; bits; bits &= bits - 1) {
                const int code = __builtin_ctzll(bits);
                leafPixels[row(code)] |= 1u << column(code);
            }
        };
        std::fill(leafPixels, leafPixels + 32, 0u);
        slantedLines.clear();
        // When the work is not counted, the points go in blocks, and once
        // every pixel of the box is white the rest can add nothing.
        const bool stopEarly = !counting && watched;
        bool full = false;
        auto blockOf = [&](size_t count) { return stopEarly ? kPackedBlock : count; };

        // Chains.
        const size_t chainPointCount = shapes.chainPoints.size() / 2;
        if (chainPointCount > 0) {
            codes.resize(std::max(codes.size(), chainPointCount));
            changes.resize(std::max(changes.size(), (chainPointCount + 63) / 64));
            size_t lines = chainPointCount;
            const size_t block = blockOf(chainPointCount);
            for (size_t from = 0; from < chainPointCount && !full; from += block) {
                const size_t count = std::min(block, chainPointCount - from);
                draw(PixelCodes16(shapes.chainPoints.data() + 2 * from, count, across.fromY, down.fromY,
                                  acrossStarts, downStarts, codes.data() + from));
                // Once the work no longer counts, only the lines between
                // pixels that are not neighbours: the others draw only their
                // ends, which the points have drawn.
                if (counting)
                    CodeChangesOf(codes.data() + from, count, false, changes.data() + from / 64);
                else
                    CodeJumpsOf(codes.data() + from, count, changes.data() + from / 64);
                // The line into the block's first point (left out below
                // where a chain begins).
                if (from > 0)
                    changes[from / 64] |= uint64_t(counting ? codes[from] != codes[from - 1]
                                                            : Jumps(codes[from], codes[from - 1]));
                for (size_t word = from / 64; word * 64 < from + count; ++word) {
                    const uint64_t begins = shapes.chainStarts[word];
                    const uint64_t changed = changes[word] & ~begins;
                    if (counting)
                        lines -= static_cast<size_t>(__builtin_popcountll(begins))
                            + static_cast<size_t>(__builtin_popcountll(changed));
                    for (uint64_t left = changed; left; left &= left - 1) {
                        const size_t k = word * 64 + static_cast<size_t>(__builtin_ctzll(left));
                        ChainStep(column(codes[k - 1]), row(codes[k - 1]), column(codes[k]), row(codes[k]),
                                  counting, leafPixels);
                    }
                }
                full = stopEarly && BoxFull(leafPixels, box);
            }
            if (counting)
                work += lines; // each within one pixel
        }

        // Rectangles: pairs of points.
        const size_t rectPointCount = shapes.rectPoints.size() / 2;
        if (rectPointCount > 0 && (counting || !watched || !BoxFull(leafPixels, box))) {
            codes.resize(std::max(codes.size(), rectPointCount));
            changes.resize(std::max(changes.size(), (rectPointCount + 63) / 64));
            const size_t block = blockOf(rectPointCount);
            for (size_t from = 0; from < rectPointCount && !full; from += block) {
                const size_t count = std::min(block, rectPointCount - from);
                PixelCodes16(shapes.rectPoints.data() + 2 * from, count, across.fromY, down.fromY, acrossStarts,
                             downStarts, codes.data() + from);
                CodeChangesOf(codes.data() + from, count, true, changes.data() + from / 64);
                if (counting)
                    work += count / 2;
                for (size_t word = from / 64; word * 64 < from + count; ++word)
                    for (uint64_t spread = changes[word]; spread; spread &= spread - 1) {
                        const size_t k = word * 64 + static_cast<size_t>(__builtin_ctzll(spread));
                        const int c0 = column(codes[k - 1]), c1 = column(codes[k]);
                        const int r0 = row(codes[k - 1]), r1 = row(codes[k]);
                        const int left = std::min(c0, c1), right = std::max(c0, c1);
                        const int top = std::min(r0, r1), bottom = std::max(r0, r1);
                        if (counting)
                            work += 2 * (VisibleSpan(left, right, width) + VisibleSpan(top, bottom, fit.viewHeight));
                        DrawBorder(leafPixels, left, top, right, bottom);
                    }
                full = stopEarly && BoxFull(leafPixels, box);
            }
        }
        DrawPixels(leafPixels, box);
        for (const SlantedLine &line : slantedLines)
            AddLine(batch, QPoint(box[0] + line.c0, box[1] + line.r0), QPoint(box[0] + line.c1, box[1] + line.r1));
    }

    // A packed cell within 8 x 8 pixels across the edge of the widget or
    // the device, where the raster engine clips: its outlines go to the
    // batch as LeafShapes::Visit hands them on, in the same order, but with
    // the pixels of their points from the codes rather than from Map.
    void DrawClippedLeaf(const LeafShapes &shapes, const Extent &extent, const Transform &t, const int box[4])
    {
        const PackedStarts starts = PackedStartsOf(shapes, extent, t, box);
        const size_t rectPointCount = shapes.rectPoints.size() / 2;
        const size_t chainPointCount = shapes.chainPoints.size() / 2;
        uint8_t *const chainCodes = CodesOfAll(shapes, starts);
        uint8_t *const rectCodes = chainCodes + chainPointCount;
        auto at = [&](int code) { return QPoint(box[0] + starts.Column(code), box[1] + starts.Row(code)); };
        for (size_t k = 0; k + 1 < rectPointCount; k += 2)
            AddRect(batch, at(rectCodes[k]), at(rectCodes[k + 1]));
        for (size_t k = 1; k < chainPointCount; ++k)
            if (!(shapes.chainStarts[k / 64] >> (k % 64) & 1))
                AddLine(batch, at(chainCodes[k - 1]), at(chainCodes[k]));
    }

    // The border of the inclusive box of pixels into `drawn`, rows of
    // pixel bits.
    static void DrawBorder(uint32_t drawn[32], int left, int top, int right, int bottom)
    {
        const uint32_t span = ((2u << right) - 1) & ~((1u << left) - 1);
        drawn[top] |= span;
        drawn[bottom] |= span;
        const uint32_t sides = (1u << left) | (1u << right);
        for (int r = top + 1; r < bottom; ++r)
            drawn[r] |= sides;
    }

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
    uint8_t *CodesOfAll(const LeafShapes &shapes, const PackedStarts &starts)
    {
        const size_t chainPointCount = shapes.chainPoints.size() / 2;
        const size_t rectPointCount = shapes.rectPoints.size() / 2;
        codes.resize(std::max(codes.size(), chainPointCount + rectPointCount));
        PixelCodes16(shapes.chainPoints.data(), chainPointCount, starts.across.fromY, starts.down.fromY,
                     starts.acrossStarts, starts.downStarts, codes.data());
        PixelCodes16(shapes.rectPoints.data(), rectPointCount, starts.across.fromY, starts.down.fromY,
                     starts.acrossStarts, starts.downStarts, codes.data() + chainPointCount);
        return codes.data();
    }

    PackedStarts PackedStartsOf(const LeafShapes &shapes, const Extent &extent, const Transform &t, const int box[4])
    {
        PackedStarts starts;
        starts.across = AxisOf(false, extent, t, box[0], box[2]);
        starts.down = AxisOf(true, extent, t, box[1], box[3]);
        const BoxAxis &across = starts.across, &down = starts.down;
        const int32_t acrossBase = across.fromY ? shapes.baseY : shapes.baseX;
        const int32_t downBase = down.fromY ? shapes.baseY : shapes.baseX;
        for (int i = 0; i < 7; ++i) {
            starts.acrossStarts[i] = i < across.count - 1 ? StartOffset(across.starts[i], acrossBase)
                                                          : std::numeric_limits<int32_t>::max();
            starts.downStarts[i] = i < down.count - 1 ? StartOffset(down.starts[i], downBase)
                                                      : std::numeric_limits<int32_t>::max();
        }
        return starts;
    }

    // The axis of pixel x (`vertical` false) or y of the box, for a
    // placement whose transform maps each widget axis from one element axis.
    BoxAxis AxisOf(bool vertical, const Extent &extent, const Transform &t, int first, int last)
    {
        BoxAxis axis;
        axis.fromY = vertical ? t.d != 0 : t.b != 0;
        const double coefficient = vertical ? (axis.fromY ? t.d : t.c) : (axis.fromY ? t.b : t.a);
        // Widget y runs down while layout y runs up.
        axis.rising = (coefficient > 0) != vertical;
        axis.count = last - first + 1;
        if (StartsFromTable(vertical, extent, t, first, last, axis))
            return axis;
        // Under a translation each widget axis follows its own layout
        // axis: only that one coordinate is worked out, as Map works it out.
        auto unrounded = [&](int64_t value) {
            if (t.translation) {
                const int32_t v = static_cast<int32_t>(value);
                return vertical ? ViewY(fit.viewHeight - Add32(Subtract32(v, minY), t.oy) * fit.scale - 5)
                                : ViewX(Add32(Subtract32(v, minX), t.ox) * fit.scale + fit.offsetX + 5);
            }
            const double x = axis.fromY ? 0.0 : static_cast<double>(value);
            const double y = axis.fromY ? static_cast<double>(value) : 0.0;
            const QPointF mapped = MapUnrounded(x, y, t);
            return vertical ? mapped.y() : mapped.x();
        };
        auto pixel = [&](int64_t value) { return TruncateToInt(unrounded(value)); };
        const int64_t lowest = axis.fromY ? extent.minY : extent.minX;
        const int64_t highest = axis.fromY ? extent.maxY : extent.maxX;
        // The unrounded pixel position is linear in the value: where a
        // start lies is known to within a unit or two, which the search
        // then only confirms.
        auto raw = unrounded;
        const double origin = raw(lowest);
        const double perUnit = highest > lowest ? (raw(highest) - origin) / double(highest - lowest) : 0.0;
        for (int step = 1; step < axis.count; ++step) {
            auto reached = [&](int64_t value) {
                return axis.rising ? pixel(value) >= first + step : pixel(value) <= last - step;
            };
            const double target = axis.rising ? first + step : last - step + 1;
            const double guess = perUnit != 0 ? lowest + (target - origin) / perUnit : lowest;
            int64_t low = lowest, high = highest;
            if (std::isfinite(guess) && guess > lowest && guess < highest) {
                // The start is nearly always within a unit or two of the
                // guess: stepped to from there, else bracketed by widening
                // steps.
                int64_t at = static_cast<int64_t>(guess);
                bool found = false;
                if (reached(at)) {
                    int stepped = 0;
                    while (at > lowest && stepped < 4 && reached(at - 1)) {
                        --at;
                        ++stepped;
                    }
                    found = stepped < 4 || at == lowest;
                } else {
                    int stepped = 0;
                    while (at < highest && stepped < 4 && !reached(at)) {
                        ++at;
                        ++stepped;
                    }
                    found = at == highest || reached(at);
                }
                if (found) {
                    low = high = at;
                } else {
                    at = static_cast<int64_t>(guess);
                    for (int64_t reach = 1;; reach *= 2) {
                        const int64_t below = std::max(lowest, at - reach);
                        const int64_t above = std::min(highest, at + reach);
                        if ((below == lowest || !reached(below)) && (above == highest || reached(above))) {
                            low = below;
                            high = above;
                            break;
                        }
                    }
                }
            }
            while (low < high) {
                const int64_t middle = low + (high - low) / 2;
                if (reached(middle))
                    high = middle;
                else
                    low = middle + 1;
            }
            axis.starts[step - 1] = static_cast<int32_t>(low);
        }
        return axis;
    }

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

    int ColumnAt(int32_t offset) const { return TruncateToInt(ViewX(offset * fit.scale + fit.offsetX + 5)); }
    int RowAt(int32_t offset) const { return TruncateToInt(ViewY(fit.viewHeight - offset * fit.scale - 5)); }

    const StartTable &StartsOf(bool vertical)
    {
        StartTable &table = vertical ? rowStarts : columnStarts;
        if (table.made)
            return table;
        table.made = true;
        const int extentInPixels = vertical ? fit.viewHeight : width;
        if (!(fit.scale > 0) || !(view.zoom > 0) || extentInPixels <= 0)
            return table;
        table.lowest = -2;
        const int highest = extentInPixels + 2;
        table.starts.resize(static_cast<size_t>(highest - table.lowest + 1));
        // Columns rise with the offset, rows fall: the least offset whose
        // column reaches the pixel, or whose row has come up to it.
        auto reached = [&](int64_t offset, int pixel) {
            const int32_t at = static_cast<int32_t>(offset);
            return vertical ? RowAt(at) <= pixel : ColumnAt(at) >= pixel;
        };
        const int64_t least = std::numeric_limits<int32_t>::min(), most = std::numeric_limits<int32_t>::max();
        for (int pixel = table.lowest; pixel <= highest; ++pixel) {
            int64_t low = least, high = most;
            if (!reached(high, pixel)) {
                table.starts.clear();
                return table;
            }
            while (low < high) {
                const int64_t middle = low + (high - low) / 2;
                if (reached(middle, pixel))
                    high = middle;
                else
                    low = middle + 1;
            }
            table.starts[static_cast<size_t>(pixel - table.lowest)] = low;
        }
        return table;
    }

    // The starts of `axis` from the tables, when they hold its pixels and
    // each start lies within the extent, as the search would find it.
    bool StartsFromTable(bool vertical, const Extent &extent, const Transform &t, int first, int last, BoxAxis &axis)
    {
        const StartTable &table = StartsOf(vertical);
        if (table.starts.empty())
            return false;
        // The offset from the drawing's corner is sign * value + shift: for
        // a translation, value - corner + placement; for a turn or a mirror
        // by right angles to a whole offset, as Map works it out in floating
        // point, which gives the same pixel for the same whole offset.
        int64_t sign = 1, shift = 0;
        if (t.translation) {
            shift = vertical ? int64_t(t.oy) - minY : int64_t(t.ox) - minX;
        } else {
            const double coefficient = vertical ? (axis.fromY ? t.d : t.c) : (axis.fromY ? t.b : t.a);
            const double offset = vertical ? t.dy : t.dx;
            if ((coefficient != 1 && coefficient != -1) || !(std::fabs(offset) < 2147483648.0)
                || offset != std::floor(offset))
                return false;
            sign = coefficient > 0 ? 1 : -1;
            shift = static_cast<int64_t>(offset) - (vertical ? minY : minX);
        }
        const int64_t lowest = axis.fromY ? extent.minY : extent.minX;
        const int64_t highest = axis.fromY ? extent.maxY : extent.maxX;
        if (!Extent::FitsInt32(sign * lowest + shift) || !Extent::FitsInt32(sign * highest + shift))
            return false;
        auto tableAt = [&](int pixel, int64_t &start) {
            if (pixel < table.lowest || pixel >= table.lowest + static_cast<int>(table.starts.size()))
                return false;
            start = table.starts[static_cast<size_t>(pixel - table.lowest)];
            return true;
        };
        // Columns: the table holds the least offset whose column reaches a
        // pixel; rows: the least offset whose row has come up to it. Where
        // the offset falls as the value rises, the start is the value just
        // past the offset that reaches the pixel beyond.
        for (int step = 1; step < axis.count; ++step) {
            const int pixel = axis.rising ? first + step : last - step;
            int64_t entry = 0;
            int64_t start = 0;
            if (sign > 0) {
                if (!tableAt(pixel, entry))
                    return false;
                start = entry - shift;
            } else {
                if (!tableAt(vertical ? pixel - 1 : pixel + 1, entry))
                    return false;
                start = shift - entry + 1;
            }
            if (start <= lowest || start > highest)
                return false;
            axis.starts[step - 1] = static_cast<int32_t>(start);
        }
        return true;
    }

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

    void DrawSmallLeaf(const LeafShapes &shapes, const Extent &extent, const Transform &t, const int box[4])
    {
        const BoxAxis across = AxisOf(false, extent, t, box[0], box[2]);
        const BoxAxis down = AxisOf(true, extent, t, box[1], box[3]);
        uint32_t drawn[32] = {};
        auto span = [](int left, int right) { return ((2u << right) - 1) & ~((1u << left) - 1); };
        shapes.Visit(
            [&](const LeafShapes::Pair &rect) {
                const int c0 = across.Of(rect.x0, rect.y0), c1 = across.Of(rect.x1, rect.y1);
                const int r0 = down.Of(rect.x0, rect.y0), r1 = down.Of(rect.x1, rect.y1);
                const int left = std::min(c0, c1), right = std::max(c0, c1);
                const int top = std::min(r0, r1), bottom = std::max(r0, r1);
                work += 1 + 2 * (VisibleSpan(left, right, width) + VisibleSpan(top, bottom, fit.viewHeight));
                if (left == right && top == bottom)
                    return true;
                DrawBorder(drawn, left, top, right, bottom);
                return true;
            },
            [&](const LeafShapes::Pair &line) {
                const int c0 = across.Of(line.x0, line.y0), c1 = across.Of(line.x1, line.y1);
                const int r0 = down.Of(line.x0, line.y0), r1 = down.Of(line.x1, line.y1);
                if (c0 != c1 && r0 != r1) {
                    AddLine(batch, Map(line.x0, line.y0, t), Map(line.x1, line.y1, t));
                    return true;
                }
                const int left = std::min(c0, c1), right = std::max(c0, c1);
                const int top = std::min(r0, r1), bottom = std::max(r0, r1);
                work += 1 + std::max(VisibleSpan(left, right, width), VisibleSpan(top, bottom, fit.viewHeight));
                const uint32_t full = span(left, right);
                for (int r = top; r <= bottom; ++r)
                    drawn[r] |= full;
                return true;
            });
        DrawPixels(drawn, box);
    }

    // Pixel boxes drawn as points lie wholly inside the widget, or off the
    // painter's device, where nothing shows.
    bool WhollyOrNotShown(const int box[4]) const
    {
        const LitPixels &lit = *batch.Lit();
        return lit.Inside(box[0], box[1], box[2], box[3]) || !lit.OnDevice(box[0], box[1], box[2], box[3]);
    }

    // The pixels set in `drawn`, rows of the pixel box `box`, as points.
    void DrawPixels(const uint32_t drawn[32], const int box[4])
    {
        LitPixels &lit = *batch.Lit();
        // Off the painter's device nothing shows.
        if (!lit.OnDevice(box[0], box[1], box[2], box[3]))
            return;
        if (lit.Inside(box[0], box[1], box[2], box[3])) {
            for (int r = 0; r <= box[3] - box[1]; ++r)
                lit.MarkBits(box[0], box[1] + r, drawn[r] & ((2u << (box[2] - box[0])) - 1));
            return;
        }
        for (int r = 0; r <= box[3] - box[1]; ++r)
            for (int c = 0; c <= box[2] - box[0]; ++c)
                if (drawn[r] & (1u << c))
                    batch.AddPoint(QPoint(box[0] + c, box[1] + r));
    }

    // A boundary or path of many points whose pixel box is at most 32
    // pixels wide and high, drawn as DrawSmallLeaf draws a leaf: pixels
    // from bisected column and row starts, slanted lines between pixel
    // positions worked out the same way, handed on after the straight ones
    // so that more of them find their pixels white already. `box` is the
    // box of the shape's points, from the extents. False when the shortcut
    // does not apply.
    bool DrawSmallChain(const Geometry &geometry, const ChainBox &chain, const Transform &t)
    {
        if (!MapsAxisToAxis(t))
            return false;
        const Extent extent = ExtentOf(chain);
        int box[4] = {0, 0, -1, -1};
        if (!PixelBox(extent, t, box))
            return false;
        // Off the device a chain of any size draws nothing, once its work
        // no longer counts.
        if (OffDevice(box) && !Counting())
            return true;
        if (box[2] - box[0] >= 32 || box[3] - box[1] >= 32 || !WhollyOrNotShown(box))
            return false;
        const LitPixels &lit = *batch.Lit();
        const bool watched = lit.Inside(box[0], box[1], box[2], box[3]);
        // Once the work no longer counts, a chain whose pixels are all
        // white can add nothing.
        if (!Counting() && (!watched || lit.BoxLit(box[0], box[1], box[2], box[3])))
            return true;
        const BoxAxis across = AxisOf(false, extent, t, box[0], box[2]);
        const BoxAxis down = AxisOf(true, extent, t, box[1], box[3]);
        uint32_t drawn[32] = {};
        slantedLines.clear();
        const std::vector<Point> &points = geometry.points;
        const bool counting = Counting();
        if (across.count <= 8 && down.count <= 8) {
            ChainInSmallBox(points, chain, across, down, counting, watched, box, drawn);
        } else {
            int c0 = across.Of(points[0].x, points[0].y), r0 = down.Of(points[0].x, points[0].y);
            for (size_t i = 1; i < points.size(); ++i) {
                // Every pixel of the box drawn: the rest adds nothing.
                if (!counting && watched && i % 16 == 0 && BoxFull(drawn, box))
                    break;
                const int c1 = across.Of(points[i].x, points[i].y), r1 = down.Of(points[i].x, points[i].y);
                ChainStep(c0, r0, c1, r1, counting, drawn);
                c0 = c1;
                r0 = r1;
            }
        }
        DrawPixels(drawn, box);
        for (const SlantedLine &line : slantedLines)
            AddLine(batch, QPoint(box[0] + line.c0, box[1] + line.r0), QPoint(box[0] + line.c1, box[1] + line.r1));
        return true;
    }

    // With layer colours and no placement ahead, where the work decides
    // nothing, a long chain within 8 x 8 pixels inside the widget draws as
    // DrawSmallChain draws it, into the mask of layer colours (see
    // DrawColouredLeaf). False when that does not apply.
    bool DrawColouredChain(const Geometry &geometry, const ChainBox &chain, const Transform &t)
    {
        if (!colourMask || placementsAhead || !MapsAxisToAxis(t))
            return false;
        const uint8_t value = layerValues[static_cast<uint16_t>(geometry.layer)];
        const Extent extent = ExtentOf(chain);
        int box[4] = {0, 0, -1, -1};
        if (!value || !PixelBox(extent, t, box) || box[2] - box[0] >= 8 || box[3] - box[1] >= 8
            || !colourMask->Inside(box[0], box[1], box[2], box[3]))
            return false;
        const BoxAxis across = AxisOf(false, extent, t, box[0], box[2]);
        const BoxAxis down = AxisOf(true, extent, t, box[1], box[3]);
        uint32_t drawn[32] = {};
        slantedLines.clear();
        ChainInSmallBox(geometry.points, chain, across, down, false, false, box, drawn);
        for (int r = 0; r <= box[3] - box[1]; ++r)
            colourMask->MarkBits(box[0], box[1] + r, drawn[r], value);
        OutlineBatch &into = BatchOf(geometry);
        for (const SlantedLine &line : slantedLines)
            AddLine(into, QPoint(box[0] + line.c0, box[1] + line.r0), QPoint(box[0] + line.c1, box[1] + line.r1));
        return true;
    }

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
    void ChainStep(int c0, int r0, int c1, int r1, bool counting, uint32_t drawn[32])
    {
        const int left = std::min(c0, c1), right = std::max(c0, c1);
        const int top = std::min(r0, r1), bottom = std::max(r0, r1);
        if (left != right && top != bottom) {
            slantedLines.push_back(SlantedLine{int8_t(c0), int8_t(r0), int8_t(c1), int8_t(r1)});
            return;
        }
        if (counting)
            work += 1 + std::max(VisibleSpan(left, right, width), VisibleSpan(top, bottom, fit.viewHeight));
        const uint32_t full = ((2u << right) - 1) & ~((1u << left) - 1);
        for (int r = top; r <= bottom; ++r)
            drawn[r] |= full;
    }

    // The points of a chain whose box is at most 8 x 8 pixels, in blocks:
    // the pixel of every point first (each point ends a line, and every
    // line draws both its ends), then the lines between points in
    // different pixels, which are few.
    void ChainInSmallBox(const std::vector<Point> &points, const ChainBox &chain, const BoxAxis &across,
                         const BoxAxis &down, bool counting, bool watched, const int box[4], uint32_t drawn[32])
    {
        const bool near = int64_t(chain.maxX) - chain.minX < 0xffff && int64_t(chain.maxY) - chain.minY < 0xffff;
        int32_t acrossStarts[7], downStarts[7];
        for (int i = 0; i < 7; ++i) {
            acrossStarts[i] = i < across.count - 1 ? across.starts[i] : std::numeric_limits<int32_t>::max();
            downStarts[i] = i < down.count - 1 ? down.starts[i] : std::numeric_limits<int32_t>::max();
        }
        auto column = [&](int code) { return across.rising ? code & 7 : across.count - 1 - (code & 7); };
        auto row = [&](int code) { return down.rising ? code >> 3 : down.count - 1 - (code >> 3); };
        auto draw = [&](uint64_t bits) {
            for (; bits; bits &= bits - 1) {
                const int code = __builtin_ctzll(bits);
                drawn[row(code)] |= 1u << column(code);
            }
        };
        constexpr size_t kBlock = 64;
        uint8_t codes[kBlock];
        uint64_t bits = 0;
        uint8_t previous = 0;
        size_t sameLines = 0; // lines within one pixel
        for (size_t begin = 0; begin < points.size(); begin += kBlock) {
            const size_t count = std::min(kBlock, points.size() - begin);
            const uint64_t met = near ? PixelCodesNear(&points[begin].x, count, across.fromY, down.fromY, chain.minX,
                                                       chain.minY, acrossStarts, downStarts, codes)
                                      : PixelCodes(&points[begin].x, count, across.fromY, down.fromY, acrossStarts,
                                                   downStarts, codes);
            if (begin == 0) {
                previous = codes[0];
                bits |= uint64_t(1) << previous;
            }
            uint64_t changes = 0;
            if (counting) {
                // The pixels of the points are those where the pixel
                // changes, and the first.
                CodeChangesOf(codes, count, false, &changes);
                changes |= codes[0] != previous;
                sameLines += count - static_cast<size_t>(__builtin_popcountll(changes)) - (begin == 0 ? 1 : 0);
            } else {
                // Once the work no longer counts, the pixels of all points
                // at once, and only the lines between pixels that are not
                // neighbours: the others draw only their ends.
                bits |= met;
                CodeJumpsOf(codes, count, &changes);
                changes |= uint64_t(Jumps(codes[0], previous));
            }
            for (; changes; changes &= changes - 1) {
                const int k = __builtin_ctzll(changes);
                const int before = k == 0 ? previous : codes[k - 1];
                const int code = codes[k];
                bits |= uint64_t(1) << code;
                ChainStep(column(before), row(before), column(code), row(code), counting, drawn);
            }
            previous = codes[count - 1];
            // Every pixel of the box drawn: the rest adds nothing.
            if (!counting && watched && begin + count < points.size()) {
                draw(bits);
                bits = 0;
                if (BoxFull(drawn, box))
                    break;
            }
        }
        draw(bits);
        if (counting)
            work += sameLines;
    }

    // Whether `drawn`, with the pixels white already, covers the pixel box,
    // which lies inside.
    bool BoxFull(const uint32_t drawn[32], const int box[4]) const
    {
        const int columns = box[2] - box[0] + 1;
        const uint32_t all = columns >= 32 ? ~0u : (1u << columns) - 1;
        const LitPixels &lit = *batch.Lit();
        for (int r = 0; r <= box[3] - box[1]; ++r) {
            for (uint32_t missing = all & ~drawn[r]; missing; missing &= missing - 1) {
                const int c = __builtin_ctz(missing);
                if (!lit.BoxLit(box[0] + c, box[1] + r, box[0] + c, box[1] + r))
                    return false;
            }
        }
        return true;
    }

    // Whether the work done still decides something: until the full work
    // is reached, and without the shortcuts, every outline is counted. With
    // them, once the full work is passed, or when the paint meets no
    // placement, the count decides nothing (see AllowShortcuts).
    bool Counting() const { return !uncounted && (!shortcuts || (placementsAhead && work <= fullWork)); }

    // The pixels within which every point of an element of `extent`
    // placed by `t` is mapped, when that box is exactly known: for
    // translations and for turns by right angles without magnification,
    // whose mapping is exact.
    bool PixelBox(const Extent &extent, const Transform &t, int box[4]) const
    {
        if (extent.empty || !extent.bounded)
            return false;
        for (double entry : {t.a, t.b, t.c, t.d})
            if (entry != 0 && entry != 1 && entry != -1)
                return false;
        if (!t.translation && (t.dx != std::floor(t.dx) || t.dy != std::floor(t.dy)))
            return false;
        if (t.translation) {
            // The corners mapped with sums that wrap around would not bound
            // the points between them.
            for (int64_t x : {extent.minX, extent.maxX})
                if (!Extent::FitsInt32(x) || !Extent::FitsInt32(int64_t(t.ox) - minX + x))
                    return false;
            for (int64_t y : {extent.minY, extent.maxY})
                if (!Extent::FitsInt32(y) || !Extent::FitsInt32(int64_t(t.oy) - minY + y))
                    return false;
            // Each corner's column follows its x alone, its row its y alone.
            const Point lowest{static_cast<int32_t>(extent.minX), static_cast<int32_t>(extent.minY)};
            const Point highest{static_cast<int32_t>(extent.maxX), static_cast<int32_t>(extent.maxY)};
            const QPoint low = Map(lowest, t.ox, t.oy);
            const QPoint high = Map(highest, t.ox, t.oy);
            box[0] = std::min(low.x(), high.x());
            box[1] = std::min(low.y(), high.y());
            box[2] = std::max(low.x(), high.x());
            box[3] = std::max(low.y(), high.y());
            return true;
        }
        const int64_t xs[2] = {extent.minX, extent.maxX};
        const int64_t ys[2] = {extent.minY, extent.maxY};
        box[0] = box[1] = std::numeric_limits<int>::max();
        box[2] = box[3] = std::numeric_limits<int>::min();
        for (int64_t x : xs)
            for (int64_t y : ys) {
                const QPoint corner = Map(static_cast<double>(x), static_cast<double>(y), t);
                box[0] = std::min(box[0], corner.x());
                box[1] = std::min(box[1], corner.y());
                box[2] = std::max(box[2], corner.x());
                box[3] = std::max(box[3], corner.y());
            }
        return true;
    }

    static constexpr int64_t kWatchedBox = 1024;

    // How many columns (or rows) to step at once so that consecutive
    // visited placements lie at most half a pixel apart.
    int Stride(const Transform &t, double stepX, double stepY, int count) const
    {
        const double pixels = std::hypot(t.a * stepX + t.b * stepY, t.c * stepX + t.d * stepY) * Scale();
        if (!(pixels < 0.5))
            return 1;
        if (pixels <= 0)
            return std::max(1, count - 1);
        return static_cast<int>(std::max(1.0, std::min<double>(count, std::floor(0.5 / pixels))));
    }

    void StartArray(Frame &frame, const Placement &placement)
    {
        ArrayWalk &walk = frame.array;
        walk = ArrayWalk();
        walk.active = true;
        walk.placement = placement;
        const size_t count = static_cast<size_t>(placement.columns) * static_cast<size_t>(placement.rows);
        if (work + count <= fullWork)
            return;
        walk.columnStride = Stride(frame.t, placement.columnX, placement.columnY, placement.columns);
        walk.rowStride = Stride(frame.t, placement.rowX, placement.rowY, placement.rows);
        const Extent &extent = extents.Of(placement.element);
        if (!extent.bounded || extent.empty)
            return;
        const Transform first = frame.t.After(placement.At(0, 0));
        double originX = 0, originY = 0;
        first.Apply(0, 0, originX, originY);
        walk.x0 = PixelX(originX);
        walk.y0 = PixelY(originY);
        const Transform &t = frame.t;
        walk.columnDx = (t.a * placement.columnX + t.b * placement.columnY) * Scale();
        walk.columnDy = -(t.c * placement.columnX + t.d * placement.columnY) * Scale();
        walk.rowDx = (t.a * placement.rowX + t.b * placement.rowY) * Scale();
        walk.rowDy = -(t.c * placement.rowX + t.d * placement.rowY) * Scale();
        double left = 0, right = 0, bottom = 0, top = 0;
        extent.Transformed(first, left, right, bottom, top);
        walk.left = PixelX(left) - walk.x0;
        walk.right = PixelX(right) - walk.x0;
        walk.top = PixelY(top) - walk.y0;
        walk.bottom = PixelY(bottom) - walk.y0;
        walk.clip = std::isfinite(walk.x0) && std::isfinite(walk.y0) && std::isfinite(walk.left)
            && std::isfinite(walk.right) && std::isfinite(walk.top) && std::isfinite(walk.bottom);
        walk.dots = walk.clip && walk.right - walk.left < 1 && walk.bottom - walk.top < 1;
    }

    // A placement smaller than a pixel, as ShowsSomethingNew shows one.
    void DrawDot(const ArrayWalk &walk, int column, int row)
    {
        const double x = walk.x0 + column * walk.columnDx + row * walk.rowDx;
        const double y = walk.y0 + column * walk.columnDy + row * walk.rowDy;
        const QPoint dot(TruncateToInt(x + walk.left), TruncateToInt(y + walk.bottom));
        if (drawnFrom.Insert(DrawnFrom{nullptr, dot.x(), dot.y(), 0}))
            batch.AddPoint(dot);
        ++work;
    }

    // Narrows [first, last] to the columns c for which start + c * step
    // plus [low, high] reaches into [0, extent] (with a pen's margin).
    static void ClipColumns(double start, double step, double low, double high, int extent, double &first,
                            double &last)
    {
        const double from = -2 - high - start;
        const double to = extent + 2 - low - start;
        if (std::abs(step) < 1e-12) {
            if (from > 0 || to < 0)
                last = first - 1;
            return;
        }
        double a = from / step;
        double b = to / step;
        if (a > b)
            std::swap(a, b);
        first = std::max(first, std::ceil(a) - 1);
        last = std::min(last, std::floor(b) + 1);
    }

    bool NextInArray(ArrayWalk &walk, int &column, int &row)
    {
        const Placement &placement = walk.placement;
        while (walk.row < placement.rows) {
            if (!walk.rowReady) {
                double first = 0;
                double last = placement.columns - 1;
                if (walk.clip) {
                    const double rowX = walk.x0 + walk.row * walk.rowDx;
                    const double rowY = walk.y0 + walk.row * walk.rowDy;
                    ClipColumns(rowX, walk.columnDx, walk.left, walk.right, width, first, last);
                    ClipColumns(rowY, walk.columnDy, walk.top, walk.bottom, fit.viewHeight, first, last);
                }
                if (first > last) {
                    NextRow(walk);
                    continue;
                }
                walk.column = static_cast<int>(first);
                walk.lastColumn = static_cast<int>(last);
                walk.rowReady = true;
            }
            if (walk.column > walk.lastColumn) {
                NextRow(walk);
                continue;
            }
            column = walk.column;
            row = walk.row;
            // The last column and the last row are always visited, so the
            // array's far edges are drawn.
            walk.column = column == walk.lastColumn ? column + 1
                                                    : std::min(walk.lastColumn, column + walk.columnStride);
            return true;
        }
        return false;
    }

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
    bool ShowsSomethingNew(const Element *element, const Extent &extent, const Transform &t)
    {
        double left = 0, right = 0, top = 0, bottom = 0;
        double originX = 0, originY = 0;
        bool known = extent.bounded;
        if (known && t.translation) {
            const int64_t x0 = int64_t(t.ox) - minX;
            const int64_t y0 = int64_t(t.oy) - minY;
            known = Extent::FitsInt32(x0 + extent.minX) && Extent::FitsInt32(x0 + extent.maxX)
                && Extent::FitsInt32(y0 + extent.minY) && Extent::FitsInt32(y0 + extent.maxY);
            left = ViewX((x0 + extent.minX) * fit.scale + fit.offsetX + 5);
            right = ViewX((x0 + extent.maxX) * fit.scale + fit.offsetX + 5);
            top = ViewY(fit.viewHeight - (y0 + extent.maxY) * fit.scale - 5);
            bottom = ViewY(fit.viewHeight - (y0 + extent.minY) * fit.scale - 5);
            originX = x0 * Scale();
            originY = y0 * Scale();
        } else if (known) {
            double minimumX = 0, maximumX = 0, minimumY = 0, maximumY = 0;
            extent.Transformed(t, minimumX, maximumX, minimumY, maximumY);
            const double lowest = std::numeric_limits<int32_t>::min();
            const double highest = std::numeric_limits<int32_t>::max();
            known = minimumX >= lowest && maximumX <= highest && minimumY >= lowest && maximumY <= highest;
            left = PixelX(minimumX);
            right = PixelX(maximumX);
            top = PixelY(maximumY);
            bottom = PixelY(minimumY);
            originX = (t.dx - minX) * Scale();
            originY = (t.dy - minY) * Scale();
        }
        if (known) {
            if (extent.empty)
                return false;
            // Outside by more than a pen width on any side: nothing to see.
            if (right < -2 || left > width + 2 || bottom < -2 || top > fit.viewHeight + 2)
                return false;
            if (right - left < 1 && bottom - top < 1) {
                const QPoint dot(TruncateToInt(left), TruncateToInt(bottom));
                if (drawnFrom.Insert(DrawnFrom{nullptr, dot.x(), dot.y(), 0}))
                    batch.AddPoint(dot);
                ++work;
                return false;
            }
            if (!reserved) {
                // At once for the placements expected, rather than growing
                // through every size on the way.
                drawnFrom.Reserve(expectedPlacements);
                reserved = true;
            }
            return drawnFrom.Insert(DrawnFrom{element, static_cast<int64_t>(std::floor(originX)),
                                              static_cast<int64_t>(std::floor(originY)), t.LinearKey()});
        }
        // Followed only up to twice the full work in all.
        if (work > 2 * fullWork)
            return false;
        // The same placement again would draw exactly the same outline.
        if (t.translation)
            return drawnExactly.Insert(DrawnFrom{element, t.ox, t.oy, t.LinearKey()});
        int64_t x = 0, y = 0;
        std::memcpy(&x, &t.dx, sizeof x);
        std::memcpy(&y, &t.dy, sizeof y);
        return drawnExactly.Insert(DrawnFrom{element, x, y, t.LinearKey() + 1});
    }

    // Pixels between two coordinates, at most the widget's extent.
    static size_t VisibleSpan(int a, int b, int extent)
    {
        return static_cast<size_t>(std::min<int64_t>(std::abs(int64_t(b) - a), std::max(extent, 0)));
    }

    void Enter(const Element *element, const Transform &t)
    {
        // Steps are kept only for elements that place others, and not while
        // the extents are still being worked out.
        const bool keep = (shortcuts || keepSteps) && !speculative && !extents.Of(element).placesNothing;
        path.push_back(Frame{element, t, 0, ArrayWalk(), keep ? &StepsOf(element) : nullptr, Cull()});
        onPath.insert(element);
        if (keep)
            path.back().cull = CullOf(t);
    }

    // See Cull. Points whose pixel lies more than 8 pixels beyond the widget
    // and the device on some side, worked out backwards from the mapping
    // (see Map) with a unit to spare, for an element placed by translation.
    Cull CullOf(const Transform &t) const
    {
        Cull cull;
        const double scale = fit.scale, zoom = view.zoom;
        if (!deviceKnown || !t.translation || !(scale > 0) || !(zoom > 0) || !std::isfinite(scale)
            || !std::isfinite(zoom) || !std::isfinite(view.shiftX) || !std::isfinite(view.shiftY))
            return cull;
        const double margin = 8;
        const double right = std::max(width, device.right() + 1) + margin;
        const double bottom = std::max(fit.viewHeight, device.bottom() + 1) + margin;
        // The layout offsets from the drawing's corner at which a point maps
        // to pixel column X or pixel row Y.
        auto u = [&](double x) { return ((x - view.shiftX) / zoom - fit.offsetX - 5) / scale; };
        auto v = [&](double y) { return (fit.viewHeight - 5 - (y - view.shiftY) / zoom) / scale; };
        const double limit = 1e18;
        auto whole = [&](double value) { return static_cast<int64_t>(std::max(-limit, std::min(limit, value))); };
        cull.lowX = whole(std::floor(u(-margin)) - 1) + minX - t.ox;
        cull.highX = whole(std::ceil(u(right)) + 1) + minX - t.ox;
        cull.lowY = whole(std::floor(v(bottom)) - 1) + minY - t.oy;
        cull.highY = whole(std::ceil(v(-margin)) + 1) + minY - t.oy;
        cull.active = true;
        return cull;
    }

    // Whether the placement of `step` in `frame` shows nothing by its
    // frame's Cull, with sums that do not wrap around, as Follow (through
    // ShowsSomethingNew and OffDevice) would find it, at the cost of a few
    // comparisons.
    bool ShowsNothing(const Frame &frame, const Step &step) const
    {
        if (!step.cullable)
            return false;
        const int64_t left = int64_t(step.x) + step.minX, right = int64_t(step.x) + step.maxX;
        const int64_t low = int64_t(step.y) + step.minY, high = int64_t(step.y) + step.maxY;
        if (!(right < frame.cull.lowX || left > frame.cull.highX || high < frame.cull.lowY || low > frame.cull.highY))
            return false;
        const int64_t ox = int64_t(frame.t.ox) + step.x, oy = int64_t(frame.t.oy) + step.y;
        return Extent::FitsInt32(ox) && Extent::FitsInt32(oy) && Extent::FitsInt32(ox - minX + step.minX)
            && Extent::FitsInt32(ox - minX + step.maxX) && Extent::FitsInt32(oy - minY + step.minY)
            && Extent::FitsInt32(oy - minY + step.maxY);
    }

    const std::vector<Step> &StepsOf(const Element *element)
    {
        auto found = steps.find(element);
        if (found != steps.end())
            return found->second;
        std::vector<Step> made;
        made.reserve(element->geometries.size());
        for (const Geometry *geometry : element->geometries) {
            Step step{geometry, nullptr, nullptr, 0, 0, 0, 0, 0, 0, Step::Shape, false};
            if (geometry->kind != SREF && geometry->kind != AREF) {
                made.push_back(step);
                continue;
            }
            const Placement placement = PlacementOf(*geometry);
            step.placed = placement.element;
            step.extent = placement.element ? &extents.Of(placement.element) : nullptr;
            const Transform at = placement.element && !placement.IsArray() ? placement.At(0, 0) : Transform();
            const bool translation = placement.element && !placement.IsArray() && at.translation;
            step.kind = translation ? Step::Translation : Step::Reference;
            // A box too large for the step is left to Follow.
            auto keepBox = [&step](const Extent &box) {
                step.cullable = box.bounded && !box.empty && Extent::FitsInt32(box.minX)
                    && Extent::FitsInt32(box.minY) && Extent::FitsInt32(box.maxX) && Extent::FitsInt32(box.maxY);
                if (step.cullable) {
                    step.minX = static_cast<int32_t>(box.minX);
                    step.minY = static_cast<int32_t>(box.minY);
                    step.maxX = static_cast<int32_t>(box.maxX);
                    step.maxY = static_cast<int32_t>(box.maxY);
                }
            };
            if (translation) {
                step.x = at.ox;
                step.y = at.oy;
                keepBox(*step.extent);
            } else if (placement.element && !placement.IsArray() && RightAngled(at)) {
                Extent box;
                box.AddPlaced(*step.extent, at);
                keepBox(box);
            }
            made.push_back(step);
        }
        return steps.emplace(element, std::move(made)).first->second;
    }

    OutlineBatch &BatchOf(const Geometry &geometry) { return BatchOfLayer(geometry.layer); }

    OutlineBatch &BatchOfLayer(int16_t layer)
    {
        if (layerBatches.empty())
            return batch;
        const auto found = layerBatches.find(layer);
        return found == layerBatches.end() ? batch : *found->second;
    }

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

    void DrawShape(const Geometry &geometry, const Transform &t, const Element *element, size_t index)
    {
        if (!IsDrawnShape(geometry))
            return;
        OutlineBatch &into = BatchOf(geometry);
        const std::vector<Point> &points = geometry.points;
        if (speculative) {
            DrawGuessedShape(geometry, t, index);
            return;
        }
        if (IsDrawnAsRectangle(geometry)) {
            const Point &p0 = points[0];
            const Point &p2 = points[2];
            if (t.KeepsAxes()) {
                AddRect(into, Map(p0.x, p0.y, t), Map(p2.x, p2.y, t));
                return;
            }
            // Turned by other than right angles: the rectangle's four sides.
            const QPoint corners[4] = {Map(p0.x, p0.y, t), Map(p2.x, p0.y, t), Map(p2.x, p2.y, t), Map(p0.x, p2.y, t)};
            for (int i = 0; i < 4; ++i)
                AddLine(into, corners[i], corners[(i + 1) % 4]);
            return;
        }
        if ((shortcuts || !placementsAhead) && points.size() >= kLongChain) {
            const std::vector<ChainBox> *chains = extents.ChainBoxesOf(element);
            if (chains && index < chains->size()) {
                if (shortcuts ? DrawSmallChain(geometry, (*chains)[index], t)
                              : ChainOffDevice((*chains)[index], t) || DrawColouredChain(geometry, (*chains)[index], t))
                    return;
            }
        }
        DrawLines(into, points, t);
    }

    // The lines of a chain from each point to the next.
    void DrawLines(OutlineBatch &into, const std::vector<Point> &points, const Transform &t)
    {
        QPoint from = Map(points[0].x, points[0].y, t);
        for (size_t i = 1; i < points.size(); ++i) {
            const QPoint to = Map(points[i].x, points[i].y, t);
            AddLine(into, from, to);
            from = to;
        }
    }

    // A shape of a top-level element in a speculative paint: its points go
    // into the element's extent, its box (for a long chain) into the
    // element's chain boxes, before it is drawn.
    void DrawGuessedShape(const Geometry &geometry, const Transform &t, size_t index)
    {
        Guess &guess = guesses.back();
        const std::vector<Point> &points = geometry.points;
        if (IsDrawnAsRectangle(geometry)) {
            guess.extent.Add(points[0].x, points[0].y);
            guess.extent.Add(points[2].x, points[2].y);
            AddRect(batch, Map(points[0].x, points[0].y, t), Map(points[2].x, points[2].y, t));
            return;
        }
        const ChainBox box = BoxOfPoints(points.data(), points.size());
        guess.extent.Add(box.minX, box.minY);
        guess.extent.Add(box.maxX, box.maxY);
        if (points.size() >= kLongChain) {
            if (guess.chains.empty())
                guess.chains.resize(guess.element->geometries.size());
            guess.chains[index] = box;
            if (DrawSmallChain(geometry, box, t))
                return;
        }
        DrawLines(batch, points, t);
    }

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
    OutlineBatch &batch; // the box, points, and every layer without colours
    std::map<int16_t, std::unique_ptr<OutlineBatch>> layerBatches;
    LitPixels *colourMask = nullptr;         // see ColourLayers
    std::vector<uint8_t> layerValues;        // in colourMask, by layer as unsigned; 0: none
    std::vector<Frame> path;
    std::unordered_set<const Element *> onPath;
    size_t work = 0;     // placements met, shapes and pixels drawn
    size_t followed = 0; // references drawn
    PaintMemory &memory;
    ExtentTable &extents;
    std::unordered_map<const Element *, LeafShapes> &leaves;
    std::unordered_map<const Element *, std::vector<Step>> &steps;
    bool shortcuts = false;
    bool keepSteps = false;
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
    bool colouredSecondThread = false;
    friend struct ColouredSide;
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
    std::vector<DeferredLeaf> colouredDeferred; // see RunColouredDeferred
    std::unique_ptr<struct ColouredSide> colouredSide;
    static constexpr size_t kDeferredBatch = 32768;
    static constexpr size_t kDeferredChunk = 16384;
    static constexpr size_t kDeferredSlice = 1024;
    static constexpr size_t kKeptChunks = 8;
    static constexpr size_t kSplitShapes = 4096;
    // The second drawer, its pixels and its outlines, made at the first
    // Split and kept for the paint.
    std::unique_ptr<struct SideDrawer> second;
};

struct SideDrawer {
    SideDrawer(const LitPixels &like, const LayoutViewFit &fit, const LayoutView &view, int width, size_t fullWork,
               PaintMemory &memory)
        : lit(like.Width(), like.Height(), like.Device(), &memory.spareMasks), batch(nullptr, Qt::white, &lit),
          drawer(fit, view, width, fullWork, memory, batch, true)
    {
        drawer.Reserve();
    }
    LitPixels lit;
    OutlineBatch batch;
    OutlineDrawer drawer;
};

// The second thread's drawer of coloured cells (see RunColouredDeferred):
// its own mask, and layer batches that only collect slanted lines.
struct ColouredSide {
    explicit ColouredSide(const OutlineDrawer &main)
        : mask(main.colourMask->Width(), main.colourMask->Height(), main.colourMask->Device(), &main.memory.spareMasks),
          batch(nullptr, Qt::white), drawer(main.fit, main.view, main.width, main.fullWork, main.memory, batch, true)
    {
        drawer.Reserve();
        drawer.colourMask = &mask;
        drawer.layerValues = main.layerValues;
        drawer.device = main.device;
        drawer.deviceKnown = main.deviceKnown;
        for (const auto &entry : main.layerBatches)
            drawer.layerBatches.emplace(entry.first,
                                        std::unique_ptr<OutlineBatch>(new OutlineBatch(nullptr, Qt::white)));
    }
    LitPixels mask;
    OutlineBatch batch;
    OutlineDrawer drawer;
};

OutlineDrawer::~OutlineDrawer()
{
    // The second thread may still draw chunks of this paint, when it ended
    // early.
    if (handover.started) {
        EndHandover();
        LayoutPaintThread::Instance().Wait();
    }
    try {
        handover.chunks.push_back(std::move(deferred));
        ReturnChunks();
    } catch (...) {
        // Only memory can run out: the next paint then takes fresh chunks.
    }
}

void OutlineDrawer::ReturnChunks()
{
    for (std::vector<DeferredLeaf> &chunk : handover.chunks) {
        chunk.clear();
        if (chunk.capacity() > 0)
            memory.spareChunks.push_back(std::move(chunk));
    }
    handover.chunks.clear();
    // Enough for a zoomed view is kept for the next paint; a fitted view
    // of many cells takes more, which go back.
    if (memory.spareChunks.size() > kKeptChunks)
        memory.spareChunks.resize(kKeptChunks);
}

void OutlineDrawer::RunDeferred()
{
    if (!deferred.empty()) {
        HandOver(std::vector<DeferredLeaf>());
        if (!handover.started)
            StartSecond();
    }
    EndHandover();
    DrawChunks(*this, false);
    const bool started = handover.started;
    if (started)
        LayoutPaintThread::Instance().Wait();
    handover.started = false;
    handover.ended = false;
    handover.handed = 0;
    ReturnChunks();
    if (!started)
        return;
    batch.Lit()->Merge(second->lit);
    second->batch.AppendTo(batch);
}

void OutlineDrawer::RunColouredDeferred()
{
    if (colouredDeferred.empty())
        return;
    if (!colouredSide) {
        colouredSide.reset(new ColouredSide(*this));
    } else {
        colouredSide->mask.Clear();
    }
    OutlineDrawer &other = colouredSide->drawer;
    const size_t half = colouredDeferred.size() / 2;
    auto draw = [this](OutlineDrawer &drawer, size_t from, size_t to) {
        for (size_t i = from; i < to && !view.Cancelled(); ++i) {
            const DeferredLeaf &leaf = colouredDeferred[i];
            drawer.DrawColouredPixels(*leaf.shapes, *leaf.extent, leaf.t, leaf.box);
        }
    };
    LayoutPaintThread::Instance().Run([&] { draw(other, half, colouredDeferred.size()); },
                                      [&] { draw(*this, 0, half); });
    colourMask->Over(colouredSide->mask);
    for (auto &entry : other.layerBatches)
        entry.second->AppendTo(BatchOfLayer(entry.first));
    colouredDeferred.clear();
}

OutlineDrawer &OutlineDrawer::PrepareSecond()
{
    if (!second)
        second.reset(new SideDrawer(*batch.Lit(), fit, view, width, fullWork, memory));
    OutlineDrawer &other = second->drawer;
    other.shortcuts = shortcuts;
    other.placementsAhead = false;
    other.speculative = speculative;
    other.placementMet = false;
    other.device = device;
    other.deviceKnown = deviceKnown;
    other.work = 0;
    other.followed = 0;
    other.guesses.clear();
    if (speculative)
        other.guesses.push_back(Guess{guesses.back().element, Extent(), {}});
    return other;
}

void OutlineDrawer::Split(const std::function<void(OutlineDrawer &)> &part, const std::function<void()> &own)
{
    OutlineDrawer &other = PrepareSecond();
    LayoutPaintThread::Instance().Run([&] { part(other); }, own);
    batch.Lit()->Merge(second->lit);
    second->batch.AppendTo(batch);
    work += other.work;
    followed += other.followed;
    placementMet = placementMet || other.placementMet;
    if (speculative) {
        Guess &mine = guesses.back();
        Guess &theirs = other.guesses.back();
        if (!theirs.extent.empty) {
            mine.extent.Add(theirs.extent.minX, theirs.extent.minY);
            mine.extent.Add(theirs.extent.maxX, theirs.extent.maxY);
        }
        if (!theirs.chains.empty()) {
            if (mine.chains.empty())
                mine.chains.resize(theirs.chains.size());
            for (size_t i = 0; i < theirs.chains.size(); ++i)
                if (theirs.chains[i].minX != 0 || theirs.chains[i].maxX != 0 || theirs.chains[i].minY != 0
                    || theirs.chains[i].maxY != 0)
                    mine.chains[i] = theirs.chains[i];
        }
    }
}

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(value, std::numeric_limits<int32_t>::min()),
                                                  std::numeric_limits<int32_t>::max()));
}

// What the fit frames: the library's box, grown to everything the top-level
// elements draw with what they place. The library's box counts only the
// top-level elements' own shapes, so a top cell built from placements
// would otherwise be cut off. Coordinates beyond the 32-bit range (where
// the drawing wraps around) are pinned to it.
struct FramedBox {
    int32_t minX, minY, maxX, maxY;
};

FramedBox DrawingBox(const Library &library, ExtentTable &extents)
{
    Extent drawing;
    drawing.Add(library.minX, library.minY);
    drawing.Add(library.maxX, library.maxY);
    for (const Element *element : library.elements)
        if (!element->isReferenced)
            drawing.AddPlaced(extents.Of(element), Transform());
    return FramedBox{ClampToInt32(drawing.minX), ClampToInt32(drawing.minY), ClampToInt32(drawing.maxX),
                     ClampToInt32(drawing.maxY)};
}

LayoutViewFit Fit(const FramedBox &box, int width, int height)
{
    // 64-bit, so that a box spanning the whole coordinate range does not
    // overflow; an empty or inverted box counts as one unit.
    const int64_t boxWidth = std::max<int64_t>(1, static_cast<int64_t>(box.maxX) - box.minX + 1);
    const int64_t boxHeight = std::max<int64_t>(1, static_cast<int64_t>(box.maxY) - box.minY + 1);
    LayoutViewFit fit;
    fit.minX = box.minX;
    fit.minY = box.minY;
    fit.viewHeight = height;
    fit.scaleX = static_cast<double>(width - 10) / boxWidth;
    fit.scaleY = static_cast<double>(height - 10) / boxHeight;
    fit.scale = std::min(fit.scaleX, fit.scaleY);
    fit.offsetX = TruncateToInt(static_cast<double>(width / 2) - boxWidth * fit.scale * 0.5);
    return fit;
}

} // namespace

bool PaintLayout(QPainter &painter, const Layout *layout, int width, int height, LayoutViewFit *fit,
                 size_t fullWork, const LayoutView &view, LayoutPaintCache *cache)
{
    painter.fillRect(QRect(0, 0, width, height), QColor(0, 0, 0));
    if (!layout || layout->libraries.empty() || !layout->libraries.front())
        return false;
    const Library &library = *layout->libraries.front();

    std::shared_ptr<PaintMemory> memory;
    if (cache) {
        if (cache->layout != layout || !cache->content) {
            cache->content = std::make_shared<PaintMemory>();
            cache->layout = layout;
        }
        memory = std::static_pointer_cast<PaintMemory>(cache->content);
    } else {
        memory = std::make_shared<PaintMemory>();
    }
    ExtentTable &extents = memory->extents;
    struct CancelWatch {
        ExtentTable &table;
        ~CancelWatch() { table.WatchCancel(nullptr); }
    } watch{extents};
    extents.WatchCancel(&view);

    // Leaving out outlines that draw nothing new is exact only where
    // drawing a pixel twice gives what drawing it once gives, pixel for
    // pixel of the widget; writing pixels of layer colours straight into
    // the picture likewise.
    const bool plainPainter = painter.deviceTransform().isIdentity()
        && !painter.testRenderHint(QPainter::Antialiasing) && painter.opacity() == 1.0
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    const bool oneColour = !view.layerColours && plainPainter;
    const int32_t kWellInside = 1 << 30;
    // The fit needs the extents of the top-level elements, which takes a
    // walk over all their shapes before the walk that draws them. When
    // none is known yet, the first paint draws on the fit of the library's
    // box instead and works them out on the way: the library's box covers
    // the shapes of the top-level elements when it is up to date, and a
    // paint that meets a placement or a shape outside it starts again the
    // usual way.
    bool speculate = oneColour && library.minX <= library.maxX && library.minY <= library.maxY
        && library.minX > -kWellInside && library.minY > -kWellInside && library.maxX < kWellInside
        && library.maxY < kWellInside;
    for (const Element *element : library.elements)
        speculate = speculate && (element->isReferenced || !extents.Knows(element));
    // Compact copies of placed cells serve the shortcuts of one colour only.
    struct PackWatch {
        ExtentTable &table;
        ~PackWatch() { table.PackLeavesInto(nullptr); }
    } pack{extents};
    if (oneColour)
        extents.PackLeavesInto(&memory->leaves);

    for (;;) {
        if (!speculate && std::thread::hardware_concurrency() > 1)
            extents.PrepareLeaves(library);
        const FramedBox drawing = speculate
            ? FramedBox{library.minX, library.minY, library.maxX, library.maxY}
            : DrawingBox(library, extents);
        const LayoutViewFit viewFit = Fit(drawing, width, height);
        if (fit)
            *fit = viewFit;

        painter.save();
        painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
        std::unique_ptr<LitPixels> lit;
        if (oneColour)
            lit.reset(new LitPixels(width, height, QRect(0, 0, painter.device()->width(), painter.device()->height()),
                                    &memory->spareMasks));
        OutlineBatch batch(&painter, Qt::white, lit.get());
        OutlineDrawer drawer(viewFit, view, width, fullWork, *memory, batch);
        if (painter.deviceTransform().isIdentity())
            drawer.DrawsOn(QRect(0, 0, painter.device()->width(), painter.device()->height()));
        size_t placements = 0;
        for (const Element *element : library.elements)
            if (!element->isReferenced)
                placements += element->geometries.size();
        drawer.ExpectPlacements(placements);
        if (speculate) {
            drawer.AllowShortcuts();
            drawer.MeetsNoPlacement();
            drawer.Speculate();
        } else if (extents.AllBounded() && viewFit.minX > -kWellInside && viewFit.minY > -kWellInside
                   && drawing.maxX < kWellInside && drawing.maxY < kWellInside) {
            if (lit)
                drawer.AllowShortcuts();
            else if (view.layerColours && plainPainter)
                drawer.KeepSteps();
        }
        if (!speculate && extents.AllBounded()) {
            bool places = false;
            for (const Element *element : library.elements)
                places = places || (!element->isReferenced && !extents.Of(element).placesNothing);
            if (!places)
                drawer.MeetsNoPlacement();
        }
        if (lit && std::thread::hardware_concurrency() > 1)
            drawer.AllowSecondThread();
        std::unique_ptr<LitPixels> colourMask;
        std::vector<QRgb> maskColours;
        if (view.layerColours && plainPainter) {
            colourMask.reset(new LitPixels(width, height,
                                           QRect(0, 0, painter.device()->width(), painter.device()->height()),
                                           &memory->spareMasks));
            drawer.ColourLayers(painter, library, colourMask.get(), maskColours);
            if (std::thread::hardware_concurrency() > 1)
                drawer.AllowColouredSecondThread();
        } else if (view.layerColours) {
            drawer.ColourLayers(painter, library, nullptr, maskColours);
        }
        drawer.DrawLibraryBox(library);
        for (const Element *element : library.elements) {
            if (view.Cancelled())
                break;
            if (!element->isReferenced)
                drawer.DrawTree(element);
        }
        if (speculate && !view.Cancelled() && !drawer.SpeculationHeld(library)) {
            // Drawn on the wrong fit: nothing of it may show.
            batch.Discard();
            painter.restore();
            painter.fillRect(QRect(0, 0, width, height), QColor(0, 0, 0));
            speculate = false;
            continue;
        }
        drawer.Flush();
        if (lit)
            lit->Show(painter);
        if (colourMask)
            colourMask->Show(painter, maskColours.data());
        if (fit)
            fit->placementsDrawn = drawer.Followed();
        painter.restore();
        return true;
    }
}

QColor LayerColour(size_t index)
{
    // Twelve hues far apart, bright enough on black; after them the same
    // hues darker, then lighter, before they repeat.
    static const QRgb kHues[] = {0xff4040, 0x40c0ff, 0x60ff60, 0xffd020, 0xff60ff, 0x40ffe0,
                                 0xff9020, 0xa080ff, 0xc0ff40, 0xff6090, 0x60a0a0, 0xc0a070};
    const size_t count = sizeof kHues / sizeof kHues[0];
    const QColor hue(kHues[index % count]);
    switch ((index / count) % 3) {
    case 1: return hue.darker(140);
    case 2: return hue.lighter(140);
    default: return hue;
    }
}

QPointF LayoutPointAt(const LayoutViewFit &fit, const LayoutView &view, QPointF pixel)
{
    const double fittedX = (pixel.x() - view.shiftX) / view.zoom;
    const double fittedY = (pixel.y() - view.shiftY) / view.zoom;
    return QPointF((fittedX - fit.offsetX - 5) / fit.scale + fit.minX,
                   (fit.viewHeight - 5 - fittedY) / fit.scale + fit.minY);
}
