// The walk of a filled drawing: placements culled, drawn small or
// entered, arrays, bins.
#include "FillDrawer.h"

#include "PathOutline.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace painter {

// Intersects the cell's pair set with the shown pairs a 64-bit word at a time, so the cost follows
// the pairs found, not all pairs there are. Bit b of word w stands for pair w * 64 + b: bit 3 of
// word 1 is pair 67. `bits &= bits - 1` clears the lowest set bit.
void FillDrawer::Dot(const FillCell &cell, double x, double y)
{
    const int px = PixelIndex(x), py = PixelIndex(y);
    if (px < 0 || py < 0 || px >= width || py >= height)
        return;
    if (!cells.HasSets())
        return;
    const uint64_t *set = cells.SetOf(cell);
    for (size_t w = 0; w < shownSet.size(); ++w)
        for (uint64_t bits = set[w] & shownSet[w]; bits; bits &= bits - 1)
            masks.SetPixel(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)), px, py);
    ++work;
}

void FillDrawer::Band(const FillCell &cell, const PixelBox &box)
{
    if (!cells.HasSets())
        return;
    // Cut to one pixel beyond the widget, so that a huge array costs no more than the picture's
    // height. The box's value comes first in each std::max and std::min: if it is not a number it
    // is then passed on, and the test below turns it away.
    const PixelBox clipped{std::max(box.x0, -1.0), std::max(box.y0, -1.0), std::min(box.x1, width + 1.0),
                           std::min(box.y1, height + 1.0)};
    if (!(clipped.x0 <= clipped.x1 && clipped.y0 <= clipped.y1))
        return; // empty, or not a number
    const uint64_t *set = cells.SetOf(cell);
    for (size_t w = 0; w < shownSet.size(); ++w)
        for (uint64_t bits = set[w] & shownSet[w]; bits; bits &= bits - 1)
            masks.FillRectangle(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)), clipped.x0, clipped.y0,
                                clipped.x1, clipped.y1);
    // Counted by rows, once for all pairs: a band 20.5 pixels high adds 21.
    work += static_cast<size_t>(clipped.Height()) + 1;
}

// The tests run from cheap to dear: empty or hidden cells, then the box against the widget, then
// the depth, then the size. Only a cell that passes them all gets a frame on the stack; in every
// other case it is finished here and the caller goes on with its next placement.
bool FillDrawer::Place(const Element *element, const FillCell &cell, const Transform &m, int level)
{
    ++work;
    if (cell.empty || !Shows(cell))
        return false;
    const PixelBox box = BoxOf(cell, m);
    if (!Inside(box))
        return false;
    // A negative depth sets no limit. With depth 1, levels 0 and 1 are entered and a cell at level
    // 2 becomes a frame.
    if (view.depth >= 0 && level > view.depth) {
        // fetch_add gives the count before this frame, so all threads together keep kMaxFrames at
        // most. The count itself goes on rising past that.
        if (met.frames.fetch_add(1, std::memory_order_relaxed) < kMaxFrames) {
            QPolygonF corners;
            for (const auto &corner : {std::make_pair(cell.minX, cell.minY), std::make_pair(cell.maxX, cell.minY),
                                       std::make_pair(cell.maxX, cell.maxY), std::make_pair(cell.minX, cell.maxY)}) {
                const PixelPoint p = ToPixels(m, corner.first, corner.second);
                corners << QPointF(p.x, p.y);
            }
            // The item is in the high 32 bits and the running number in the low ones: the second
            // frame of item 3 has order (3 << 32) | 1. The name is kept as a pointer, so the
            // element must live until Finish has drawn it.
            frames.push_back(CellFrame{corners, &element->name, (itemIndex << 32) | itemFrames++});
        }
        return false;
    }
    const double size = std::max(box.Width(), box.Height());
    if (size < 1) {
        Dot(cell, (box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2);
        return false;
    }
    // Past the work budget, small cells become dots too: the picture
    // still shows where they are and which pairs they draw.
    if (work > maxWork && size < 8 && cells.HasSets()) {
        Dot(cell, (box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2);
        return false;
    }
    // A cell of exactly 8 pixels still comes here when the budget is spent, as the test above
    // takes only smaller ones.
    if (size <= kGridCell && cells.HasSets()) {
        DrawGrid(cell, m, size);
        return false;
    }
    Frame frame;
    frame.element = element;
    frame.cell = &cell;
    frame.m = m;
    frame.level = level;
    frame.next = 0;
    frame.end = StepsOf(cell, *element);
    // This may move the stack's storage: a caller holding a reference to one of its frames must
    // not use it after true is returned.
    stack.push_back(frame);
    return true;
}

void FillDrawer::DrawGrid(const FillCell &cell, const Transform &m, double size)
{
    // As few parts as leave each a pixel or less: 2, 4 or 8 a side.
    const int parts = size <= 2 ? 2 : size <= 4 ? 4 : 8;
    // Level 0 of the grids has 8 parts a side, level 1 has 4 and level 2 has 2. A cell of 3 pixels
    // takes 4 parts from level 1, each 0.75 pixels at most.
    const int level = parts == 2 ? 2 : parts == 4 ? 1 : 0;
    const double partWidth = (cell.maxX - cell.minX) / parts, partHeight = (cell.maxY - cell.minY) / parts;
    // Where part (0, 0)'s centre lands, and a part's step right and up.
    const PixelPoint origin = ToPixels(m, cell.minX + 0.5 * partWidth, cell.minY + 0.5 * partHeight);
    // Differences between points, so the transform's shift is left out.
    const PixelPoint right{m.a * partWidth, m.c * partWidth}, up{m.b * partHeight, m.d * partHeight};
    // The parts land within 10 x 10 pixels of the first's: gathered into
    // rows of bits there, then written a row at a time (parts that share a
    // pixel cost one write).
    const int baseX = PixelIndex(origin.x) - 4, baseY = PixelIndex(origin.y) - 4;
    uint16_t rows[16];
    for (const CellGrid::Entry &entry : cells.GridOf(cell).pairs) {
        if (!visible[entry.pair])
            continue;
        std::fill(std::begin(rows), std::end(rows), uint16_t(0));
        for (uint64_t bits = entry.grids[level]; bits; bits &= bits - 1) {
            // Bits run along a row of parts first, then up: with 4 parts a side, bit 6 is i = 2, j
            // = 1.
            const int bit = __builtin_ctzll(bits), i = bit % parts, j = bit / parts;
            const int x = PixelIndex(origin.x + i * right.x + j * up.x), y = PixelIndex(origin.y + i * right.y + j * up.y);
            const int dx = x - baseX, dy = y - baseY;
            // The window reaches 4 pixels before the first part's and 11 past it. Parts of a
            // turned or mirrored cell can fall outside it and are written singly, which also keeps
            // the shift below 16.
            if (dx >= 0 && dx < 16 && dy >= 0 && dy < 16)
                rows[dy] = static_cast<uint16_t>(rows[dy] | (1u << dx));
            else
                masks.SetPixel(entry.pair, x, y);
        }
        for (int dy = 0; dy < 16; ++dy)
            if (rows[dy])
                masks.SetBits(entry.pair, baseX, baseY + dy, rows[dy]);
    }
    work += 4;
}

// Leaves `frame.array` set only when placements are to be walked one by one by NextOfArray. When
// the array is left out or drawn here as bands it stays null, and Draw goes on with the frame's
// next step.
void FillDrawer::StartArray(Frame &frame, const Geometry &geometry, const FillCell &placed)
{
    const auto &array = static_cast<const ArefGeometry &>(geometry);
    frame.array = nullptr;
    if (array.columns < 1 || array.rows < 1 || geometry.points.size() < 3 || placed.empty || !Shows(placed))
        return;
    const double ox = geometry.points[0].x, oy = geometry.points[0].y;
    // The second point lies `columns` steps from the first, the third `rows` steps: with 10
    // columns and points at x = 0 and 5000, a column step is 500.
    const double cx = (geometry.points[1].x - ox) / array.columns, cy = (geometry.points[1].y - oy) / array.columns;
    const double rx = (geometry.points[2].x - ox) / array.rows, ry = (geometry.points[2].y - oy) / array.rows;
    frame.base = frame.m.After(PlacementOf(geometry, ox, oy));
    const Transform &m = frame.m;
    frame.columnStep = PixelPoint{m.a * cx + m.b * cy, m.c * cx + m.d * cy};
    frame.rowStep = PixelPoint{m.a * rx + m.b * ry, m.c * rx + m.d * ry};
    // The placed cell's box without any shift. All placements differ only by their shift, so this
    // one box, moved to a placement's origin, serves the whole array.
    Transform atOrigin = frame.base;
    atOrigin.dx = atOrigin.dy = 0;
    frame.placedBox = BoxOf(placed, atOrigin);
    const double placedSize = std::max(frame.placedBox.Width(), frame.placedBox.Height());
    const double columnLength = std::hypot(frame.columnStep.x, frame.columnStep.y);
    const double rowLength = std::hypot(frame.rowStep.x, frame.rowStep.y);
    // Placements below the depth are drawn as frames, which Place does one by one, so such an
    // array is not filled as bands.
    const bool beyondDepth = view.depth >= 0 && frame.level + 1 > view.depth;
    // Placements closer than a pixel: the array is filled as bands of the
    // pairs its cell draws (one band per row or column, or one in all).
    const bool denseColumns = array.columns > 1 && columnLength < 1 && placedSize < 64;
    const bool denseRows = array.rows > 1 && rowLength < 1 && placedSize < 64;
    if (!beyondDepth && (denseColumns || denseRows) && cells.HasSets()) {
        const auto at = [&](double i, double j) {
            return PixelPoint{frame.base.dx + i * frame.columnStep.x + j * frame.rowStep.x,
                              frame.base.dy + i * frame.columnStep.y + j * frame.rowStep.y};
        };
        // From one placement's origin to another's, widened by the placed cell's own box, so that
        // the cells at both ends are covered in full.
        const auto band = [&](PixelPoint p, PixelPoint q) {
            Band(placed, PixelBox{std::min(p.x, q.x) + frame.placedBox.x0, std::min(p.y, q.y) + frame.placedBox.y0,
                                  std::max(p.x, q.x) + frame.placedBox.x1, std::max(p.y, q.y) + frame.placedBox.y1});
        };
        const int lastColumn = array.columns - 1, lastRow = array.rows - 1;
        // Close in both directions: a single band around the origins of the four corner
        // placements.
        if (denseColumns && denseRows) {
            PixelBox all{0, 0, 0, 0};
            bool first = true;
            for (int i : {0, lastColumn})
                for (int j : {0, lastRow}) {
                    const PixelPoint p = at(i, j);
                    all.x0 = first ? p.x : std::min(all.x0, p.x), all.x1 = first ? p.x : std::max(all.x1, p.x);
                    all.y0 = first ? p.y : std::min(all.y0, p.y), all.y1 = first ? p.y : std::max(all.y1, p.y);
                    first = false;
                }
            band(PixelPoint{all.x0, all.y0}, PixelPoint{all.x1, all.y1});
        } else if (denseColumns) {
            for (int j = 0; j <= lastRow && !view.Cancelled(); ++j)
                band(at(0, j), at(lastColumn, j));
        } else {
            for (int i = 0; i <= lastColumn && !view.Cancelled(); ++i)
                band(at(i, 0), at(i, lastRow));
        }
        return;
    }
    frame.array = &geometry;
    frame.placed = &placed;
    frame.columns = array.columns;
    frame.row = 0;
    frame.rowEnd = array.rows;
    frame.column = 0;
    frame.columnEnd = -1; // the row's columns are worked out when it starts
}

// Goes on where the last call stopped. True means a placement was entered, and its frame is now on
// top of the stack. False with `array` null means the array is done; false with `array` still set
// means the paint was cancelled.
bool FillDrawer::NextOfArray(Frame &frame)
{
    while (frame.row < frame.rowEnd) {
        if (frame.columnEnd < 0) {
            // This row's columns within the widget, from each axis.
            const double rowX = frame.base.dx + frame.row * frame.rowStep.x;
            const double rowY = frame.base.dy + frame.row * frame.rowStep.y;
            double lo = 0, hi = frame.columns - 1;
            // Narrows lo..hi to the columns in sight along one axis. With origin 0, step 10, a box
            // from 0 to 8 and extent 100, a is -9 and b is 101, so i runs from -0.9 to 10.1:
            // columns 0 to 10.
            const auto limit = [&](double origin, double step, double boxLow, double boxHigh, double extent) {
                // extent: widget width or height. Placement i is inside when
                // origin + i step + boxHigh >= -1 and origin + i step + boxLow <= extent + 1.
                const double a = -1 - boxHigh - origin, b = extent + 1 - boxLow - origin;
                if (step == 0) {
                    // All columns share this coordinate, so they are in sight together or not at
                    // all; hi = -1 empties the range.
                    if (a > 0 || b < 0)
                        hi = -1;
                    return;
                }
                double i0 = a / step, i1 = b / step;
                if (step < 0)
                    std::swap(i0, i1);
                // The small slack keeps a placement lying just on the limit despite rounding. One
                // too many does no harm, as Place tests its box again.
                lo = std::max(lo, std::ceil(i0 - 1e-9));
                hi = std::min(hi, std::floor(i1 + 1e-9));
            };
            limit(rowX, frame.columnStep.x, frame.placedBox.x0, frame.placedBox.x1, width);
            limit(rowY, frame.columnStep.y, frame.placedBox.y0, frame.placedBox.y1, height);
            if (lo > hi) {
                ++frame.row;
                continue;
            }
            frame.column = static_cast<int>(lo);
            frame.columnEnd = static_cast<int>(hi) + 1;
        }
        while (frame.column < frame.columnEnd) {
            if ((++work & 4095) == 0 && view.Cancelled())
                return false;
            // Moved on before Place, so that the next call starts with the following column.
            const int i = frame.column++;
            Transform m = frame.base;
            // Worked out from row and column each time, not added up step by step, so rounding
            // errors do not grow along the array.
            m.dx += i * frame.columnStep.x + frame.row * frame.rowStep.x;
            m.dy += i * frame.columnStep.y + frame.row * frame.rowStep.y;
            const Element *placed = static_cast<const ArefGeometry *>(frame.array)->referencedElement;
            // Return at once: the push may have left `frame` dangling.
            if (Place(placed, *frame.placed, m, frame.level + 1))
                return true;
        }
        ++frame.row;
        frame.columnEnd = -1;
    }
    frame.array = nullptr;
    return false;
}

// Walks depth first on its own stack instead of by recursion. Each turn of the loop takes one step
// of the top frame; a cell entered on the way lies above it and is finished before the frame goes
// on.
void FillDrawer::Draw(const WorkItem &item, size_t index)
{
    // Counted per item, so that where small cells become dots, and which
    // texts are kept, do not depend on which thread draws which item.
    work = 0;
    maxWork = item.budget;
    itemIndex = index;
    itemTexts = itemFrames = 0;
    if (item.whole) {
        if (!Place(item.element, *item.cell, item.m, item.level))
            return;
    } else {
        Frame frame;
        frame.element = item.element;
        frame.cell = item.cell;
        frame.m = item.m;
        frame.level = item.level;
        frame.next = item.first;
        frame.end = item.last;
        stack.push_back(frame);
        if (item.rowLast > item.rowFirst) {
            // A part of one array: its rows from rowFirst to rowLast.
            Frame &part = stack.back();
            const Geometry &array = *item.element->geometries[GeometryOfStep(*item.cell, item.first)];
            // The array's own step counts as taken. Otherwise the loop would come to it again
            // after these rows and draw the array in full.
            part.next = item.first + 1;
            const FillCell *placed = cells.Of(static_cast<const ArefGeometry &>(array).referencedElement);
            if (placed)
                StartArray(part, array, *placed);
            // Null when StartArray left the array out or drew it as bands: then there are no rows
            // to limit.
            if (part.array) {
                part.row = item.rowFirst;
                part.rowEnd = std::min(part.rowEnd, item.rowLast);
            }
        }
    }
    while (!stack.empty()) {
        if (view.Cancelled())
            return;
        Frame &frame = stack.back();
        if (frame.array) {
            if (NextOfArray(frame))
                continue;
            if (frame.array)
                return; // called off
            continue;
        }
        const FillCell &cell = *frame.cell;
        if (frame.next >= frame.end || frame.next >= StepsOf(cell, *frame.element)) {
            stack.pop_back();
            continue;
        }
        // Advanced before the step is drawn, so that the frame resumes after it once an entered
        // cell is done.
        const size_t step = frame.next++;
        const size_t g = GeometryOfStep(cell, step);
        if (g == SIZE_MAX) {
            // Steps number the placements first and the bins after them: with 3 placements, step 4
            // is bins[1].
            DrawBin(frame, cell.bins[step - cell.placements.size()]);
            if (view.Cancelled())
                return;
            continue;
        }
        const Geometry &geometry = *frame.element->geometries[g];
        if (geometry.kind == SREF || geometry.kind == AREF) {
            const Element *placed = PlacedElement(geometry);
            const FillCell *placedCell = placed ? cells.Of(placed) : nullptr;
            if (!placedCell || geometry.points.empty())
                continue;
            // A cell on the way down places itself: not followed again.
            if (!placedCell->bounded) {
                bool cycle = false;
                // The open frames are the cells on the way down to this one. Placing one of them
                // again would never end, so only cells not marked `bounded` pay for this search.
                for (const Frame &open : stack)
                    cycle = cycle || open.element == placed;
                if (cycle)
                    continue;
            }
            if (geometry.kind == SREF) {
                const Transform placedM = frame.m.After(PlacementOf(geometry, geometry.points[0].x, geometry.points[0].y));
                const int level = frame.level + 1;
                // The result is not needed: if a frame was pushed, the next turn finds it on top.
                // `frame` may be dangling from here on.
                Place(placed, *placedCell, placedM, level);
            } else {
                StartArray(frame, geometry, *placedCell);
            }
            continue;
        }
        const size_t before = work;
        DrawOwnShape(frame, g);
        // Asks only when the shape took `work` past a multiple of 4096, as from 4000 to 4200, so
        // small shapes seldom pay for it.
        if ((work >> 12) != (before >> 12) && view.Cancelled())
            return;
    }
}

// Tests the box of the whole bin first, so a bin out of sight costs one test instead of one for
// each shape. `order` turns places first to last - 1 into geometry indexes.
void FillDrawer::DrawBin(const Frame &frame, const FillBin &bin)
{
    FillCell corners;
    corners.Add(bin.minX, bin.minY, bin.maxX, bin.maxY);
    ++work;
    if (!Inside(BoxOf(corners, frame.m)))
        return;
    for (uint32_t k = bin.first; k < bin.last; ++k)
        DrawOwnShape(frame, frame.cell->order[k]);
}

} // namespace painter
