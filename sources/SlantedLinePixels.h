#pragma once

#include <QImage>
#include <QLine>
#include <QPainter>
#include <QVector>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The pixels the raster engine draws for a slanted line with the 1-pixel
// pen, by how far its end lies from its start: found once, by drawing each
// such line, and the same wherever the line lies whole inside the device,
// as its ends are whole pixels.
class SlantedLinePixels {
public:
    static constexpr int kReach = 31; // the longest step along either axis

    static const SlantedLinePixels &Instance()
    {
        static const SlantedLinePixels instance;
        return instance;
    }

    struct Offset {
        int8_t dx, dy;
    };

    // The pixels of the line from (0, 0) to (dx, dy), both within kReach.
    const Offset *Begin(int dx, int dy) const { return &offsets[starts[Index(dx, dy)]]; }
    const Offset *End(int dx, int dy) const { return &offsets[starts[Index(dx, dy) + 1]]; }

private:
    static constexpr int kSide = 2 * kReach + 1;

    static int Index(int dx, int dy) { return (dy + kReach) * kSide + (dx + kReach); }

    SlantedLinePixels() : starts(kSide * kSide + 1, 0)
    {
        const int origin = kReach + 2;
        QImage image(2 * origin + 1, 2 * origin + 1, QImage::Format_RGB32);
        image.fill(0);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
        for (int dy = -kReach; dy <= kReach; ++dy)
            for (int dx = -kReach; dx <= kReach; ++dx) {
                starts[Index(dx, dy)] = offsets.size();
                if (dx == 0 || dy == 0)
                    continue;
                const QVector<QLine> line{QLine(origin, origin, origin + dx, origin + dy)};
                painter.drawLines(line);
                // Nothing is drawn beyond the box of the line's ends.
                for (int y = std::min(0, dy); y <= std::max(0, dy); ++y) {
                    auto *row = reinterpret_cast<uint32_t *>(image.scanLine(origin + y));
                    for (int x = std::min(0, dx); x <= std::max(0, dx); ++x)
                        if (row[origin + x] & 0xffffff) {
                            offsets.push_back(Offset{int8_t(x), int8_t(y)});
                            row[origin + x] = 0;
                        }
                }
            }
        starts[kSide * kSide] = offsets.size();
    }

    std::vector<size_t> starts;
    std::vector<Offset> offsets;
};
