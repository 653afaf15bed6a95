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

void Paint(const Layout *layout, const uint8_t *data, size_t size)
{
    QImage image(64, 48, QImage::Format_RGB32);
    QPainter painter(&image);
    // A small budget, so that inputs that multiply are drawn past it quickly.
    PaintLayout(painter, layout, image.width(), image.height(), nullptr, 20000);
    // The filled drawing, zoomed, with a pair hidden and one drawn solid
    // and placements to a depth, picked by the input's first bytes.
    LayoutView view;
    view.layerColours = true;
    if (size >= 2) {
        view.ZoomAbout(1.0 + data[0] % 16, 32, 24);
        view.depth = data[1] % 4 == 0 ? -1 : data[1] % 4;
    }
    if (!layout->libraries.empty() && layout->libraries.front()) {
        const std::vector<uint32_t> pairs = LayerPairsOf(*layout->libraries.front());
        if (!pairs.empty()) {
            view.hiddenLayers = {pairs.front()};
            view.highlightLayer = pairs.back();
        }
    }
    PaintLayout(painter, layout, image.width(), image.height(), nullptr, 20000, view);
}

void Summarize(const Layout *layout)
{
    size_t bytes = 0; // used, so that the lines are really built
    SummarizeLayout(*layout, [&bytes](const std::string &line) { bytes += line.size(); });
    if (bytes == 0)
        std::abort();
}

std::string SummaryText(const Layout *layout)
{
    std::string text;
    SummarizeLayout(*layout, [&text](const std::string &line) { text += line + "\n"; });
    return text;
}

bool Continue(void *, uint64_t, uint64_t)
{
    return true;
}

// The read with progress reads what the plain read reads, and where the
// plain read fails it leaves nothing behind.
void CompareProgressRead(const std::wstring &path, const Layout *plain)
{
    auto *watched = new Layout;
    ReadLayoutFromFileWithProgress(path, watched, &Continue, nullptr);
    const bool plainRead = plain->fileName == path;
    if (plainRead ? SummaryText(watched) != SummaryText(plain) : !watched->libraries.empty())
        std::abort();
    FreeLayout(&watched);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const ScratchFile file(".gds");
    if (!file.Write(data, size))
        return 0;

    auto *layout = new Layout;
    ReadLayoutFromFile(Utf8ToWide(file.path), layout);
    CompareProgressRead(Utf8ToWide(file.path), layout);
    file.Remove();

    auto *copy = new Layout;
    CopyLayout(layout, copy);
    Summarize(layout);
    Paint(layout, data, size);

    ReduceLayoutToLayers(copy, LayersFromInput(data, size));
    Summarize(copy);
    Paint(copy, data, size);

    FreeLayout(&layout);
    FreeLayout(&copy);
    return 0;
}
