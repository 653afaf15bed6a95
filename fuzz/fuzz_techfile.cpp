// Fuzz target: a technology file applied to a small fixed layout, then the
// summary of the layout, which prints the layer names the file gave.

#include "FuzzSupport.h"
#include "Layout.h"
#include "LayoutSummary.h"
#include "TechFile.h"

#include <QString>

#include <cstdlib>

namespace {

// Two libraries with a few layers each, layer 1 in both, as files have them.
Layout *SmallLayout()
{
    auto *layout = new Layout;
    for (int index = 0; index < 2; ++index) {
        auto *library = new Library;
        library->name = index == 0 ? "FIRST" : "SECOND";
        layout->libraries.push_back(library);
        for (int16_t number : {0, 1, 10, -1, 255})
            if (index == 0 || number == 1) {
                library->layers.emplace_back();
                library->layers.back().number = number;
            }
    }
    return layout;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const ScratchFile file(".tf");
    if (!file.Write(data, size))
        return 0;

    Layout *layout = SmallLayout();
    if (!ApplyTechFile(QString::fromStdString(file.path), layout))
        std::abort(); // the file was just written: it must open
    file.Remove();

    size_t bytes = 0;
    SummarizeLayout(*layout, [&bytes](const std::string &line) { bytes += line.size(); });
    if (bytes == 0)
        std::abort();
    DeleteLayout(layout);
    return 0;
}
