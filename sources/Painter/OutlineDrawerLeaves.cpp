// OutlineDrawer: placed cells drawn as pixels from their compact copies.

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

// Draws one placed element in a way that suits its pixel box. Packed cells within 8 by 8 pixels go
// to DrawPackedLeaf, at once or deferred, or to DrawClippedLeaf when partly shown; other boxes
// within 32 by 32 go to DrawSmallLeaf, and the rest are mapped outline by outline. The small ways
// ask AxisOf at which layout values each column and row begins, from a table or by search. Row
// masks, codes and changes are scratch of the drawer, so one drawer serves one thread at a time.
void OutlineDrawer::DrawLeaf(const Element *element, const Extent &extent, const Transform &t, bool exact, const int box[4])
{
    // The compact copy is made on first use and then remembered in the extent, so entries of
    // leaves must stay in place as long as extents point at them.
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
        // Only a watched box is tested, one inside the pixel map and no larger than kWatchedBox.
        // While the work still counts the answer is no, as skipping outlines would change the
        // total.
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
            // Rectangles and lines share one counter, so the box is tested again at every
            // kCoveredCheck-th outline of either kind; false ends the visit.
            if (++drawn % kCoveredCheck == 0 && covered())
                return false;
            if (keepsAxes) {
                AddRect(batch, Map(rect.x0, rect.y0, t), Map(rect.x1, rect.y1, t));
                return true;
            }
            // Other placements may tilt the rectangle, so its four sides are drawn as lines, the
            // last from corner 3 back to corner 0.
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

// Turns the packed 16-bit points into pixel codes and finds the lines by comparing neighbouring
// codes, not points. With counting set every outline is looked at, as each adds to work; without
// it a watched box ends the drawing once it is full.
void OutlineDrawer::DrawPackedLeaf(const LeafShapes &shapes, const Extent &extent, const Transform &t, const int box[4], bool watched, bool counting)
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
    // kPackedBlock has to be a multiple of 64, as each block begins at a whole word of changes.
    // Without an early stop one block takes all points.
    auto blockOf = [&](size_t count) { return stopEarly ? kPackedBlock : count; };

    // Chains.
    const size_t chainPointCount = shapes.chainPoints.size() / 2;
    if (chainPointCount > 0) {
        codes.resize(std::max(codes.size(), chainPointCount));
        changes.resize(std::max(changes.size(), (chainPointCount + 63) / 64));
        // Starts as the number of points and loses one for each chain that begins and each change
        // of pixel: 10 points in 2 chains with 3 changes leave 10 - 2 - 3 = 5 lines within one
        // pixel.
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
                // Chains lie end to end in the array; the step from the last point of one to the
                // first of the next is no line.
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
    // While the work counts, the rectangles are gone through even if the box is full, because each
    // still adds to it.
    if (rectPointCount > 0 && (counting || !watched || !BoxFull(leafPixels, box))) {
        codes.resize(std::max(codes.size(), rectPointCount));
        changes.resize(std::max(changes.size(), (rectPointCount + 63) / 64));
        const size_t block = blockOf(rectPointCount);
        for (size_t from = 0; from < rectPointCount && !full; from += block) {
            const size_t count = std::min(block, rectPointCount - from);
            PixelCodes16(shapes.rectPoints.data() + 2 * from, count, across.fromY, down.fromY, acrossStarts,
                         downStarts, codes.data() + from);
            // With true the codes are compared in pairs, the first corner with the second. A
            // rectangle within one pixel leaves no bit and draws nothing, as in DrawSmallLeaf.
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

// Adds each outline to the batch as a rectangle or line of its own instead of gathering masks,
// since the box is only partly shown. The ends are rounded to pixels by the same codes as in
// DrawPackedLeaf.
void OutlineDrawer::DrawClippedLeaf(const LeafShapes &shapes, const Extent &extent, const Transform &t, const int box[4])
{
    const PackedStarts starts = PackedStartsOf(shapes, extent, t, box);
    const size_t rectPointCount = shapes.rectPoints.size() / 2;
    const size_t chainPointCount = shapes.chainPoints.size() / 2;
    uint8_t *const chainCodes = CodesOfAll(shapes, starts);
    // CodesOfAll puts the chain codes first and the rectangle codes behind them; both pointers
    // hold only until codes is next resized.
    uint8_t *const rectCodes = chainCodes + chainPointCount;
    auto at = [&](int code) { return QPoint(box[0] + starts.Column(code), box[1] + starts.Row(code)); };
    for (size_t k = 0; k + 1 < rectPointCount; k += 2)
        AddRect(batch, at(rectCodes[k]), at(rectCodes[k + 1]));
    // A set bit marks point k as the first of its chain, so no line leads into it. For k = 70 that
    // is bit 6 of word 1.
    for (size_t k = 1; k < chainPointCount; ++k)
        if (!(shapes.chainStarts[k / 64] >> (k % 64) & 1))
            AddLine(batch, at(chainCodes[k - 1]), at(chainCodes[k]));
}

// The top and bottom rows get the full span, the rows between only the two sides: for left 1 and
// right 4 the span is 30 and the sides are 2 | 16 = 18. In a rectangle one row high the loop does
// not run.
void OutlineDrawer::DrawBorder(uint32_t drawn[32], int left, int top, int right, int bottom)
{
    const uint32_t span = ((2u << right) - 1) & ~((1u << left) - 1);
    drawn[top] |= span;
    drawn[bottom] |= span;
    const uint32_t sides = (1u << left) | (1u << right);
    for (int r = top + 1; r < bottom; ++r)
        drawn[r] |= sides;
}

uint8_t *OutlineDrawer::CodesOfAll(const LeafShapes &shapes, const PackedStarts &starts)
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

// Gives the pixel starts relative to the base of the packed points, so that they can be compared
// with the 16-bit offsets directly.
OutlineDrawer::PackedStarts OutlineDrawer::PackedStartsOf(const LeafShapes &shapes, const Extent &extent, const Transform &t, const int box[4])
{
    PackedStarts starts;
    starts.across = AxisOf(false, extent, t, box[0], box[2]);
    starts.down = AxisOf(true, extent, t, box[1], box[3]);
    const BoxAxis &across = starts.across, &down = starts.down;
    // After a quarter turn the columns follow layout y, so the base is chosen by the coordinate
    // the axis comes from, not by the axis.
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

// Fills starts so that starts[step - 1] is the least layout value that lies step pixels into the
// box, counted from the first pixel on a rising axis and from the last on a falling one. The
// transform has to map axis to axis, since one coordinate alone must decide the pixel. The table
// is tried first, then a guess refined by search.
OutlineDrawer::BoxAxis OutlineDrawer::AxisOf(bool vertical, const Extent &extent, const Transform &t, int first, int last)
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
    auto pixel = [&](int64_t value) { return FloorToInt(unrounded(value)); };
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
        // The position at which the pixel begins. For a box from 10 to 13 and step 1, a rising
        // axis has to reach 11, while a falling one has to drop below 13 to be floored to 12.
        const double target = axis.rising ? first + step : last - step + 1;
        const double guess = perUnit != 0 ? lowest + (target - origin) / perUnit : lowest;
        int64_t low = lowest, high = highest;
        // The guess is cast to an integer only when it is finite and strictly inside the extent;
        // otherwise the bisection below takes the whole range.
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
                // Fewer than four steps mean that the value below was tested and falls short, so
                // at is the least that reaches the pixel.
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
                // Doubles the reach until the lower end falls short of the pixel and the upper end
                // reaches it. An end that meets the extent's own end is accepted as it is, so the
                // loop stops.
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
        // Finds the least value that passes, which relies on reached turning from false to true
        // only once as the value rises. If the stepping found the start, low equals high and
        // nothing more is tested.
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

// Builds, once for each direction, a table of the least offset that reaches each pixel, so that
// later placements need only a lookup. An empty table tells callers to search instead; made is set
// first, so that a failed attempt is not repeated.
const OutlineDrawer::StartTable &OutlineDrawer::StartsOf(bool vertical)
{
    StartTable &table = vertical ? rowStarts : columnStarts;
    if (table.made)
        return table;
    table.made = true;
    const int extentInPixels = vertical ? fit.viewHeight : width;
    // Written as !(x > 0) so that a NaN is turned away too.
    if (!(fit.scale > 0) || !(view.zoom > 0) || extentInPixels <= 0)
        return table;
    // Two pixels of margin on either side: for 100 pixels the table runs from -2 to 102 and has
    // 105 entries.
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
        // If even the largest offset falls short, the pixel has no start, and the whole table is
        // given up.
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

// Reads the starts from the table and returns false whenever it cannot give all of them. Entries
// already written to axis.starts are then overwritten by the search in AxisOf.
bool OutlineDrawer::StartsFromTable(bool vertical, const Extent &extent, const Transform &t, int first, int last, BoxAxis &axis)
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
        // Only a factor of 1 or -1 with a whole offset keeps layout values on the integers of the
        // table. The negated comparison turns NaN away as well, and the limit of 2147483648 keeps
        // the cast below in range.
        if ((coefficient != 1 && coefficient != -1) || !(std::fabs(offset) < 2147483648.0)
            || offset != std::floor(offset))
            return false;
        sign = coefficient > 0 ? 1 : -1;
        shift = static_cast<int64_t>(offset) - (vertical ? minY : minX);
    }
    const int64_t lowest = axis.fromY ? extent.minY : extent.minX;
    const int64_t highest = axis.fromY ? extent.maxY : extent.maxX;
    // The table was made for int32_t offsets. The offset is linear in the value, so testing both
    // ends settles all values between.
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
            // For shift 100 and an entry of 40 the start is 61: its offset is 39, the first below
            // 40, while value 60 still gives 40.
            start = shift - entry + 1;
        }
        // A start has to divide the extent: one at or below lowest would leave an earlier pixel of
        // the box without a value. The search then decides.
        if (start <= lowest || start > highest)
            return false;
        axis.starts[step - 1] = static_cast<int32_t>(start);
    }
    return true;
}

// Draws outline by outline into masks, for cells that are not packed or whose box is more than 8
// pixels wide or high. Each outline's pixels come from comparing its own coordinates with the
// starts of both axes.
void OutlineDrawer::DrawSmallLeaf(const LeafShapes &shapes, const Extent &extent, const Transform &t, const int box[4])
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
            // One for the outline and twice its visible spans: spans of 3 and 2 add 1 + 2 * (3 +
            // 2) = 11.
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

void OutlineDrawer::DrawPixels(const uint32_t drawn[32], const int box[4])
{
    LitPixels &lit = *batch.Lit();
    // Off the painter's device nothing shows.
    if (!lit.OnDevice(box[0], box[1], box[2], box[3]))
        return;
    // Inside the map a row is marked in one call. A box that is on the device but not inside the
    // map goes to the batch point by point instead.
    if (lit.Inside(box[0], box[1], box[2], box[3])) {
        // The mask cuts off bits beyond the box: 5 columns give (2 << 4) - 1 = 31, and for 32
        // columns it wraps to all ones.
        for (int r = 0; r <= box[3] - box[1]; ++r)
            lit.MarkBits(box[0], box[1] + r, drawn[r] & ((2u << (box[2] - box[0])) - 1));
        return;
    }
    for (int r = 0; r <= box[3] - box[1]; ++r)
        for (int c = 0; c <= box[2] - box[0]; ++c)
            if (drawn[r] & (1u << c))
                batch.AddPoint(QPoint(box[0] + c, box[1] + r));
}

// A pixel counts when it is set in drawn or already white in the map, so the box can be full
// before drawn is. Callers ask only about watched boxes, which lie inside the map.
bool OutlineDrawer::BoxFull(const uint32_t drawn[32], const int box[4]) const
{
    const int columns = box[2] - box[0] + 1;
    // Shifting a 32-bit value by 32 is undefined, so the widest box gets its mask directly.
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

} // namespace painter
