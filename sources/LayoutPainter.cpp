#include "LayoutPainter.h"

#include "DrawnSet.h"
#include "Layout.h"
#include "LayoutPaintCache.h"
#include "LayoutPaintThread.h"
#include "SlantedLinePixels.h"
#include "Painter/DrawnExtent.h"
#include "Painter/PaintFilled.h"
#include "Painter/LayerPairs.h"
#include "Painter/OutlineDrawer.h"
#include "Painter/ExtentTable.h"
#include "Painter/LitPixels.h"
#include "Painter/OutlineBatch.h"
#include "Painter/PaintArithmetic.h"
#include "Painter/PixelCodes.h"
#include "Painter/PlacedTransform.h"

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

namespace {

using namespace painter;

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(value, std::numeric_limits<int32_t>::min()),
                                                  std::numeric_limits<int32_t>::max()));
}

// What the fit frames: the library's box, grown to everything the top-level
// elements draw with what they place. The library's box counts only the
// top-level elements' own shapes, so a top cell built from placements
// would otherwise be cut off. Coordinates beyond the 32-bit range (where
// the drawing wraps around) are pinned to it.
struct FramedBox {
    int32_t minX, minY, maxX, maxY;
};

FramedBox DrawingBox(const Library &library, ExtentTable &extents)
{
    Extent drawing;
    drawing.Add(library.minX, library.minY);
    drawing.Add(library.maxX, library.maxY);
    for (const Element *element : library.elements)
        if (!element->isReferenced)
            drawing.AddPlaced(extents.Of(element), Transform());
    return FramedBox{ClampToInt32(drawing.minX), ClampToInt32(drawing.minY), ClampToInt32(drawing.maxX),
                     ClampToInt32(drawing.maxY)};
}

// What the fit frames for a cell drawn alone: everything it draws.
FramedBox CellBox(const Element &cell, ExtentTable &extents)
{
    Extent drawing;
    drawing.AddPlaced(extents.Of(&cell), Transform());
    return FramedBox{ClampToInt32(drawing.minX), ClampToInt32(drawing.minY), ClampToInt32(drawing.maxX),
                     ClampToInt32(drawing.maxY)};
}

// With `centred`, the drawing sits in the middle of the widget's height
// too, rather than on its bottom edge.
LayoutViewFit Fit(const FramedBox &box, int width, int height, bool centred = false)
{
    // 64-bit, so that a box spanning the whole coordinate range does not
    // overflow; an empty or inverted box counts as one unit.
    const int64_t boxWidth = std::max<int64_t>(1, static_cast<int64_t>(box.maxX) - box.minX + 1);
    const int64_t boxHeight = std::max<int64_t>(1, static_cast<int64_t>(box.maxY) - box.minY + 1);
    LayoutViewFit fit;
    fit.minX = box.minX;
    fit.minY = box.minY;
    fit.maxX = box.maxX;
    fit.maxY = box.maxY;
    fit.viewHeight = height;
    fit.scaleX = static_cast<double>(width - 10) / boxWidth;
    fit.scaleY = static_cast<double>(height - 10) / boxHeight;
    fit.scale = std::min(fit.scaleX, fit.scaleY);
    fit.offsetX = FloorToInt(static_cast<double>(width / 2) - boxWidth * fit.scale * 0.5);
    if (centred)
        fit.offsetY = std::max(0, FloorToInt((height - 10 - boxHeight * fit.scale) * 0.5));
    return fit;
}

} // namespace

bool PaintLayout(QPainter &painter, const Layout *layout, int width, int height, LayoutViewFit *fit,
                 size_t fullWork, const LayoutView &view, LayoutPaintCache *cache)
{
    painter.fillRect(QRect(0, 0, width, height), QColor(0, 0, 0));
    if (!layout || layout->libraries.empty() || !layout->libraries.front())
        return false;
    // The chosen cell, when it is one of the layout's, with its library.
    const Library *chosenLibrary = view.topCell ? LibraryOf(*layout, view.topCell) : nullptr;
    const Library &library = chosenLibrary ? *chosenLibrary : *layout->libraries.front();
    const Element *chosen = chosenLibrary ? view.topCell : nullptr;
    const auto drawsAsTop = [chosen](const Element *element) {
        return chosen ? element == chosen : !element->isReferenced;
    };

    std::shared_ptr<PaintMemory> memory;
    if (cache) {
        if (cache->layout != layout || !cache->content) {
            cache->content = std::make_shared<PaintMemory>();
            cache->layout = layout;
        }
        memory = std::static_pointer_cast<PaintMemory>(cache->content);
    } else {
        memory = std::make_shared<PaintMemory>();
    }
    if (view.layerColours) {
        double box[4] = {0, 0, 0, 0};
        FilledDrawingBox(memory->fill, library, chosen, box);
        const auto pin = [](double value) {
            return static_cast<int32_t>(std::max<double>(std::numeric_limits<int32_t>::min(),
                                                         std::min<double>(std::numeric_limits<int32_t>::max(), value)));
        };
        const LayoutViewFit viewFit = Fit(FramedBox{pin(box[0]), pin(box[1]), pin(box[2]), pin(box[3])}, width, height, true);
        if (fit)
            *fit = viewFit;
        PaintFilled(painter, memory->fill, library, chosen, width, height, viewFit, view, fullWork);
        return true;
    }
    ExtentTable &extents = memory->extents;
    struct CancelWatch {
        ExtentTable &table;
        ~CancelWatch() { table.WatchCancel(nullptr); }
    } watch{extents};
    extents.WatchCancel(&view);

    // Leaving out outlines that draw nothing new is exact only where
    // drawing a pixel twice gives what drawing it once gives, pixel for
    // pixel of the widget.
    const bool oneColour = painter.deviceTransform().isIdentity()
        && !painter.testRenderHint(QPainter::Antialiasing) && painter.opacity() == 1.0
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    const int32_t kWellInside = 1 << 30;
    // The fit needs the extents of the top-level elements, which takes a
    // walk over all their shapes before the walk that draws them. When
    // none is known yet, the first paint draws on the fit of the library's
    // box instead and works them out on the way: the library's box covers
    // the shapes of the top-level elements when it is up to date, and a
    // paint that meets a placement or a shape outside it starts again the
    // usual way.
    bool speculate = oneColour && library.minX <= library.maxX && library.minY <= library.maxY
        && library.minX > -kWellInside && library.minY > -kWellInside && library.maxX < kWellInside
        && library.maxY < kWellInside;
    for (const Element *element : library.elements)
        speculate = speculate && (element->isReferenced || !extents.Knows(element));
    speculate = speculate && !chosen;
    // Compact copies of placed cells serve the shortcuts of one colour only.
    struct PackWatch {
        ExtentTable &table;
        ~PackWatch() { table.PackLeavesInto(nullptr); }
    } pack{extents};
    if (oneColour)
        extents.PackLeavesInto(&memory->leaves);

    for (;;) {
        if (!speculate && std::thread::hardware_concurrency() > 1)
            extents.PrepareLeaves(library);
        const FramedBox drawing = speculate ? FramedBox{library.minX, library.minY, library.maxX, library.maxY}
                                  : chosen  ? CellBox(*chosen, extents)
                                            : DrawingBox(library, extents);
        const LayoutViewFit viewFit = Fit(drawing, width, height);
        if (fit)
            *fit = viewFit;

        painter.save();
        painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
        std::unique_ptr<LitPixels> lit;
        if (oneColour)
            lit.reset(new LitPixels(width, height, QRect(0, 0, painter.device()->width(), painter.device()->height()),
                                    &memory->spareMasks));
        OutlineBatch batch(&painter, Qt::white, lit.get());
        OutlineDrawer drawer(viewFit, view, width, fullWork, *memory, batch);
        if (painter.deviceTransform().isIdentity())
            drawer.DrawsOn(QRect(0, 0, painter.device()->width(), painter.device()->height()));
        size_t placements = 0;
        for (const Element *element : library.elements)
            if (drawsAsTop(element))
                placements += element->geometries.size();
        drawer.ExpectPlacements(placements);
        if (speculate) {
            drawer.AllowShortcuts();
            drawer.MeetsNoPlacement();
            drawer.Speculate();
        } else if (extents.AllBounded() && viewFit.minX > -kWellInside && viewFit.minY > -kWellInside
                   && drawing.maxX < kWellInside && drawing.maxY < kWellInside) {
            if (lit)
                drawer.AllowShortcuts();
        }
        if (!speculate && extents.AllBounded()) {
            bool places = false;
            for (const Element *element : library.elements)
                places = places || (drawsAsTop(element) && !extents.Of(element).placesNothing);
            if (!places)
                drawer.MeetsNoPlacement();
        }
        if (lit && std::thread::hardware_concurrency() > 1)
            drawer.AllowSecondThread();
        if (chosen)
            drawer.DrawCellBox(*chosen);
        else
            drawer.DrawLibraryBox(library);
        for (const Element *element : library.elements) {
            if (view.Cancelled())
                break;
            if (drawsAsTop(element))
                drawer.DrawTree(element);
        }
        if (speculate && !view.Cancelled() && !drawer.SpeculationHeld(library)) {
            // Drawn on the wrong fit: nothing of it may show.
            batch.Discard();
            painter.restore();
            painter.fillRect(QRect(0, 0, width, height), QColor(0, 0, 0));
            speculate = false;
            continue;
        }
        drawer.Flush();
        if (lit)
            lit->Show(painter);
        if (fit)
            fit->placementsDrawn = drawer.Followed();
        painter.restore();
        return true;
    }
}

QColor LayerColour(size_t index)
{
    // Twelve hues far apart, bright enough on black; after them the same
    // hues darker, then lighter, before they repeat.
    static const QRgb kHues[] = {0xff4040, 0x40c0ff, 0x60ff60, 0xffd020, 0xff60ff, 0x40ffe0,
                                 0xff9020, 0xa080ff, 0xc0ff40, 0xff6090, 0x60a0a0, 0xc0a070};
    const size_t count = sizeof kHues / sizeof kHues[0];
    const QColor hue(kHues[index % count]);
    switch ((index / count) % 3) {
    case 1: return hue.darker(140);
    case 2: return hue.lighter(140);
    default: return hue;
    }
}

std::vector<uint32_t> LayerPairsOf(const Library &library)
{
    LayerPairTable table;
    table.Build(library);
    return table.Pairs();
}

const uint8_t *LayerStipple(size_t index)
{
    return StippleOf(index);
}

const Library *LibraryOf(const Layout &layout, const Element *cell)
{
    for (const Library *library : layout.libraries)
        if (library && std::find(library->elements.begin(), library->elements.end(), cell) != library->elements.end())
            return library;
    return nullptr;
}

QPointF LayoutPointAt(const LayoutViewFit &fit, const LayoutView &view, QPointF pixel)
{
    const double fittedX = (pixel.x() - view.shiftX) / view.zoom;
    const double fittedY = (pixel.y() - view.shiftY) / view.zoom;
    return QPointF((fittedX - fit.offsetX - 5) / fit.scale + fit.minX,
                   (fit.viewHeight - 5 - fit.offsetY - fittedY) / fit.scale + fit.minY);
}

QPointF PixelAt(const LayoutViewFit &fit, const LayoutView &view, QPointF point)
{
    const double fittedX = (point.x() - fit.minX) * fit.scale + fit.offsetX + 5;
    const double fittedY = fit.viewHeight - 5 - fit.offsetY - (point.y() - fit.minY) * fit.scale;
    return QPointF(fittedX * view.zoom + view.shiftX, fittedY * view.zoom + view.shiftY);
}
