// OutlineDrawer: the walk of the hierarchy from the top cell: culling, arrays, the work budget and speculation.

#include "OutlineDrawer.h"

#include "DrawnSet.h"
#include "Layout.h"
#include "LayoutPaintCache.h"
#include "LayoutPaintThread.h"
#include "SlantedLinePixels.h"
#include "DrawnExtent.h"
#include "ExtentTable.h"
#include "LitPixels.h"
#include "OutlineBatch.h"
#include "PaintArithmetic.h"
#include "PixelCodes.h"
#include "PlacedTransform.h"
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

namespace painter {

// Walks depth first with its own stack instead of recursion. Each turn of the loop advances the
// deepest frame by one thing: an array position, a geometry, or its removal when it is finished.
// Follow may push a frame, which later turns then work through.
void OutlineDrawer::DrawTree(const Element *top)
{
    // A cancelled walk leaves its frames behind, so both are emptied before a new one.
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
        // The halves meet without overlap: with a count of 5001, this drawer takes shapes 0 to
        // 2499 and the other 2500 to 5000.
        Split([&](OutlineDrawer &other) { other.DrawShapes(top, count / 2, count); },
              [&] { DrawShapes(top, 0, count / 2); });
        return;
    }
    Enter(top, Transform());
    while (!path.empty() && !view.Cancelled()) {
        // Follow can add to path, so this reference is not used again in a turn after Follow has
        // been called.
        Frame &frame = path.back();
        if (frame.array.active) {
            int column = 0;
            int row = 0;
            if (!NextInArray(frame.array, column, row)) {
                // The frame itself stays. Its next was moved past the array's geometry before the
                // array began, so the following turn goes on with the geometry after it.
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
            // Once off the path, the element may be entered again from another placement.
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
            // This one check covers both the step 16 ahead and the one 8 ahead. The last 16 steps
            // of an element ask for nothing in advance.
            if (frame.next + 16 < ahead.size()) {
                const Step &far = ahead[frame.next + 16];
                if (!frame.cull.active || !ShowsNothing(frame, far)) {
                    __builtin_prefetch(far.extent);
                    if (far.kind == Step::Reference)
                        __builtin_prefetch(far.geometry);
                }
                // Reading near.extent here is cheap because it was usually asked for eight steps
                // earlier, when this step was the far one.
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
                // Follow would also have counted one unit before leaving it, so the work budget
                // runs out at the same placement with or without this shortcut.
                ++work;
                continue;
            }
            if (step.kind == Step::Translation) {
                // An element already on the path is skipped, or a cell that places itself would be
                // entered without end.
                if (!onPath.count(step.placed))
                    Follow(step.placed, *step.extent, frame.t.After(Transform::Translation(step.x, step.y)));
                continue;
            }
        }
        // With steps, next has already moved on; without them it moves just below. For geometry 7,
        // next is 8 or 7 here, and 8 in both cases afterwards, so next - 1 is its index from then
        // on.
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
            // The placed element is not entered: the guess covers the top element's own shapes,
            // and this flag makes SpeculationHeld reject it.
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
    // Reached when the walk has finished or was cancelled, but not after the split or a
    // speculative stop, which return earlier.
    RunDeferred();
}

// Tells whether the speculative drawing can be kept, and if so hands its extents over. A guess may
// touch the library's bounds but not pass them; an empty one passes.
bool OutlineDrawer::SpeculationHeld(const Library &library)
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
    // A separate loop, so that nothing is adopted unless every guess has passed. The chains are
    // moved out, so the guesses cannot be adopted a second time.
    for (Guess &guess : guesses)
        extents.Adopt(guess.element, guess.extent, std::move(guess.chains));
    return true;
}

// Decides what becomes of one placement: dropped, drawn at once if its element places nothing, or
// pushed by Enter for DrawTree to walk.
void OutlineDrawer::Follow(const Element *placed, const Extent &extent, const Transform &t)
{
    // The unit is counted before the comparison. With a fullWork of 1000, the first 1000 units
    // pass untested and the one that makes 1001 is the first to be asked whether it shows anything
    // new.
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
        // Rounded up, so a started group counts in full: if kSmallOutlines were 8, 17 outlines
        // would count 3 units. It is fixed before drawing, and work is set to it afterwards
        // whatever the drawing did to work.
        const size_t counted = work + (extent.outlines + kSmallOutlines - 1) / kSmallOutlines;
        uncounted = true;
        if (shortcuts) {
            DrawLeaf(placed, extent, t, exact, box);
        } else {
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

// Fills box with the first and last pixel columns and rows, both inclusive, that the extent
// reaches. It returns false, leaving box untouched, whenever the corners might not bound the
// points between them.
bool OutlineDrawer::PixelBox(const Extent &extent, const Transform &t, int box[4]) const
{
    if (extent.empty || !extent.bounded)
        return false;
    // With these entries and whole offsets, whole layout coordinates stay whole, so no fraction
    // arises before the mapping to pixels.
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
        // The lowest y lands on the lowest row of the picture, which has the larger number, so the
        // order has to be found again after mapping.
        box[1] = std::min(low.y(), high.y());
        box[2] = std::max(low.x(), high.x());
        box[3] = std::max(low.y(), high.y());
        return true;
    }
    const int64_t xs[2] = {extent.minX, extent.maxX};
    const int64_t ys[2] = {extent.minY, extent.maxY};
    // A turn can make any of the four corners the extreme one, so all are mapped and the box grows
    // from an inverted start.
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

// Gives how many array positions to advance at a time so that neighbours visited stay within half
// a pixel. A step of 0.125 pixels gives 0.5 / 0.125 = 4; the result is held between 1 and count.
int OutlineDrawer::Stride(const Transform &t, double stepX, double stepY, int count) const
{
    const double pixels = std::hypot(t.a * stepX + t.b * stepY, t.c * stepX + t.d * stepY) * Scale();
    // Written as a negation so that a step that is not a number also gives 1, rather than reaching
    // the conversion to int below.
    if (!(pixels < 0.5))
        return 1;
    if (pixels <= 0)
        return std::max(1, count - 1);
    return static_cast<int>(std::max(1.0, std::min<double>(count, std::floor(0.5 / pixels))));
}

// Prepares the walk that NextInArray goes through. An array that fits in the remaining budget
// keeps the walk's defaults; a larger one gets strides and, if its element's extent allows,
// clipping and dots.
void OutlineDrawer::StartArray(Frame &frame, const Placement &placement)
{
    ArrayWalk &walk = frame.array;
    walk = ArrayWalk();
    walk.active = true;
    walk.placement = placement;
    // Multiplied as size_t because the product can exceed an int: 100000 columns by 100000 rows is
    // ten thousand million positions.
    const size_t count = static_cast<size_t>(placement.columns) * static_cast<size_t>(placement.rows);
    if (work + count <= fullWork)
        return;
    walk.columnStride = Stride(frame.t, placement.columnX, placement.columnY, placement.columns);
    walk.rowStride = Stride(frame.t, placement.rowX, placement.rowY, placement.rows);
    const Extent &extent = extents.Of(placement.element);
    if (!extent.bounded || extent.empty)
        return;
    // Positions in an array differ by a shift alone, so the first is worked out in full and the
    // others follow from it by adding multiples of the column and row steps.
    const Transform first = frame.t.After(placement.At(0, 0));
    double originX = 0, originY = 0;
    first.Apply(0, 0, originX, originY);
    walk.x0 = PixelX(originX);
    walk.y0 = PixelY(originY);
    const Transform &t = frame.t;
    walk.columnDx = (t.a * placement.columnX + t.b * placement.columnY) * Scale();
    // Negated because pixel rows grow downwards while layout y grows upwards.
    walk.columnDy = -(t.c * placement.columnX + t.d * placement.columnY) * Scale();
    walk.rowDx = (t.a * placement.rowX + t.b * placement.rowY) * Scale();
    walk.rowDy = -(t.c * placement.rowX + t.d * placement.rowY) * Scale();
    double left = 0, right = 0, bottom = 0, top = 0;
    extent.Transformed(first, left, right, bottom, top);
    // The edges are kept relative to the origin's pixel, so the same four numbers serve at every
    // position of the array.
    walk.left = PixelX(left) - walk.x0;
    walk.right = PixelX(right) - walk.x0;
    walk.top = PixelY(top) - walk.y0;
    walk.bottom = PixelY(bottom) - walk.y0;
    // ClipColumns compares these numbers and its results are converted to int, so a single
    // infinite or undefined one turns clipping off, and dots with it.
    walk.clip = std::isfinite(walk.x0) && std::isfinite(walk.y0) && std::isfinite(walk.left)
        && std::isfinite(walk.right) && std::isfinite(walk.top) && std::isfinite(walk.bottom);
    walk.dots = walk.clip && walk.right - walk.left < 1 && walk.bottom - walk.top < 1;
}

// Draws a position smaller than a pixel as one point. The key has no element, just as in
// ShowsSomethingNew, so a pixel dotted by either is not added again by the other.
void OutlineDrawer::DrawDot(const ArrayWalk &walk, int column, int row)
{
    const double x = walk.x0 + column * walk.columnDx + row * walk.rowDx;
    const double y = walk.y0 + column * walk.columnDy + row * walk.rowDy;
    const QPoint dot(FloorToInt(x + walk.left), FloorToInt(y + walk.bottom));
    if (drawnFrom.Insert(DrawnFrom{nullptr, dot.x(), dot.y(), 0}))
        batch.AddPoint(dot);
    // Counted even when the pixel was already there, since visiting the position is the cost.
    ++work;
}

// Narrows first..last to the columns whose box, along one axis, comes within 2 pixels of the view.
// With start 0, step 10, low 0, high 5 and extent 100, from is -7 and to is 102, so the columns
// run from first or -1 to last or 11, whichever is narrower.
void OutlineDrawer::ClipColumns(double start, double step, double low, double high, int extent, double &first, double &last)
{
    const double from = -2 - high - start;
    const double to = extent + 2 - low - start;
    // Without movement along this axis the columns are all in or all out. Setting last below first
    // marks the range as empty, and avoids dividing by almost nothing.
    if (std::abs(step) < 1e-12) {
        if (from > 0 || to < 0)
            last = first - 1;
        return;
    }
    double a = from / step;
    double b = to / step;
    // A negative step turns the bounds round.
    if (a > b)
        std::swap(a, b);
    // One spare column is kept on both sides, so rounding in the division cannot lose a visible
    // one.
    first = std::max(first, std::ceil(a) - 1);
    last = std::min(last, std::floor(b) + 1);
}

// Hands out one position per call and remembers the next in the walk. The column range is worked
// out once per row, on the row's first visit, and rowReady marks it as valid. Returns false when
// the rows are used up.
bool OutlineDrawer::NextInArray(ArrayWalk &walk, int &column, int &row)
{
    const Placement &placement = walk.placement;
    while (walk.row < placement.rows) {
        if (!walk.rowReady) {
            double first = 0;
            double last = placement.columns - 1;
            if (walk.clip) {
                const double rowX = walk.x0 + walk.row * walk.rowDx;
                const double rowY = walk.y0 + walk.row * walk.rowDy;
                // Both axes narrow the same range, so a column has to be near the view
                // horizontally and vertically to stay in it.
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

// Follow asks this once the budget is spent. It returns true if the placement is still worth
// following, and remembers it, so the same question asked again gets false.
bool OutlineDrawer::ShowsSomethingNew(const Element *element, const Extent &extent, const Transform &t)
{
    double left = 0, right = 0, top = 0, bottom = 0;
    double originX = 0, originY = 0;
    bool known = extent.bounded;
    if (known && t.translation) {
        const int64_t x0 = int64_t(t.ox) - minX;
        const int64_t y0 = int64_t(t.oy) - minY;
        // The sums are made in 64 bits, but drawing adds in 32 bits. If a corner would wrap there,
        // these bounds say nothing about where the outline lands, and the placement is judged as
        // unbounded below.
        known = Extent::FitsInt32(x0 + extent.minX) && Extent::FitsInt32(x0 + extent.maxX)
            && Extent::FitsInt32(y0 + extent.minY) && Extent::FitsInt32(y0 + extent.maxY);
        left = ViewX((x0 + extent.minX) * fit.scale + fit.offsetX + 5);
        right = ViewX((x0 + extent.maxX) * fit.scale + fit.offsetX + 5);
        // The top edge comes from the highest y, as rows grow downwards.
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
            // The dot stands for the whole placement, so it is drawn here and the answer is false.
            // With Follow's own unit it costs two.
            const QPoint dot(FloorToInt(left), FloorToInt(bottom));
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
        // Origins are compared by whole pixel: 12.2 and 12.9 both give 12, so a second placement
        // of the element with the same linear key there is taken as already drawn.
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
    // The bits of the doubles are the key, so offsets must match exactly; even 0.0 and -0.0
    // differ.
    std::memcpy(&x, &t.dx, sizeof x);
    std::memcpy(&y, &t.dy, sizeof y);
    return drawnExactly.Insert(DrawnFrom{element, x, y, t.LinearKey() + 1});
}

// Pushes a frame and draws nothing itself. Path and onPath must change together: DrawTree takes
// the element off both when the frame is finished.
void OutlineDrawer::Enter(const Element *element, const Transform &t)
{
    // Steps are kept only for elements that place others, and not while
    // the extents are still being worked out.
    const bool keep = shortcuts && !speculative && !extents.Of(element).placesNothing;
    path.push_back(Frame{element, t, 0, ArrayWalk(), keep ? &StepsOf(element) : nullptr, Cull()});
    onPath.insert(element);
    // The cull is tested against steps alone, so a frame without them does not need one.
    if (keep)
        path.back().cull = CullOf(t);
}

// Turns the visible area back into the layout coordinates of a frame with transform t, so that
// ShowsNothing needs just a few integer comparisons per step. The cull is returned as constructed
// when t is not a translation or the mapping cannot be inverted.
OutlineDrawer::Cull OutlineDrawer::CullOf(const Transform &t) const
{
    Cull cull;
    const double scale = fit.scale, zoom = view.zoom;
    if (!deviceKnown || !t.translation || !(scale > 0) || !(zoom > 0) || !std::isfinite(scale)
        || !std::isfinite(zoom) || !std::isfinite(view.shiftX) || !std::isfinite(view.shiftY))
        return cull;
    const double margin = 8;
    // The larger of the widget and the device counts, so what shows on either is kept.
    const double right = std::max(width, device.right() + 1) + margin;
    const double bottom = std::max(fit.viewHeight, device.bottom() + 1) + margin;
    // The layout offsets from the drawing's corner at which a point maps
    // to pixel column X or pixel row Y.
    auto u = [&](double x) { return ((x - view.shiftX) / zoom - fit.offsetX - 5) / scale; };
    auto v = [&](double y) { return (fit.viewHeight - 5 - (y - view.shiftY) / zoom) / scale; };
    const double limit = 1e18;
    // Limited before the cast, as a double beyond the range of int64_t has no defined conversion.
    // At 1e18 there is also ample room to add the 32-bit offsets below.
    auto whole = [&](double value) { return static_cast<int64_t>(std::max(-limit, std::min(limit, value))); };
    // Rounded outwards by an extra unit, so that errors in the division can make the window too
    // large but not too small. Taking off t.ox moves it into the frame's own coordinates.
    cull.lowX = whole(std::floor(u(-margin)) - 1) + minX - t.ox;
    cull.highX = whole(std::ceil(u(right)) + 1) + minX - t.ox;
    // The bottom row gives the lowest y, because the axis is flipped.
    cull.lowY = whole(std::floor(v(bottom)) - 1) + minY - t.oy;
    cull.highY = whole(std::ceil(v(-margin)) + 1) + minY - t.oy;
    cull.active = true;
    return cull;
}

bool OutlineDrawer::ShowsNothing(const Frame &frame, const Step &step) const
{
    if (!step.cullable)
        return false;
    const int64_t left = int64_t(step.x) + step.minX, right = int64_t(step.x) + step.maxX;
    const int64_t low = int64_t(step.y) + step.minY, high = int64_t(step.y) + step.maxY;
    if (!(right < frame.cull.lowX || left > frame.cull.highX || high < frame.cull.lowY || low > frame.cull.highY))
        return false;
    // A position that wraps in 32 bits could land inside the view although its true place is
    // outside, so such a step is not dropped here but left to Follow.
    const int64_t ox = int64_t(frame.t.ox) + step.x, oy = int64_t(frame.t.oy) + step.y;
    return Extent::FitsInt32(ox) && Extent::FitsInt32(oy) && Extent::FitsInt32(ox - minX + step.minX)
        && Extent::FitsInt32(ox - minX + step.maxX) && Extent::FitsInt32(oy - minY + step.minY)
        && Extent::FitsInt32(oy - minY + step.maxY);
}

// Made on first use and kept for later frames. There is one step per geometry, in the same order,
// so frame.next indexes both lists. Frames hold a pointer to the result, so an entry must stay in
// place while the path uses it.
const std::vector<Step> &OutlineDrawer::StepsOf(const Element *element)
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
        // Reference also covers arrays, turned placements and those without an element; for them
        // DrawTree works out the placement again from the geometry.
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
            // The box stays in the placed element's coordinates, and ShowsNothing adds x and y to
            // it.
            step.x = at.ox;
            step.y = at.oy;
            keepBox(*step.extent);
        } else if (placement.element && !placement.IsArray() && RightAngled(at)) {
            Extent box;
            // Here the box is already turned and shifted into the parent's coordinates, so x and y
            // stay 0 and adding them changes nothing.
            box.AddPlaced(*step.extent, at);
            keepBox(box);
        }
        made.push_back(step);
    }
    return steps.emplace(element, std::move(made)).first->second;
}

} // namespace painter
