// OutlineDrawer: long chains of points drawn in small boxes of pixels.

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

// Draws a chain whose pixel box is at most 32 by 32 as one bit mask per row; false means the chain
// does not qualify and still has to be drawn. Each axis is cut into pixels once, and points then
// become box columns and rows by comparison with those cuts. Boxes up to 8 by 8 are worked through
// in blocks of pixel codes, larger ones point by point. Both ways send lines to ChainStep, which
// fills drawn or gathers slanted lines, and the masks go out before those.
bool OutlineDrawer::DrawSmallChain(const Geometry &geometry, const ChainBox &chain, const Transform &t)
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
    // A row of a mask has 32 bits, so a box from column 100 to 131 still fits (131 - 100 = 31) and
    // one to 132 does not.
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
    // Scratch kept in the drawer: ChainStep only appends, so lines left from an earlier chain
    // would be drawn again.
    slantedLines.clear();
    const std::vector<Point> &points = geometry.points;
    // Read once for the whole chain, as ChainStep adds to work on the way and the answer could
    // change between two points.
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

// Takes one line between two pixels counted from the box corner. A line that changes both column
// and row is put off to slantedLines and adds no work here; the others lie in one row or column,
// so filling the rectangle between their ends draws just the line.
void OutlineDrawer::ChainStep(int c0, int r0, int c1, int r1, bool counting, uint32_t drawn[32])
{
    const int left = std::min(c0, c1), right = std::max(c0, c1);
    const int top = std::min(r0, r1), bottom = std::max(r0, r1);
    if (left != right && top != bottom) {
        slantedLines.push_back(SlantedLine{int8_t(c0), int8_t(r0), int8_t(c1), int8_t(r1)});
        return;
    }
    if (counting)
        work += 1 + std::max(VisibleSpan(left, right, width), VisibleSpan(top, bottom, fit.viewHeight));
    // Bits left to right, both included: left 2 and right 4 give 31 & ~3 = 28. For right 31 the
    // shift leaves 0 and the subtraction wraps to all ones, so a full row works too.
    const uint32_t full = ((2u << right) - 1) & ~((1u << left) - 1);
    for (int r = top; r <= bottom; ++r)
        drawn[r] |= full;
}

// Turns 64 points at a time into codes with the column in the low three bits and the row above
// them, and gathers the pixels as bits of one 64-bit set.
void OutlineDrawer::ChainInSmallBox(const std::vector<Point> &points, const ChainBox &chain, const BoxAxis &across, const BoxAxis &down, bool counting, bool watched, const int box[4], uint32_t drawn[32])
{
    const bool near = int64_t(chain.maxX) - chain.minX < 0xffff && int64_t(chain.maxY) - chain.minY < 0xffff;
    int32_t acrossStarts[7], downStarts[7];
    for (int i = 0; i < 7; ++i) {
        acrossStarts[i] = i < across.count - 1 ? across.starts[i] : std::numeric_limits<int32_t>::max();
        downStarts[i] = i < down.count - 1 ? down.starts[i] : std::numeric_limits<int32_t>::max();
    }
    // Codes count upwards with the layout value, so a falling axis is mirrored: with count 5, code
    // column 1 becomes 5 - 1 - 1 = 3.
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
            // The first point has no line into it and so no change that marks it; its pixel is set
            // by hand.
            previous = codes[0];
            bits |= uint64_t(1) << previous;
        }
        uint64_t changes = 0;
        if (counting) {
            // The pixels of the points are those where the pixel
            // changes, and the first.
            CodeChangesOf(codes, count, false, &changes);
            changes |= codes[0] != previous;
            // Lines that stay in their pixel: 10 points in the first block with 3 changes give 10
            // - 3 - 1 = 6, as the very first point ends no line.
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
            // BoxFull does not see the gathered bits, so they go into drawn first. After the last
            // block there is nothing left to skip.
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

} // namespace painter
