#pragma once

// The mask of the widget's white pixels that the painter draws itself at
// the end, and what becomes of each outline offered to it.

#include "PaintArithmetic.h"
#include "SlantedLinePixels.h"
#include <QImage>
#include <QLine>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace painter {

// What becomes of an outline offered to LitPixels.
enum class Outline {
    Covered,   // every pixel it draws is white already: leave it out
    Marked,    // its pixels are recorded, and Show draws them
    ToPainter, // the painter has to draw it
};

// The white pixels of the widget, drawn by the painter itself at the end
// (Show) rather than outline by outline. Drawn in one opaque colour without
// antialiasing and without a transform, a pixel drawn again stays as it
// is, so outlines may be drawn in any order and an outline all of whose
// pixels are white already can be left out. What the raster engine is
// known to draw with the 1-pixel pen: a rectangle's border (nothing for one
// of no extent), every pixel of a horizontal or vertical line with both
// ends, the one pixel of a point; any line stays within the box of its
// ends. Only outlines wholly inside the widget and the device are recorded:
// across their edges the raster engine clips, and then draws other pixels.
// Long slanted lines go to the painter.
class LitPixels {
public:
    // `device`: the pixels the painter has, for a painter without a
    // transform. With `spares`, its memory comes from there and goes back
    // there at the end (see TakeSpare).
    LitPixels(int width, int height, const QRect &device, std::vector<std::vector<uint8_t>> *spares = nullptr)
        : width(std::max(width, 0)), height(std::max(height, 0)), device(device), spares(spares)
    {
        if (spares)
            lit = TakeSpare(*spares);
        lit.assign(static_cast<size_t>(this->width) * this->height, 0);
    }

    ~LitPixels()
    {
        if (!spares)
            return;
        try {
            spares->push_back(std::move(lit));
        } catch (...) {
            // Only memory can run out: the next paint takes fresh memory.
        }
    }

    LitPixels(const LitPixels &) = delete;
    LitPixels &operator=(const LitPixels &) = delete;

    // Whether any of the inclusive pixel box can show.
    bool OnDevice(int left, int top, int right, int bottom) const
    {
        return right >= device.left() && left <= device.right() && bottom >= device.top() && top <= device.bottom();
    }

    // Whether the inclusive pixel box reaches the painter's device or lies
    // within a pixel of it; an outline further off draws nothing.
    bool NearDevice(int left, int top, int right, int bottom) const
    {
        return OnDevice(left - 1, top - 1, right + 1, bottom + 1);
    }

    // Whether the inclusive pixel box lies inside the widget and the
    // painter's device.
    bool Inside(int64_t left, int64_t top, int64_t right, int64_t bottom) const
    {
        return left >= 0 && top >= 0 && right < width && bottom < height && left <= right && top <= bottom
            && right <= device.right() && bottom <= device.bottom();
    }

    bool BoxLit(int left, int top, int right, int bottom) const
    {
        for (int y = top; y <= bottom; ++y) {
            const uint8_t *row = &lit[static_cast<size_t>(y) * width];
            for (int x = left; x <= right; ++x)
                if (!row[x])
                    return false;
        }
        return true;
    }

    Outline AddRect(const QRect &rect)
    {
        const int64_t x0 = rect.x(), x1 = int64_t(rect.x()) + rect.width();
        const int64_t y0 = rect.y(), y1 = int64_t(rect.y()) + rect.height();
        const int left = int(std::min(x0, x1)), right = int(std::max(x0, x1));
        const int top = int(std::min(y0, y1)), bottom = int(std::max(y0, y1));
        if (!Inside(left, top, right, bottom))
            return NearDevice(left, top, right, bottom) ? Outline::ToPainter : Outline::Covered;
        if (x0 == x1 && y0 == y1)
            return Outline::Covered; // draws nothing
        return MarkBorder(left, top, right, bottom) ? Outline::Marked : Outline::Covered;
    }

    // The border of the inclusive pixel box, which lies inside; false when
    // it was white already.
    bool MarkBorder(int left, int top, int right, int bottom)
    {
        bool added = Mark(left, top, right, top);
        added = Mark(left, bottom, right, bottom) || added;
        if (bottom - top > 1) {
            added = Mark(left, top + 1, left, bottom - 1) || added;
            added = Mark(right, top + 1, right, bottom - 1) || added;
        }
        return added;
    }

    Outline AddLine(const QPoint &from, const QPoint &to)
    {
        const int left = std::min(from.x(), to.x()), right = std::max(from.x(), to.x());
        const int top = std::min(from.y(), to.y()), bottom = std::max(from.y(), to.y());
        if (!Inside(left, top, right, bottom))
            return NearDevice(left, top, right, bottom) ? Outline::ToPainter : Outline::Covered;
        if (left == right || top == bottom)
            return Mark(left, top, right, bottom) ? Outline::Marked : Outline::Covered;
        const int dx = to.x() - from.x(), dy = to.y() - from.y();
        if (std::abs(dx) <= SlantedLinePixels::kReach && std::abs(dy) <= SlantedLinePixels::kReach) {
            const SlantedLinePixels &pixels = SlantedLinePixels::Instance();
            const uint8_t value = 1;
            bool added = false;
            for (auto *pixel = pixels.Begin(dx, dy); pixel != pixels.End(dx, dy); ++pixel) {
                uint8_t &at = lit[static_cast<size_t>(from.y() + pixel->dy) * width + from.x() + pixel->dx];
                added = added || !at;
                at = value;
            }
            return added ? Outline::Marked : Outline::Covered;
        }
        // A long slanted line lights only some pixels of its box: looked at
        // only while the box is small.
        if (int64_t(right - left + 1) * (bottom - top + 1) <= kSlantedBox && BoxLit(left, top, right, bottom))
            return Outline::Covered;
        return Outline::ToPainter;
    }

    Outline AddPoint(const QPoint &point)
    {
        if (!Inside(point.x(), point.y(), point.x(), point.y()))
            return Outline::ToPainter;
        uint8_t &pixel = lit[static_cast<size_t>(point.y()) * width + point.x()];
        if (pixel)
            return Outline::Covered;
        pixel = 1;
        return Outline::Marked;
    }

    // Marks the pixels of row `y` from `left` whose bits are set in `bits`
    // (bit c: pixel left + c); the pixels lie inside.
    void MarkBits(int left, int y, uint32_t bits)
    {
        uint8_t *row = &lit[static_cast<size_t>(y) * width + left];
        for (; bits; bits &= bits - 1)
            row[__builtin_ctz(bits)] = 1;
    }

    // Forgets every pixel.
    void Clear() { std::fill(lit.begin(), lit.end(), uint8_t(0)); }

    // Takes the pixels recorded in `other`, of the same size.
    void Merge(const LitPixels &other)
    {
        for (size_t i = 0; i < lit.size(); ++i)
            lit[i] |= other.lit[i];
    }

    int Width() const { return width; }
    int Height() const { return height; }
    const QRect &Device() const { return device; }

    // Draws the recorded pixels onto the painter's device, in white.
    void Show(QPainter &painter) const
    {
        QImage *image = painter.device() && painter.device()->devType() == QInternal::Image
            ? static_cast<QImage *>(painter.device())
            : nullptr;
        const bool direct = image && !painter.hasClipping() && image->isDetached()
            && (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32
                || image->format() == QImage::Format_ARGB32_Premultiplied);
        // Written straight into an image the painter draws on, whose pixels
        // are four bytes; otherwise as an image of white and clear pixels.
        QImage overlay;
        if (!direct) {
            overlay = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            if (overlay.isNull())
                return;
            overlay.fill(Qt::transparent);
        }
        QImage &target = direct ? *image : overlay;
        const int rows = std::min(height, target.height());
        const int columns = std::min(width, target.width());
        uchar *bits = target.bits();
        for (int y = 0; y < rows; ++y) {
            const uint8_t *row = &lit[static_cast<size_t>(y) * width];
            auto *out = reinterpret_cast<uint32_t *>(bits + static_cast<size_t>(y) * target.bytesPerLine());
            for (int x = 0; x < columns; ++x)
                if (row[x])
                    out[x] = 0xffffffffu;
        }
        if (!direct)
            painter.drawImage(0, 0, overlay);
    }

private:
    static constexpr int kSlantedBox = 64;

    // Sets the inclusive box, which lies inside; false when it was white
    // already.
    bool Mark(int left, int top, int right, int bottom)
    {
        bool added = false;
        const uint8_t value = 1;
        for (int y = top; y <= bottom; ++y) {
            uint8_t *row = &lit[static_cast<size_t>(y) * width];
            for (int x = left; x <= right; ++x) {
                added = added || !row[x];
                row[x] = value;
            }
        }
        return added;
    }

    const int width;
    const int height;
    const QRect device;
    std::vector<uint8_t> lit;
    std::vector<std::vector<uint8_t>> *spares;
};

} // namespace painter
