// Fuzz target: a GDSII file through everything that walks a layout read from
// it: the reader, the copy, the summary, the layer reduction of Extract and
// the viewer's drawing, then the release of both layouts.

#include "FuzzSupport.h"
#include "Layout.h"
#include "LayoutPainter.h"
#include "LayoutReduction.h"
#include "LayoutSummary.h"
#include "WideText.h"

#include <QImage>
#include <QPainter>
#include <QVector>

#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace {

// The layers to keep come from the end of the input, which the reader mostly
// ignores (it stops at a length below 4 or at the end of the stream): the
// last byte picks among layers 0 to 7, the two before it name one more.
QVector<int> LayersFromInput(const uint8_t *data, size_t size)
{
    QVector<int> layers;
    if (size == 0)
        return layers;
    const uint8_t mask = data[size - 1];
    for (int layer = 0; layer < 8; ++layer)
        if (mask & (1u << layer))
            layers.append(layer);
    if (size >= 3)
        layers.append(static_cast<int16_t>((data[size - 3] << 8) | data[size - 2]));
    return layers;
}

// The viewer draws every placement of every element, as many times as the
// hierarchy multiplies it (cycles cut where they close): a few kilobytes of
// references can stand for billions of placements, which is slow by design,
// not a fault. This walks the hierarchy the way the viewer does and answers
// whether the drawing stays below a bound, so that such inputs are read,
// copied and reduced but not drawn.
bool DrawingIsSmall(const Layout *layout)
{
    constexpr size_t kMaxPlacements = 20000;
    if (!layout || layout->libraries.empty())
        return true;
    size_t placements = 0;
    struct Frame {
        const Element *element;
        size_t next;
    };
    std::vector<Frame> path;
    std::unordered_set<const Element *> onPath;
    for (const Element *top : layout->libraries.front()->elements) {
        if (top->isReferenced)
            continue;
        path.push_back({top, 0});
        onPath.insert(top);
        while (!path.empty()) {
            Frame &frame = path.back();
            if (frame.next == frame.element->geometries.size()) {
                onPath.erase(frame.element);
                path.pop_back();
                continue;
            }
            const Geometry *geometry = frame.element->geometries[frame.next++];
            if (geometry->kind != SREF)
                continue;
            const Element *placed = static_cast<const SrefGeometry *>(geometry)->referencedElement;
            if (!placed || onPath.count(placed) || geometry->points.empty())
                continue;
            if (++placements > kMaxPlacements)
                return false;
            path.push_back({placed, 0});
            onPath.insert(placed);
        }
    }
    return true;
}

void Paint(const Layout *layout)
{
    if (!DrawingIsSmall(layout))
        return;
    QImage image(64, 48, QImage::Format_RGB32);
    QPainter painter(&image);
    PaintLayout(painter, layout, image.width(), image.height());
}

void Summarize(const Layout *layout)
{
    size_t bytes = 0; // used, so that the lines are really built
    SummarizeLayout(*layout, [&bytes](const std::string &line) { bytes += line.size(); });
    if (bytes == 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const ScratchFile file(".gds");
    if (!file.Write(data, size))
        return 0;

    auto *layout = new Layout;
    ReadLayoutFromFile(Utf8ToWide(file.path), layout);
    file.Remove();

    auto *copy = new Layout;
    CopyLayout(layout, copy);
    Summarize(layout);
    Paint(layout);

    ReduceLayoutToLayers(copy, LayersFromInput(data, size));
    Summarize(copy);
    Paint(copy);

    FreeLayout(&layout);
    FreeLayout(&copy);
    return 0;
}
