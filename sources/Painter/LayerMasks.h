#pragma once

// One bit per widget pixel for each layer/datatype pair of a filled
// drawing: the pixels its shapes cover. Shapes are rasterised into them
// (pixel centres inside, plus the pixels their edges pass through, so a
// shape thinner than a pixel still shows); Compose then gives each pair
// its stipple inside and its colour on the rim.

#include <QRgb>

#include <cstddef>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QImage;

namespace painter {

struct PixelPoint {
    double x, y;
};

// The pixel a coordinate falls in, safe for any double: far off the widget
// (and not a number) give a pixel far off it, never an int out of range.
inline int PixelIndex(double value)
{
    return value > -1e9 && value < 1e9 ? static_cast<int>(std::floor(value)) : value >= 1e9 ? 1000000000 : -1000000000;
}

// The bits of every pair of one paint, shared by the threads that draw
// it: a pair's mask is made on its first pixel (from `spare`, the memory of
// earlier paints, when it holds one of the size), and with `atomicWrites`
// pixels are added with atomic ORs, so that threads may draw into the same
// words.
class MaskStore {
public:
    // Past `maxBytes` of masks, further pairs share the mask made last,
    // drawn in its colour rather than not at all.
    static constexpr size_t kMaskBytes = size_t(384) << 20;
    MaskStore(int width, int height, size_t pairs, std::vector<std::vector<uint64_t>> *spare, bool atomicWrites,
              size_t maxBytes = kMaskBytes);
    // Gives the masks' memory back to `spare`.
    ~MaskStore();
    MaskStore(const MaskStore &) = delete;
    MaskStore &operator=(const MaskStore &) = delete;

    int Width() const { return width; }
    int Height() const { return height; }
    size_t Words() const { return words; }
    uint64_t *Row(size_t pair, int y)
    {
        uint64_t *mask = pointers[pair].load(std::memory_order_acquire);
        if (!mask)
            mask = Make(pair);
        return mask + words * static_cast<size_t>(y);
    }
    void Or(uint64_t *word, uint64_t bits)
    {
        if (atomicWrites)
            __atomic_fetch_or(word, bits, __ATOMIC_RELAXED);
        else
            *word |= bits;
    }

    // Draws every touched pair onto `image` (32-bit, as large as the
    // widget), in pair order: the rim of its pixels (lit, with a
    // 4-neighbour unlit inside the widget) in its colour, inside by its
    // stipple; `solid` (a pair index, or SIZE_MAX) inside wholly. Rows are
    // shared out between up to `threads` threads.
    void Compose(QImage &image, const std::vector<QRgb> &colours, size_t solid, size_t threads) const;

private:
    uint64_t *Make(size_t pair);
    void ComposeRows(QImage &image, const std::vector<QRgb> &colours, size_t solid, int first, int last) const;

    int width, height;
    size_t words; // per row
    size_t pairs;
    std::vector<std::vector<uint64_t>> *spare;
    bool atomicWrites;
    std::unique_ptr<std::atomic<uint64_t *>[]> pointers;
    std::vector<std::vector<uint64_t>> buffers; // by pair, under `making`
    size_t made = 0;                            // buffers made, under `making`
    size_t lastMade = SIZE_MAX;
    size_t maxBytes;
    std::mutex making;
};

// A thread's rasteriser into a MaskStore.
class LayerMasks {
public:
    explicit LayerMasks(MaskStore &store) : store(store), width(store.Width()), height(store.Height()) {}

    void SetPixel(size_t pair, int x, int y)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        store.Or(store.Row(pair, y) + (x >> 6), uint64_t(1) << (x & 63));
    }
    // The pixels x + i of row y for each bit i of `bits`, clipped to the
    // widget.
    void SetBits(size_t pair, int x, int y, uint16_t bits)
    {
        if (y < 0 || y >= height || x >= width || x <= -16)
            return;
        uint64_t run = bits;
        if (x < 0) {
            run >>= -x;
            x = 0;
        }
        if (width - x < 16)
            run &= (uint64_t(1) << (width - x)) - 1;
        if (!run)
            return;
        uint64_t *row = store.Row(pair, y);
        store.Or(row + (x >> 6), run << (x & 63));
        if ((x & 63) > 48 && (run >> (64 - (x & 63))))
            store.Or(row + (x >> 6) + 1, run >> (64 - (x & 63)));
    }
    // Pixels [x0, x1) of row y, clipped to the widget.
    void FillSpan(size_t pair, int y, int x0, int x1);
    // The pixels whose centres lie inside the closed ring (non-zero
    // winding), and those its edges pass through.
    void FillPolygon(size_t pair, const PixelPoint *points, size_t count);
    // The axis-parallel rectangle between two corners, likewise.
    void FillRectangle(size_t pair, double x0, double y0, double x1, double y1);
    // The pixels a segment passes through.
    void Line(size_t pair, PixelPoint from, PixelPoint to);

private:
    MaskStore &store;
    int width, height;
    // Kept between polygons, so that small ones cost no allocation.
    struct Edge {
        int firstRow, lastRow;
        double x, step; // x at the current row's centre, and per row
        int winding;
    };
    std::vector<Edge> scratchEdges;
    std::vector<Edge *> scratchActive;
    std::vector<std::pair<double, int>> scratchRow;
};

} // namespace painter
