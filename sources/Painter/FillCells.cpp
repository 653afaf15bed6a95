/*
 * Prepares, for every element of a library, what a fill needs to know before drawing it: the box
 * of the element with all it places, the layer pair of each shape, the set of pairs drawn as bits,
 * and for large elements the shapes sorted into bins. Build works out the elements' own shapes on
 * several threads, then merges placed elements into those placing them on the calling thread.
 * GridOf adds, on first request, a coarse map of where in the element's box each pair draws. It
 * reads the boxes, pairs and sets that Build leaves and the library itself, so Build comes first
 * and the library must outlive this object's use of it.
 */
#include "FillCells.h"

#include "PathOutline.h"
#include "PlacedTransform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace painter {

namespace {

// The placements' box of a placed cell's box, for an SREF or an AREF.
void AddPlaced(FillCell &into, const FillCell &placed, const Geometry &geometry)
{
    // An empty cell has no corners to map, and a reference without points has no origin; `into`
    // stays as it was.
    if (placed.empty || geometry.points.empty())
        return;
    int16_t strans = 0;
    double magnification = 1, angle = 0;
    if (geometry.kind == SREF) {
        const auto &single = static_cast<const SrefGeometry &>(geometry);
        strans = single.strans, magnification = single.magnification, angle = single.angle;
    } else {
        const auto &array = static_cast<const ArefGeometry &>(geometry);
        strans = array.strans, magnification = array.magnification, angle = array.angle;
        // The counts are divisors below and the second and third points give the steps, so an
        // array lacking any of them places nothing.
        if (array.columns < 1 || array.rows < 1 || geometry.points.size() < 3)
            return;
    }
    // Placed at the origin (0, 0): the turned and scaled box is worked out once, then shifted to
    // each origin at the end.
    const Transform t = Transform::Placement(strans, magnification, angle, 0, 0);
    double left = 0, right = 0, bottom = 0, top = 0;
    bool first = true;
    // All four corners are mapped because a turn or mirroring changes which one is lowest. A box
    // 0..10 by 0..4 turned a quarter counterclockwise becomes -4..0 by 0..10, whose left edge
    // comes from the old top.
    for (double x : {placed.minX, placed.maxX})
        for (double y : {placed.minY, placed.maxY}) {
            double tx = 0, ty = 0;
            t.Apply(x, y, tx, ty);
            left = first ? tx : std::min(left, tx), right = first ? tx : std::max(right, tx);
            bottom = first ? ty : std::min(bottom, ty), top = first ? ty : std::max(top, ty);
            first = false;
        }
    // An array's placements span the parallelogram of its three points
    // less one step; its corners bound them.
    std::vector<std::pair<double, double>> origins{{double(geometry.points[0].x), double(geometry.points[0].y)}};
    if (geometry.kind == AREF) {
        const auto &array = static_cast<const ArefGeometry &>(geometry);
        const double ox = geometry.points[0].x, oy = geometry.points[0].y;
        // The array's second and third points lie one step beyond the last column and row, so the
        // distance is divided by the full count. With 4 columns and a second point 400 to the
        // right, the step is 100 and the last column starts at 300.
        const double cx = (geometry.points[1].x - ox) / array.columns, cy = (geometry.points[1].y - oy) / array.columns;
        const double rx = (geometry.points[2].x - ox) / array.rows, ry = (geometry.points[2].y - oy) / array.rows;
        const double lastColumn = array.columns - 1, lastRow = array.rows - 1;
        // Origins move linearly with column and row, so the four extreme ones bound the rest,
        // however many placements the array has.
        origins = {{ox, oy},
                   {ox + cx * lastColumn, oy + cy * lastColumn},
                   {ox + rx * lastRow, oy + ry * lastRow},
                   {ox + cx * lastColumn + rx * lastRow, oy + cy * lastColumn + ry * lastRow}};
    }
    // Left, bottom, right and top are relative to an origin; adding each origin in turn grows the
    // box to hold the outermost placements.
    for (const auto &origin : origins)
        into.Add(origin.first + left, origin.second + bottom, origin.first + right, origin.second + top);
    // A cell that places an unbounded one is unbounded itself, and nothing here turns the flag
    // back on.
    into.bounded = into.bounded && placed.bounded;
}

} // namespace

namespace {

// Whether the five points are an axis-parallel rectangle, as a file
// stores one.
bool IsAxisRectangle(const std::vector<Point> &p)
{
    // The two cases are a first edge that is vertical and one that is horizontal. Only the first
    // four points are compared, so the caller must make sure there are that many.
    return (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y)
        || (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x);
}

// Runs `work(first, last)` over [0, count) in parts on up to 16 threads.
template <typename Work>
void InParts(size_t count, size_t items, const Work &work)
{
    // `items` measures the work and `count` the range to split: few cells may hold many shapes.
    // Below 20,000 items threads are not started. hardware_concurrency may return 0, hence the
    // lower bound of one.
    const size_t threads = items < 20000 ? 1 : std::max<size_t>(1, std::min<size_t>(16, std::thread::hardware_concurrency()));
    if (threads == 1 || count < 2) {
        work(size_t(0), count, size_t(0));
        return;
    }
    // The next index nobody has taken; threads draw from it until it reaches `count`.
    std::atomic<size_t> next{0};
    // About 16 chunks per thread, so that a thread with light chunks takes more of them. For
    // 10,000 entries on 8 threads a chunk is 10000 / 128 = 78 entries.
    const size_t chunk = std::max<size_t>(1, count / (threads * 16));
    std::vector<std::thread> running;
    const auto run = [&](size_t thread) {
        // Each fetch_add hands a range to exactly one thread. The last range is cut at `count`,
        // and later calls start beyond it, which ends the loop.
        for (size_t first = next.fetch_add(chunk); first < count; first = next.fetch_add(chunk))
            work(first, std::min(count, first + chunk), thread);
    };
    // Without a thread to be had, the calling one does the rest.
    try {
        // The calling thread is number 0, so the started ones count from 1. Numbers stay below 16,
        // which lets callers keep one slot of results per thread.
        for (size_t t = 1; t < threads; ++t)
            running.emplace_back(run, t);
    } catch (const std::system_error &) {
    }
    run(0);
    // The threads hold references to locals of this call and of the caller, so all must have ended
    // before it returns; the results are then complete.
    for (std::thread &thread : running)
        thread.join();
}

} // namespace

// The distance by which a path's box is widened beyond its centre points, on all sides alike. The
// sign of the width is ignored, and a path of zero width has a reach of 0 unless its type is 4 and
// an extension is positive.
double PathReach(const PathGeometry &path)
{
    const double half = std::fabs(static_cast<double>(path.width)) / 2;
    if (path.pathType != 4)
        return half;
    // The larger extension serves both ends, and a negative one counts as 0. Width 100 with
    // extensions 20 and 70 gives 50 + 70 = 120.
    return half + std::max({0.0, static_cast<double>(path.beginExtension), static_cast<double>(path.endExtension)});
}

// Replaces the cells, grids and sets of an earlier call, so references taken from them end here.
// The steps depend on each other: pairs are numbered before sets are sized, own shapes are boxed
// before bins are laid out, and both precede the merging of placed cells.
void FillCells::Build(const Library &source)
{
    library = &source;
    geometries = 0;
    index.clear();
    cells.assign(source.elements.size(), FillCell());
    for (size_t i = 0; i < source.elements.size(); ++i) {
        // Maps an element back to its position, which is also its position in `cells`, `grids` and
        // `gridsMade`. Elements must not be null, as the next line reads them.
        index.emplace(source.elements[i], i);
        geometries += source.elements[i]->geometries.size();
    }
    // One grid and one flag per cell, filled in later by GridOf. A once_flag can be neither copied
    // nor moved, hence plain arrays; new ones let the grids be made afresh for this library.
    grids.reset(new CellGrid[cells.size()]);
    gridsMade.reset(new std::once_flag[cells.size()]);
    // The pairs, then each shape's pair and box, cells shared out between
    // threads (each writes only its own cells).
    std::vector<PairCollector> seen(16);
    // Each thread collects into its own slot, so no lock is needed. The 16 slots match the most
    // threads InParts uses.
    InParts(cells.size(), geometries, [&](size_t first, size_t last, size_t thread) {
        for (size_t i = first; i < last; ++i)
            seen[thread].Add(*source.elements[i]);
    });
    // Keys found by several threads collapse into one here, since the slots are merged into the
    // first as a set.
    for (size_t t = 1; t < seen.size(); ++t)
        seen[0].keys.insert(seen[t].keys.begin(), seen[t].keys.end());
    pairs.Build(std::vector<uint32_t>(seen[0].keys.begin(), seen[0].keys.end()));
    const size_t pairCount = pairs.Pairs().size();
    // One bit per pair, rounded up to whole words: 130 pairs take (130 + 63) / 64 = 3 words.
    wordsPerSet = (pairCount + 63) / 64;
    // Beyond 64 M words the sets are not worth their memory.
    if (wordsPerSet * cells.size() > (size_t(1) << 26))
        wordsPerSet = 0;
    // One flat array for all cells. With wordsPerSet at 0 it is empty, and the loops over the
    // words of a set below do nothing.
    sets.assign(wordsPerSet * cells.size(), 0);

    // Each shape's pair and box, in chunks of at most kChunk geometries
    // of one cell, so that one huge cell is shared out too; each chunk
    // keeps its own box and pairs, added to its cell's after.
    constexpr size_t kChunk = 32768;
    // A cell of very many geometries gets its shapes sorted into bins by
    // the centres of their boxes, on a grid over the element's own box as
    // the file gives it (shapes beyond it go to the bins at its rim): each
    // chunk counts and boxes its shapes per bin, then puts them in place.
    constexpr int kSide = 64, kBins = kSide * kSide;
    struct Chunk {
        size_t cell, first, last;
        FillCell box;
        std::vector<uint64_t> set;
        std::vector<uint16_t> binOf; // for binned cells, per geometry from `first`
        std::vector<FillBin> bins;   // counts in `last`, from 0
    };
    std::vector<Chunk> chunks;
    for (size_t i = 0; i < cells.size(); ++i) {
        FillCell &cell = cells[i];
        // Cell i owns the words from i * wordsPerSet on: with 3 words per set, cell 5 has words 15
        // to 17.
        cell.firstWord = i * wordsPerSet;
        const Element &element = *source.elements[i];
        // References and shapes without points are skipped below and so keep kNone.
        cell.pairOf.assign(element.geometries.size(), LayerPairTable::kNone);
        bool boxed = false;
        // One shape with more than kBoxedPoints points is enough to keep boxes for the whole cell;
        // the search stops at the first.
        for (size_t g = 0; g < element.geometries.size() && !boxed; ++g) {
            const Geometry *geometry = element.geometries[g];
            boxed = geometry->points.size() > kBoxedPoints && geometry->kind != SREF && geometry->kind != AREF;
        }
        // Four values per geometry, references included, so that geometry g is found at 4 * g
        // without a second index.
        if (boxed)
            cell.boxes.assign(4 * element.geometries.size(), 0);
        // A cell of 70,000 geometries gives three chunks, starting at 0, 32768 and 65536, the last
        // one 4,464 long. A cell without geometries gives none.
        for (size_t first = 0; first < element.geometries.size(); first += kChunk)
            chunks.push_back(Chunk{i, first, std::min(element.geometries.size(), first + kChunk), FillCell(), {}, {}, {}});
    }
    InParts(chunks.size(), geometries, [&](size_t firstChunk, size_t lastChunk, size_t) {
        for (size_t c = firstChunk; c < lastChunk; ++c) {
            Chunk &chunk = chunks[c];
            FillCell &cell = cells[chunk.cell];
            // Pair sets and boxes of the chunk are private to it, because several threads may be
            // working on chunks of the same cell. Writes to the cell itself go only to entries of
            // the chunk's own geometries.
            chunk.set.assign(wordsPerSet, 0);
            const Element &element = *source.elements[chunk.cell];
            const bool binned = element.geometries.size() >= kBinnedShapes;
            // At least one unit, so that an element without width or height does not divide by
            // zero. The subtraction is done in double because the difference of two 32-bit
            // coordinates may not fit in 32 bits.
            const double binWidth = std::max(1.0, (double(element.maxX) - element.minX) / kSide);
            const double binHeight = std::max(1.0, (double(element.maxY) - element.minY) / kSide);
            if (binned) {
                // UINT16_MAX means "in no bin"; real bin numbers end at 4095.
                chunk.binOf.assign(chunk.last - chunk.first, UINT16_MAX);
                chunk.bins.assign(kBins, FillBin());
            }
            // Neighbouring shapes often share a pair, so the last look-up is remembered and
            // repeated only when the key changes.
            uint32_t lastKey = 0xffffffffu;
            uint16_t lastPair = LayerPairTable::kNone;
            for (size_t g = chunk.first; g < chunk.last; ++g) {
                const Geometry &geometry = *element.geometries[g];
                // What a reference places is not known yet; it is added in the walk over the
                // hierarchy below.
                if (geometry.kind == SREF || geometry.kind == AREF || geometry.points.empty())
                    continue;
                const uint32_t key = LayerPairOf(geometry);
                if (key != lastKey) {
                    lastKey = key;
                    lastPair = pairs.IndexOf(key);
                }
                cell.pairOf[g] = lastPair;
                // Pair 70 sets bit 6 of word 1.
                if (wordsPerSet && lastPair != LayerPairTable::kNone)
                    chunk.set[lastPair / 64] |= uint64_t(1) << (lastPair % 64);
                int32_t x0 = geometry.points[0].x, x1 = x0, y0 = geometry.points[0].y, y1 = y0;
                for (const Point &p : geometry.points) {
                    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
                    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
                }
                const double reach = geometry.kind == PATH ? PathReach(static_cast<const PathGeometry &>(geometry)) : 0;
                chunk.box.Add(x0 - reach, y0 - reach, x1 + reach, y1 + reach);
                if (binned) {
                    const double cx = (double(x0) + x1) / 2, cy = (double(y0) + y1) / 2;
                    // The clamp puts shapes centred outside the element's box into the rim bins.
                    // With a box from 0 to 6400 a bin is 100 wide: a centre at 250 goes to column
                    // 2, one at 7000 to column 63. Column 2 of row 1 is bin 66.
                    const int bi = static_cast<int>(std::max(0.0, std::min(kSide - 1.0, (cx - element.minX) / binWidth)));
                    const int bj = static_cast<int>(std::max(0.0, std::min(kSide - 1.0, (cy - element.minY) / binHeight)));
                    const uint16_t at = static_cast<uint16_t>(bj * kSide + bi);
                    chunk.binOf[g - chunk.first] = at;
                    FillBin &bin = chunk.bins[at];
                    // Rounded up, so that the whole-unit box of the bin still holds a reach with a
                    // fraction.
                    const int32_t r = static_cast<int32_t>(std::ceil(reach));
                    // `last` counts shapes at this stage. The first shape sets the box outright,
                    // as the bin has none to widen yet.
                    if (bin.last++ == 0) {
                        bin.minX = x0 - r, bin.minY = y0 - r, bin.maxX = x1 + r, bin.maxY = y1 + r;
                    } else {
                        bin.minX = std::min(bin.minX, x0 - r), bin.minY = std::min(bin.minY, y0 - r);
                        bin.maxX = std::max(bin.maxX, x1 + r), bin.maxY = std::max(bin.maxY, y1 + r);
                    }
                }
                if (!cell.boxes.empty()) {
                    // A reach can push an edge past the 32-bit range, where a plain conversion
                    // would be undefined; the edge is held at the limit instead.
                    const auto pin = [](double v) {
                        return static_cast<int32_t>(std::max(-2147483648.0, std::min(2147483647.0, v)));
                    };
                    int32_t *box = &cell.boxes[4 * g];
                    // Floor for the low edges and ceil for the high ones: rounding outward keeps
                    // the shape inside its box.
                    box[0] = pin(std::floor(x0 - reach)), box[1] = pin(std::floor(y0 - reach));
                    box[2] = pin(std::ceil(x1 + reach)), box[3] = pin(std::ceil(y1 + reach));
                }
            }
        }
    });
    // Back on one thread, the chunks' boxes and sets can be added to their cells without locks.
    // The order does not matter for a box or a union of bits.
    for (const Chunk &chunk : chunks) {
        FillCell &cell = cells[chunk.cell];
        if (!chunk.box.empty)
            cell.Add(chunk.box.minX, chunk.box.minY, chunk.box.maxX, chunk.box.maxY);
        for (size_t w = 0; w < wordsPerSet; ++w)
            sets[cell.firstWord + w] |= chunk.set[w];
    }
    // The bins of the binned cells: each chunk's place in each bin, its
    // shapes put there in parallel, the cells' bins with shapes kept.
    std::vector<std::vector<uint32_t>> starts(chunks.size()); // per chunk, per bin
    std::unordered_map<size_t, std::vector<FillBin>> cellBins;
    // Chunks of a cell follow each other in geometry order, so the count so far is where this
    // chunk's share of a bin begins. If three chunks put 5, 3 and 4 shapes in a bin, their shares
    // start at 0, 5 and 8.
    for (size_t c = 0; c < chunks.size(); ++c) {
        const Chunk &chunk = chunks[c];
        if (chunk.bins.empty())
            continue;
        std::vector<FillBin> &bins = cellBins[chunk.cell];
        if (bins.empty())
            bins.assign(kBins, FillBin());
        starts[c].assign(kBins, 0);
        for (int b = 0; b < kBins; ++b) {
            const FillBin &part = chunk.bins[static_cast<size_t>(b)];
            FillBin &bin = bins[static_cast<size_t>(b)];
            starts[c][static_cast<size_t>(b)] = bin.last; // a count until offsets are known
            if (part.last == 0)
                continue;
            if (bin.last == 0) {
                bin.minX = part.minX, bin.minY = part.minY, bin.maxX = part.maxX, bin.maxY = part.maxY;
            } else {
                bin.minX = std::min(bin.minX, part.minX), bin.minY = std::min(bin.minY, part.minY);
                bin.maxX = std::max(bin.maxX, part.maxX), bin.maxY = std::max(bin.maxY, part.maxY);
            }
            bin.last += part.last;
        }
    }
    for (auto &entry : cellBins) {
        FillCell &cell = cells[entry.first];
        std::vector<FillBin> &bins = entry.second;
        // Turns counts into ranges of `order`, one bin after another: counts 3, 0, 2 become [0,
        // 3), [3, 3) and [3, 5).
        uint32_t offset = 0;
        for (FillBin &bin : bins) {
            const uint32_t count = bin.last;
            bin.first = offset;
            bin.last = offset + count;
            offset += count;
        }
        // The final offset is the number of shapes in all bins, so each gets exactly one slot.
        cell.order.assign(offset, 0);
        const Element &element = *source.elements[entry.first];
        // References are in no bin, so a binned cell lists them apart, in geometry order.
        for (size_t g = 0; g < element.geometries.size(); ++g)
            if (element.geometries[g]->kind == SREF || element.geometries[g]->kind == AREF)
                cell.placements.push_back(static_cast<uint32_t>(g));
    }
    // The shares were relative to their bin; adding the bin's first slot makes them positions in
    // `order`.
    for (size_t c = 0; c < chunks.size(); ++c)
        if (!starts[c].empty()) {
            const std::vector<FillBin> &bins = cellBins[chunks[c].cell];
            for (size_t b = 0; b < starts[c].size(); ++b)
                starts[c][b] += bins[b].first;
        }
    InParts(chunks.size(), geometries, [&](size_t firstChunk, size_t lastChunk, size_t) {
        for (size_t c = firstChunk; c < lastChunk; ++c) {
            Chunk &chunk = chunks[c];
            if (chunk.binOf.empty())
                continue;
            std::vector<uint32_t> &order = cells[chunk.cell].order;
            // Every chunk writes to slots reserved for it, so threads can fill the same `order`
            // together. Advancing the start after each write keeps the shapes of a bin in geometry
            // order.
            for (size_t k = 0; k < chunk.binOf.size(); ++k)
                if (chunk.binOf[k] != UINT16_MAX)
                    order[starts[c][chunk.binOf[k]]++] = static_cast<uint32_t>(chunk.first + k);
        }
    });
    // Empty bins go only now: until here a bin's number was its place on the 64 x 64 grid, which
    // the chunks used to find it.
    for (auto &entry : cellBins) {
        std::vector<FillBin> &bins = entry.second;
        bins.erase(std::remove_if(bins.begin(), bins.end(), [](const FillBin &bin) { return bin.first == bin.last; }),
                   bins.end());
        cells[entry.first].bins = std::move(bins);
    }
    // Then what they place, children before parents (post-order without
    // recursion); a cell met again on the way down places itself.
    enum : uint8_t { Unseen, Open, Done };
    // Open marks the cells on the stack, Done those whose box and set are final. A cell's
    // geometries are walked once, however often it is placed.
    std::vector<uint8_t> state(cells.size(), Unseen);
    struct Visit {
        size_t cell;
        size_t next;
    };
    std::vector<Visit> stack;
    // Each cell serves as a root unless an earlier walk reached it, so cells that nothing places
    // are covered too.
    for (size_t root = 0; root < cells.size(); ++root) {
        if (state[root] != Unseen)
            continue;
        stack.push_back(Visit{root, 0});
        state[root] = Open;
        while (!stack.empty()) {
            Visit &visit = stack.back();
            const Element &element = *source.elements[visit.cell];
            // All geometries are walked, so every cell this one places has been merged and its own
            // values are final.
            if (visit.next == element.geometries.size()) {
                state[visit.cell] = Done;
                // Taken before the pop, which ends the life of `visit`.
                const size_t done = visit.cell;
                stack.pop_back();
                if (!stack.empty()) {
                    const size_t parent = stack.back().cell;
                    // `next` was advanced before the child was pushed, so the reference that led
                    // to it is one back.
                    const Geometry &geometry = *source.elements[parent]->geometries[stack.back().next - 1];
                    AddPlaced(cells[parent], cells[done], geometry);
                    for (size_t w = 0; w < wordsPerSet; ++w)
                        sets[cells[parent].firstWord + w] |= sets[cells[done].firstWord + w];
                }
                continue;
            }
            const Geometry &geometry = *element.geometries[visit.next++];
            const Element *placed = PlacedElement(geometry);
            const auto found = placed ? index.find(placed) : index.end();
            // Nothing is followed for a geometry that places no element, or for an element that is
            // not in this library.
            if (found == index.end())
                continue;
            const size_t child = found->second;
            // An open cell is this one or one of its ancestors. Its box is not final and would
            // grow without end, so the placement is left out and the cell marked unbounded.
            if (state[child] == Open) {
                cells[visit.cell].bounded = false;
                continue;
            }
            // Worked out already by another path: only its box and set are merged, without walking
            // it again.
            if (state[child] == Done) {
                AddPlaced(cells[visit.cell], cells[child], geometry);
                cells[visit.cell].bounded = cells[visit.cell].bounded && cells[child].bounded;
                for (size_t w = 0; w < wordsPerSet; ++w)
                    sets[cells[visit.cell].firstWord + w] |= sets[cells[child].firstWord + w];
                continue;
            }
            // Marked before its geometries are walked, so that a reference leading back to it is
            // recognised. The push may move the stack's entries, so `visit` must not be used after
            // it.
            state[child] = Open;
            stack.push_back(Visit{child, 0});
        }
    }
}

} // namespace painter

namespace painter {

// The grid is made at the first request and kept until the next Build. The position is found from
// the cell's address, so pass one of this object's own cells, not a copy.
const CellGrid &FillCells::GridOf(const FillCell &cell) const
{
    const size_t at = IndexOf(&cell);
    // Threads asking for the same cell at once wait for the one making its grid; different cells
    // have different flags and do not hold each other up.
    std::call_once(gridsMade[at], [&] {
        const Element &element = *library->elements[at];
        // At least one unit, as both are divided by below.
        const double width = std::max(cell.maxX - cell.minX, 1.0), height = std::max(cell.maxY - cell.minY, 1.0);
        std::unordered_map<uint16_t, uint64_t> bits;
        const auto mark = [&](uint16_t pair, double x0, double y0, double x1, double y1) {
            // Turns a fraction of the box into a part from 0 to 7. The far edge, 1.0, would give 8
            // and is held at 7.
            const auto part = [](double v) { return static_cast<int>(std::max(0.0, std::min(7.0, std::floor(v * 8)))); };
            const int i0 = part((x0 - cell.minX) / width), i1 = part((x1 - cell.minX) / width);
            const int j0 = part((y0 - cell.minY) / height), j1 = part((y1 - cell.minY) / height);
            // Columns 2 to 4 give the row 0x1C; for row 1 of the grid it is shifted by 8 to
            // 0x1C00. Bit 8 * j + i thus stands for column i of row j.
            uint64_t row = 0;
            for (int i = i0; i <= i1; ++i)
                row |= uint64_t(1) << i;
            uint64_t &grid = bits[pair];
            for (int j = j0; j <= j1; ++j)
                grid |= row << (8 * j);
        };
        for (size_t g = 0; g < element.geometries.size(); ++g) {
            const Geometry &geometry = *element.geometries[g];
            if (geometry.kind == SREF || geometry.kind == AREF) {
                // A placed cell counts with its box, for every pair it draws.
                const Element *placed = PlacedElement(geometry);
                const FillCell *child = placed ? Of(placed) : nullptr;
                // Without the sets there is no telling which pairs the placed cell draws, so it
                // leaves no mark.
                if (!child || child->empty || !wordsPerSet)
                    continue;
                FillCell box;
                // Into a fresh cell, which gives the box of this one reference; for an array it
                // spans all placements.
                AddPlaced(box, *child, geometry);
                if (box.empty)
                    continue;
                const uint64_t *set = SetOf(*child);
                // word & (word - 1) clears the lowest set bit, so the loop runs once per pair in
                // the set. Bit 6 of word 1 is pair 70 again.
                for (size_t w = 0; w < wordsPerSet; ++w)
                    for (uint64_t word = set[w]; word; word &= word - 1)
                        mark(static_cast<uint16_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(word))), box.minX,
                             box.minY, box.maxX, box.maxY);
                continue;
            }
            const uint16_t pair = cell.pairOf[g];
            if (pair == LayerPairTable::kNone || geometry.points.empty())
                continue;
            double x0 = geometry.points[0].x, x1 = x0, y0 = geometry.points[0].y, y1 = y0;
            for (const Point &p : geometry.points) {
                x0 = std::min<double>(x0, p.x), x1 = std::max<double>(x1, p.x);
                y0 = std::min<double>(y0, p.y), y1 = std::max<double>(y1, p.y);
            }
            const double reach = geometry.kind == PATH ? PathReach(static_cast<const PathGeometry &>(geometry)) : 0;
            // Spanning more than 2 x 2 parts, a slanted boundary or a path
            // would light parts far off it by its box: its outline is
            // traced through the parts instead.
            const bool small = (x1 - x0 + 2 * reach) * 8 <= 2 * width && (y1 - y0 + 2 * reach) * 8 <= 2 * height;
            // For these the box is marked as a whole. In a cell 800 wide and high, a shape counts
            // as small up to 200 units each way, its reach included.
            if (small || geometry.kind == TEXT || geometry.kind == BOX
                || (geometry.kind == BOUNDARY && geometry.points.size() == 5 && IsAxisRectangle(geometry.points))) {
                mark(pair, x0 - reach, y0 - reach, x1 + reach, y1 + reach);
                continue;
            }
            std::vector<OutlinePoint> ring;
            bool closed = true;
            if (geometry.kind == PATH) {
                ring = PathOutline(static_cast<const PathGeometry &>(geometry));
                if (ring.empty()) { // a centre line: its segments alone
                    closed = false;
                    for (const Point &p : geometry.points)
                        ring.push_back(OutlinePoint{double(p.x), double(p.y)});
                }
            } else {
                for (const Point &p : geometry.points)
                    ring.push_back(OutlinePoint{double(p.x), double(p.y)});
            }
            uint64_t &grid = bits[pair];
            const auto partX = [&](double x) { return (x - cell.minX) / width * 8; };
            const auto partY = [&](double y) { return (y - cell.minY) / height * 8; };
            // A closed ring of more than two points has one more edge, from the last point to the
            // first, which the modulo supplies: three points give the edges 0-1, 1-2 and 2-0. An
            // open centre line stops at its last point.
            for (size_t i = 0; i + 1 < ring.size() || (closed && i + 1 == ring.size() && ring.size() > 2); ++i) {
                const OutlinePoint a = ring[i], b = ring[(i + 1) % ring.size()];
                const double ax = partX(a.x), ay = partY(a.y), bx = partX(b.x), by = partY(b.y);
                // Four samples per part along the longer direction. An edge across all 8 parts
                // gives 32, so it is walked in 33 steps. An edge of no length still gets one step,
                // which keeps the division below from being by zero.
                const double length = std::ceil(4 * std::max(std::fabs(bx - ax), std::fabs(by - ay)));
                const int steps = length < 64 ? static_cast<int>(length) + 1 : 65; // not a number: 65
                for (int k = 0; k <= steps; ++k) {
                    const double t = double(k) / steps;
                    const int px = static_cast<int>(std::max(0.0, std::min(7.0, std::floor(ax + (bx - ax) * t))));
                    const int py = static_cast<int>(std::max(0.0, std::min(7.0, std::floor(ay + (by - ay) * t))));
                    grid |= uint64_t(1) << (8 * py + px);
                }
            }
            // The trace marks only the outline; parts well inside a large shape are found by
            // testing their centres.
            if (closed && ring.size() > 2)
                for (int j = 0; j < 8; ++j)
                    for (int i = 0; i < 8; ++i) {
                        const double cx = cell.minX + (i + 0.5) * width / 8, cy = cell.minY + (j + 0.5) * height / 8;
                        bool inside = false;
                        // Counts the edges crossed going right from the centre; an odd number
                        // means inside. `l` trails `k` by one point and starts at the last, which
                        // closes the ring. Level edges fail the first test, so the division is
                        // never by zero.
                        for (size_t k = 0, l = ring.size() - 1; k < ring.size(); l = k++)
                            if ((ring[k].y > cy) != (ring[l].y > cy)
                                && cx < (ring[l].x - ring[k].x) * (cy - ring[k].y) / (ring[l].y - ring[k].y) + ring[k].x)
                                inside = !inside;
                        if (inside)
                            grid |= uint64_t(1) << (8 * j + i);
                    }
        }
        CellGrid &grid = grids[at];
        for (const auto &entry : bits) {
            // The 8 x 8 grid comes first; the 4 x 4 and 2 x 2 ones start empty and are folded from
            // it.
            CellGrid::Entry folded{entry.first, {entry.second, 0, 0}};
            for (int level = 1; level < 3; ++level) {
                // Each level halves the side, and a part is set when any of the four it covers is.
                // Column 5, row 2 of the 8 x 8 grid (bit 21) sets column 2, row 1 of the 4 x 4
                // (bit 6), then column 1, row 0 of the 2 x 2 (bit 1).
                const int from = 8 >> (level - 1), to = from / 2;
                for (int j = 0; j < from; ++j)
                    for (int i = 0; i < from; ++i)
                        if ((folded.grids[level - 1] >> (j * from + i)) & 1)
                            folded.grids[level] |= uint64_t(1) << ((j / 2) * to + i / 2);
            }
            grid.pairs.push_back(folded);
        }
        // The map hands out its pairs in no set order; sorting gives them a fixed one, by pair.
        std::sort(grid.pairs.begin(), grid.pairs.end(),
                  [](const CellGrid::Entry &a, const CellGrid::Entry &b) { return a.pair < b.pair; });
    });
    return grids[at];
}

} // namespace painter
