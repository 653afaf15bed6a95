/*
 * Rasterises lines, rectangles and polygons into bit masks, 64 pixels to a word, and then paints
 * the masks onto a 32-bit image. LayerMasks clips shapes to the widget and ORs their bits into
 * rows of the shared MaskStore, which makes a pair's mask on first use. Compose reads the masks,
 * and the destructor hands them to `spare`, without taking the lock, so all drawing must have
 * ended before either runs.
 */
#include "LayerMasks.h"

#include "LayerPairs.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <system_error>
#include <thread>

namespace painter {

namespace {

// Pixel centres x + 0.5 from `from` (inclusive) to `to` (exclusive): the
// first and one past the last pixel, in doubles pinned to a safe range.
int FirstCentreAtOrAfter(double from)
{
    // A `from` of 2.5 gives 2 and one of 2.6 gives 3. The pin keeps the cast within int, with room
    // for the callers' - 1; they turn away values that are not finite beforehand.
    return static_cast<int>(std::max(-1e9, std::min(1e9, std::ceil(from - 0.5))));
}

int PixelOf(double value)
{
    return static_cast<int>(std::max(-1e9, std::min(1e9, std::floor(value))));
}

} // namespace

MaskStore::MaskStore(int width, int height, size_t pairs, std::vector<std::vector<uint64_t>> *spare, bool atomicWrites,
                     size_t maxBytes)
    : width(std::max(width, 0)), height(std::max(height, 0)), words((static_cast<size_t>(std::max(width, 0)) + 63) / 64),
      pairs(pairs), spare(spare), atomicWrites(atomicWrites), pointers(new std::atomic<uint64_t *>[pairs]), buffers(pairs),
      maxBytes(maxBytes)
{
    for (size_t i = 0; i < pairs; ++i)
        pointers[i].store(nullptr, std::memory_order_relaxed);
}

MaskStore::~MaskStore()
{
    if (!spare)
        return;
    for (std::vector<uint64_t> &buffer : buffers)
        if (!buffer.empty() && spare->size() < 256)
            spare->push_back(std::move(buffer));
}

uint64_t *MaskStore::Make(size_t pair)
{
    std::lock_guard<std::mutex> lock(making);
    // Looked up again under the lock: another thread may have made the mask since Row's check, and
    // a second one would lose the pixels drawn into the first.
    uint64_t *mask = pointers[pair].load(std::memory_order_acquire);
    if (mask)
        return mask;
    // A 1000 by 1000 widget takes 16 words a row, so 128000 bytes a mask, and 3145 masks fit in
    // the default limit. The first mask is made whatever its size.
    const size_t size = words * static_cast<size_t>(height);
    // Past the memory the masks may take (very many pairs in a very large
    // widget), further pairs share the mask made last.
    if (lastMade != SIZE_MAX && (made + 1) * size * sizeof(uint64_t) > maxBytes) {
        mask = pointers[lastMade].load(std::memory_order_relaxed);
        // The pair's own buffer stays empty, so ComposeRows passes over it and these pixels come
        // out in the colour of the pair that owns the mask.
        pointers[pair].store(mask, std::memory_order_release);
        return mask;
    }
    std::vector<uint64_t> &buffer = buffers[pair];
    if (spare && !spare->empty() && spare->back().size() == size) {
        buffer = std::move(spare->back());
        spare->pop_back();
        std::fill(buffer.begin(), buffer.end(), 0);
    } else {
        if (spare && !spare->empty() && spare->back().size() != size)
            spare->clear(); // of another widget size
        buffer.assign(size, 0);
    }
    mask = buffer.data();
    ++made;
    lastMade = pair;
    // Published last, with release order to match the acquire in Row: a thread that sees the
    // pointer also sees the zeroed words. `buffers` is never resized, so the pointer stays valid.
    pointers[pair].store(mask, std::memory_order_release);
    return mask;
}

void LayerMasks::FillSpan(size_t pair, int y, int x0, int x1)
{
    if (y < 0 || y >= height)
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width);
    if (x0 >= x1)
        return;
    uint64_t *row = store.Row(pair, y);
    // The last word is found from x1 - 1, so a span ending at 64 stays in word 0. For [60, 70),
    // firstBits has bits 60 to 63 of word 0 and lastBits has bits 0 to 5 of word 1.
    const int firstWord = x0 >> 6, lastWord = (x1 - 1) >> 6;
    const uint64_t firstBits = ~uint64_t(0) << (x0 & 63);
    const uint64_t lastBits = ~uint64_t(0) >> (63 - ((x1 - 1) & 63));
    if (firstWord == lastWord) {
        // With both ends in one word the masks must be ANDed; ORing them in turn would light
        // pixels outside the span.
        store.Or(row + firstWord, firstBits & lastBits);
        return;
    }
    store.Or(row + firstWord, firstBits);
    for (int w = firstWord + 1; w < lastWord; ++w)
        store.Or(row + w, ~uint64_t(0));
    store.Or(row + lastWord, lastBits);
}

void LayerMasks::FillRectangle(size_t pair, double x0, double y0, double x1, double y1)
{
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    // The edges' pixels (floor) and the centres inside agree except on the
    // right and bottom, where an edge on a pixel's left rim lights it too.
    const int left = PixelOf(x0), right = PixelOf(x1), top = PixelOf(y0), bottom = PixelOf(y1);
    // Clipped before the loop, so that a huge rectangle costs no more rows than the widget has.
    // FillSpan clips the columns; its end is exclusive, hence right + 1.
    const int first = std::max(top, 0), last = std::min(bottom, height - 1);
    for (int y = first; y <= last; ++y)
        FillSpan(pair, y, left, right + 1);
}

void LayerMasks::Line(size_t pair, PixelPoint from, PixelPoint to)
{
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y))
        return;
    const double dx = to.x - from.x, dy = to.y - from.y;
    if (from.x >= 0 && from.y >= 0 && to.x >= 0 && to.y >= 0 && from.x < width && to.x < width && from.y < height
        && to.y < height) {
        // Within the widget: no clipping, no pixel outside.
        const double steps = std::ceil(std::max(std::fabs(dx), std::fabs(dy)));
        // Samples count + 1 points, at most a pixel apart on the longer axis. From (0.5, 0.5) to
        // (3, 1.5) takes 3 steps and lights (0, 0), (1, 0), (2, 1) and (3, 1).
        const int count = static_cast<int>(steps);
        uint64_t *mask = store.Row(pair, 0);
        const size_t words = store.Words();
        if (count == 0) {
            const int x = static_cast<int>(from.x), y = static_cast<int>(from.y);
            store.Or(mask + words * static_cast<size_t>(y) + static_cast<size_t>(x >> 6), uint64_t(1) << (x & 63));
            return;
        }
        const double sx = dx / steps, sy = dy / steps;
        for (int i = 0; i <= count; ++i) {
            // Pinned to the last column and row, since rounding in sx * i could carry the end
            // point over the edge, and this path writes without SetPixel's checks.
            const int x = std::max(static_cast<int>(std::min(from.x + sx * i, width - 1.0)), 0);
            const int y = std::max(static_cast<int>(std::min(from.y + sy * i, height - 1.0)), 0);
            store.Or(mask + words * static_cast<size_t>(y) + static_cast<size_t>(x >> 6), uint64_t(1) << (x & 63));
        }
        return;
    }
    // Clipped to the widget grown by a pixel (Liang-Barsky), so that a
    // segment far outside costs nothing.
    double t0 = 0, t1 = 1;
    // A side with negative p is one the segment enters by, which raises t0; with positive p it
    // leaves there, which lowers t1. With p = 0 it runs parallel to the side, and q < 0 puts it
    // outside. From (-50, 10) to (50, 10), the left side gives -49 / -100 = 0.49, so the walk
    // starts at x = -1.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {from.x + 1, width + 1 - from.x, from.y + 1, height + 1 - from.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return;
    }
    const double ax = from.x + t0 * dx, ay = from.y + t0 * dy;
    const double bx = from.x + t1 * dx, by = from.y + t1 * dy;
    const double steps = std::ceil(std::max(std::fabs(bx - ax), std::fabs(by - ay)));
    const int count = static_cast<int>(steps);
    if (count == 0) {
        SetPixel(pair, PixelOf(ax), PixelOf(ay));
        return;
    }
    const double sx = (bx - ax) / steps, sy = (by - ay) / steps;
    for (int i = 0; i <= count; ++i)
        SetPixel(pair, PixelOf(ax + sx * i), PixelOf(ay + sy * i));
}

void LayerMasks::FillPolygon(size_t pair, const PixelPoint *points, size_t count)
{
    if (count < 2 || width == 0 || height == 0)
        return;
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            return;
    double minY = points[0].y, maxY = points[0].y;
    for (size_t i = 1; i < count; ++i) {
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    for (size_t i = 0; i < count; ++i)
        Line(pair, points[i], points[(i + 1) % count]);
    // Rows whose centres the ring spans, within the widget.
    const int firstRow = std::max(FirstCentreAtOrAfter(minY), 0);
    // The bottom is exclusive: a ring from y = 1.2 to 3.5 fills rows 1 and 2, as the centre of row
    // 3 lies at 3.5.
    const int lastRow = std::min(FirstCentreAtOrAfter(maxY) - 1, height - 1);
    if (firstRow > lastRow || count < 3)
        return;
    // Edges by the first row they cross; an active list walks down.
    std::vector<Edge> &edges = scratchEdges;
    edges.clear();
    for (size_t i = 0; i < count; ++i) {
        const PixelPoint a = points[i], b = points[(i + 1) % count];
        if (a.y == b.y)
            continue;
        const bool down = a.y < b.y;
        const PixelPoint top = down ? a : b, bottom = down ? b : a;
        // Centres y + 0.5 with top <= y + 0.5 < bottom.
        const int first = std::max(FirstCentreAtOrAfter(top.y), firstRow);
        const int last = std::min(FirstCentreAtOrAfter(bottom.y) - 1, lastRow);
        if (first > last)
            continue;
        const double step = (bottom.x - top.x) / (bottom.y - top.y);
        // x is worked out directly at the first row kept, so rows above the widget are never
        // walked. From (2, 0) to (6, 4) the step is 1 and x starts at 2.5.
        edges.push_back(Edge{first, last, top.x + (first + 0.5 - top.y) * step, step, down ? 1 : -1});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.firstRow < b.firstRow; });
    std::vector<Edge *> &active = scratchActive;
    active.clear();
    std::vector<std::pair<double, int>> &row = scratchRow;
    size_t next = 0;
    for (int y = firstRow; y <= lastRow; ++y) {
        while (next < edges.size() && edges[next].firstRow == y)
            active.push_back(&edges[next++]);
        if (active.empty()) {
            if (next == edges.size())
                break;
            // Jumps over rows no edge crosses; the loop's ++y then lands on the next edge's first
            // row, which the == test above must not miss.
            y = edges[next].firstRow - 1;
            continue;
        }
        row.clear();
        for (const Edge *edge : active)
            row.emplace_back(edge->x, edge->winding);
        // Sorted afresh for each row, since edges may cross one another. Windings of +1, +1, -1,
        // -1 fill all three gaps, while +1, -1, +1, -1 leave the middle one open. Crossings at 2.5
        // and 4.5 fill pixels 2 and 3.
        std::sort(row.begin(), row.end());
        int winding = 0;
        for (size_t i = 0; i + 1 < row.size(); ++i) {
            winding += row[i].second;
            if (winding != 0)
                FillSpan(pair, y, FirstCentreAtOrAfter(row[i].first), FirstCentreAtOrAfter(row[i + 1].first));
        }
        for (size_t i = 0; i < active.size();) {
            Edge *edge = active[i];
            if (edge->lastRow == y) {
                // The last edge takes the freed place and `i` stays put, so that it is looked at
                // too. The lost order does no harm, as `row` is sorted.
                active[i] = active.back();
                active.pop_back();
                continue;
            }
            edge->x += edge->step;
            ++i;
        }
    }
}

void MaskStore::Compose(QImage &image, const std::vector<QRgb> &colours, size_t solid, size_t threads) const
{
    if (words == 0 || height == 0)
        return;
    threads = std::max<size_t>(1, std::min<size_t>(threads, static_cast<size_t>(height) / 32));
    image.bits(); // detached here, once, before the threads share it
    // Runs of 16 rows for whichever thread comes; without a thread to be
    // had, the calling one does the rest.
    std::atomic<int> next{0};
    const auto run = [&] {
        for (int first = next.fetch_add(16); first < height; first = next.fetch_add(16))
            ComposeRows(image, colours, solid, first, std::min(height, first + 16));
    };
    std::vector<std::thread> running;
    try {
        for (size_t t = 1; t < threads; ++t)
            running.emplace_back(run);
    } catch (const std::system_error &) {
    }
    run();
    for (std::thread &thread : running)
        thread.join();
}

void MaskStore::ComposeRows(QImage &image, const std::vector<QRgb> &colours, size_t solid, int firstRow,
                            int lastRow) const
{
    // The image's memory is detached by the caller; scanLine would check
    // it on every row of every pair.
    uchar *const bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    // Beyond the widget's right edge, a lit neighbour: a shape the widget
    // cuts shows no rim along the cut.
    const int tail = width & 63;
    // With a width of 70, bits 6 to 63 of the last word are set. They go into the neighbours and
    // not into `m`, so they light no pixel themselves.
    const uint64_t pad = tail ? ~uint64_t(0) << tail : 0;
    for (size_t pair = 0; pair < pairs; ++pair) {
        const std::vector<uint64_t> &mask = buffers[pair];
        if (mask.empty())
            continue;
        const uint8_t *stipple = StippleOf(pair);
        const QRgb colour = pair < colours.size() ? colours[pair] : qRgb(255, 255, 255);
        for (int y = firstRow; y < lastRow; ++y) {
            const uint64_t *here = mask.data() + words * static_cast<size_t>(y);
            const uint64_t *up = y > 0 ? here - words : nullptr;
            const uint64_t *down = y + 1 < height ? here + words : nullptr;
            uint64_t pattern = stipple[y & 7];
            // Repeats the row's 8 bits in all 8 bytes of the word, so the pattern runs on evenly
            // from one word to the next.
            pattern *= 0x0101010101010101ULL;
            if (pair == solid)
                pattern = ~uint64_t(0);
            QRgb *line = reinterpret_cast<QRgb *>(bits + bytesPerLine * y);
            for (size_t w = 0; w < words; ++w) {
                const uint64_t m = here[w];
                if (!m)
                    continue;
                const uint64_t full = m | (w + 1 == words ? pad : 0);
                const uint64_t prev = w > 0 ? here[w - 1] : ~uint64_t(0);
                const uint64_t next = w + 1 < words ? here[w + 1] : ~uint64_t(0);
                // Bit x of `left` is pixel x - 1 and bit x of `right` is pixel x + 1, the end bit
                // coming from the next word over. With pixels 1 to 3 lit here and in the rows
                // above and below, only pixel 2 is inside.
                const uint64_t left = (full << 1) | (prev >> 63);
                const uint64_t right = (full >> 1) | (next << 63);
                const uint64_t above = up ? up[w] | (w + 1 == words ? pad : 0) : ~uint64_t(0);
                const uint64_t below = down ? down[w] | (w + 1 == words ? pad : 0) : ~uint64_t(0);
                const uint64_t inside = m & left & right & above & below;
                // Stipple anchored to the widget's pixels, 8 to a word's byte.
                uint64_t lit = (m & ~inside) | (inside & pattern);
                QRgb *pixels = line + w * 64;
                while (lit) {
                    const int bit = __builtin_ctzll(lit);
                    pixels[bit] = colour;
                    lit &= lit - 1;
                }
            }
        }
    }
}

} // namespace painter
